/*
 * Checks how the property keys of a scene's own agent reach the Scene object and the shared audio
 * settings. A test usually builds a class set on top of the scene module, adds an agent with the
 * scene's name and activates the scene, which applies the keys at once. Later changes go into the
 * agent's runtime set and take effect only when PropertySet::ProcessAllModified runs. Most results
 * are read back from the Scene, but the audio keys land in the one SceneAudioSettings object,
 * which scenes share.
 */
#include "CameraFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "navigation/WalkBoxes.h"
#include "scene/SceneInstData.h"
#include "scene/SoundReverbPreset.h"

namespace scenetest {
namespace {

class SceneModuleTest : public CameraFixture {
protected:
    Handle<PropertySet> SceneModule() { return AgentModules::GetModuleProps(AgentModules::eScene); }

    // An active scene whose scene agent comes from a class set of the module; fill sets the class
    // set's own keys first.
    template <class Fill>
    Scene* SceneWithModule(const std::string& name, Fill fill)
    {
        Scene* scene = MakeScene(name);
        Handle<PropertySet> sceneClass = MakeSet(name + "_class.prop", {SceneModule()});
        fill(*sceneClass.GetObject());
        scene->AddAgent(String(name.c_str()), sceneClass);
        scene->Activate();
        return scene;
    }
    Scene* SceneWithModule(const std::string& name)
    {
        return SceneWithModule(name, [](PropertySet&) {});
    }
    // A new value of a key of the scene agent's runtime set, drained as the frame drains it.
    template <class T>
    static void SetSceneKey(Scene* scene, const char* key, const T& value)
    {
        scene->GetSceneAgent()->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
};

TEST_F(SceneModuleTest, TheModuleFileHoldsTheSceneKeysWithTheirDefaults)
{
    PropertySet* module = SceneModule().GetObject();
    ASSERT_NE(module, nullptr);
    // The table below has 17 rows with different names, so the count and the rows together leave
    // no room for an extra key. A key added to the module needs both a new row and a higher count.
    EXPECT_EQ(module->GetOwnKeyCount(), 17);
    const struct {
        const char* mpKey;
        MetaClassDescription* mpType;
    } types[] = {
        {"Ambient Color", GetMetaClassDescription<Color>()},
        {"Scene Enable Stop Motion", GetMetaClassDescription<bool>()},
        {"Active Camera", GetMetaClassDescription<String>()},
        {"Walk Boxes", GetMetaClassDescription<Handle<WalkBoxes>>()},
        {"Scene Render Priority", GetMetaClassDescription<int>()},
        {"Exclude From Save Games", GetMetaClassDescription<bool>()},
        {"Scene Time Scale", GetMetaClassDescription<float>()},
        {"Scene Input Enabled", GetMetaClassDescription<bool>()},
        {"Scene Audio: Master", GetMetaClassDescription<float>()},
        {"Scene Audio: Voice", GetMetaClassDescription<float>()},
        {"Scene Audio: SFX", GetMetaClassDescription<float>()},
        {"Scene Audio: Music", GetMetaClassDescription<float>()},
        {"Scene Audio: Ambient", GetMetaClassDescription<float>()},
        {"Scene Audio Reverb", GetMetaClassDescription<SoundReverbPreset>()},
        {"Scene Audio Reverb Scale", GetMetaClassDescription<float>()},
        {"After Effects Enabled", GetMetaClassDescription<bool>()},
        {"Glow Clear Color", GetMetaClassDescription<Color>()},
    };
    for (const auto& key : types)
        EXPECT_EQ(module->GetKeyType(Symbol(key.mpKey)), key.mpType) << key.mpKey;

    const struct {
        const char* mpKey;
        float mValue;
    } floats[] = {{"Scene Time Scale", 1}, {"Scene Audio: Master", -1}, {"Scene Audio: Ambient", -1},
                  {"Scene Audio Reverb Scale", 1}};
    for (const auto& key : floats) {
        // Starts at 0, which no row expects, so a read that leaves the variable alone cannot pass
        // as a default of 1 or -1.
        float value = 0;
        EXPECT_TRUE(module->GetKeyValue(Symbol(key.mpKey), value));
        EXPECT_EQ(value, key.mValue) << key.mpKey;
    }
    SoundReverbPreset reverb;
    EXPECT_TRUE(module->GetKeyValue(Symbol("Scene Audio Reverb"), reverb));
    EXPECT_EQ(reverb.mPreset, -1);
    bool input = false;
    EXPECT_TRUE(module->GetKeyValue(Symbol("Scene Input Enabled"), input));
    EXPECT_TRUE(input);
    // The handle starts with a name so that finding it empty afterwards proves the read replaced
    // it with the module's empty default.
    Handle<WalkBoxes> walkBoxes(String("placeholder.wbox"));
    EXPECT_TRUE(module->GetKeyValue(Symbol("Walk Boxes"), walkBoxes));
    EXPECT_TRUE(walkBoxes.IsEmpty());
}

TEST_F(SceneModuleTest, TheSceneTakesItsKeysAtOnceAndLaterChangesAtTheDrain)
{
    // The other scene's 3 lies between the two priorities Room gets. At 5 Room sorts after it, and
    // at 1 before it, so the scene order shows whether a priority change also re-sorts the list.
    MakeScene("Other", 3)->Activate();
    Scene* room = SceneWithModule("Room", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Ambient Color"), Color(0.2f, 0.3f, 0.4f, 1));
        set.SetKeyValue(Symbol("Scene Render Priority"), 5);
        set.SetKeyValue(Symbol("Scene Enable Stop Motion"), true);
        set.SetKeyValue(Symbol("Exclude From Save Games"), true);
        set.SetKeyValue(Symbol("Scene Input Enabled"), false);
        set.SetKeyValue(Symbol("After Effects Enabled"), true);
        set.SetKeyValue(Symbol("Glow Clear Color"), Color(1, 0, 0, 0.5f));
    });
    Ptr<Agent> sceneAgent = room->GetSceneAgent();
    ASSERT_NE(sceneAgent->mpNode->GetObject<SceneInstData>(Symbol(), false), nullptr);
    EXPECT_EQ(room->mAmbientColor, Color(0.2f, 0.3f, 0.4f, 1));
    EXPECT_EQ(room->GetRenderPriority(), 5);
    // Compared as a whole and not bit by bit, so a stray flag would fail the test as well.
    EXPECT_EQ(room->GetSceneFlags(), uint32_t(Scene::eEnableStopMotion | Scene::eExcludeFromSaveGames));
    EXPECT_FALSE(room->mbInputEnabled);
    EXPECT_TRUE(room->mbAfterEffectEnabled);
    EXPECT_EQ(room->mGlowClearColor, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Other", "Room"}));

    sceneAgent->GetRuntimeProps()->SetKeyValue(Symbol("Scene Render Priority"), 1);
    sceneAgent->GetRuntimeProps()->SetKeyValue(Symbol("Scene Enable Stop Motion"), false);
    // Both new values are already in the runtime set here, yet the scene still answers 5. Only the
    // drain on the next line carries them over, turning the priority to 1 and clearing the
    // stop-motion bit while the save-game bit stays.
    EXPECT_EQ(room->GetRenderPriority(), 5);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(room->GetRenderPriority(), 1);
    EXPECT_EQ(room->GetSceneFlags(), uint32_t(Scene::eExcludeFromSaveGames));
    EXPECT_EQ(SceneOrder(), (std::vector<std::string>{"Room", "Other"}));

    // Set up again, the scene is hooked once; once the agent is gone, its keys reach nothing.
    sceneAgent->ResetModules();
    EXPECT_EQ(sceneAgent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Ambient Color")), 1);
    // The handle is taken while the agent still exists, because the set has to be examined and
    // changed after the agent is destroyed. The scene's record of the agent is cleared before
    // Destroy so that it does not go on referring to it.
    Handle<PropertySet> runtime = room->GetAgentRuntimeProps("Room");
    room->FindAgentInfo("Room")->mpAgent = nullptr;
    sceneAgent->DetachAllNodes();
    Agent::Destroy(sceneAgent);
    EXPECT_EQ(runtime->GetKeyCallbackCount(Symbol("Ambient Color")), 0);
    // 8 differs from the current 1, so a callback that outlived the agent would show up in the
    // scene's priority.
    runtime->SetKeyValue(Symbol("Scene Render Priority"), 8);
    PropertySet::ProcessAllModified();
    EXPECT_EQ(room->GetRenderPriority(), 1);
}

// The set holds a key with the right name and type, but is not built on the module. The priority
// stays 0 and not 5, because without a SceneInstData on the agent's node nothing listens to the
// key.
TEST_F(SceneModuleTest, WithoutTheModuleTheSceneKeepsItsDefaults)
{
    Scene* room = MakeScene("Room");
    Handle<PropertySet> plain = MakeSet("plain.prop");
    plain->SetKeyValue(Symbol("Scene Render Priority"), 5);
    room->AddAgent(String("Room"), plain);
    room->Activate();
    EXPECT_EQ(room->GetSceneAgent()->mpNode->GetObject<SceneInstData>(Symbol(), false), nullptr);
    EXPECT_EQ(room->GetRenderPriority(), 0);
    EXPECT_EQ(room->GetSceneFlags(), 0u);
    EXPECT_TRUE(room->mbInputEnabled);
    EXPECT_EQ(room->mTimeScale, 1.0f);
    EXPECT_EQ(room->mAmbientColor, Color());
}

TEST_F(SceneModuleTest, AReferencedSceneAgentDoesNotDriveItsScene)
{
    Scene* room = MakeScene("Room");
    room->Activate();
    Handle<PropertySet> sceneClass = MakeSet("room_class.prop", {SceneModule()});
    sceneClass->SetKeyValue(Symbol("Scene Render Priority"), 7);
    // The referenced agent has to come first: the scene is still at 0, so a wrongly applied 7
    // would be seen. In the other order the 7 from the scene's own agent would already be there.
    // Both mpScene and mbReferenced are set before AttachModules, which decides by them whether
    // the agent gets a SceneInstData.
    for (bool referenced : {true, false}) {
        Ptr<Agent> agent = MakeAgent(referenced ? "Copy" : "Own", {sceneClass});
        agent->mpScene = room;
        agent->mbReferenced = referenced;
        AgentModules::AttachModules(*agent);
        EXPECT_EQ(agent->mpNode->GetObject<SceneInstData>(Symbol(), false) != nullptr, !referenced);
        EXPECT_EQ(room->GetRenderPriority(), referenced ? 0 : 7);
    }
}

TEST_F(SceneModuleTest, TheAudioSettingsKeepWhatANegativeValueLeaves)
{
    Scene* room = SceneWithModule("Room");
    Scene* hall = SceneWithModule("Hall");
    SceneAudioSettings& audio = SceneAudioSettings::Get();
    EXPECT_EQ(audio.mMusic, 1.0f);  // the defaults of -1 left everything as it was
    // The module's default preset is -1, so the 0 here shows that activating two scenes left the
    // preset untouched.
    EXPECT_EQ(audio.mReverbPreset, 0);

    // The rows run in order and build on each other. Music goes to 0.5, stays 0.5 when given -1,
    // then drops to 0, because zero is a real value and only negative ones mean "leave it". The
    // member pointer names the setting each key must reach, so swapped keys would be noticed.
    const struct {
        Scene* mpScene;
        const char* mpKey;
        float mValue;
        float SceneAudioSettings::*mpSetting;
        float mExpected;
    } steps[] = {
        {room, "Scene Audio: Music", 0.5f, &SceneAudioSettings::mMusic, 0.5f},
        {room, "Scene Audio: Music", -1, &SceneAudioSettings::mMusic, 0.5f},
        {room, "Scene Audio: Music", 0, &SceneAudioSettings::mMusic, 0},
        {room, "Scene Audio: Voice", 0.3f, &SceneAudioSettings::mVoice, 0.3f},
        {hall, "Scene Audio: Voice", 0.7f, &SceneAudioSettings::mVoice, 0.7f},  // the last one to run wins
        {room, "Scene Audio: Voice", 0.2f, &SceneAudioSettings::mVoice, 0.2f},
        {hall, "Scene Audio: Master", 0.9f, &SceneAudioSettings::mMaster, 0.9f},
        {hall, "Scene Audio: SFX", 0.4f, &SceneAudioSettings::mSFX, 0.4f},
        {hall, "Scene Audio: Ambient", 0.1f, &SceneAudioSettings::mAmbient, 0.1f},
        {hall, "Scene Audio Reverb Scale", 0.6f, &SceneAudioSettings::mReverbScale, 0.6f},
        {hall, "Scene Audio Reverb Scale", -2, &SceneAudioSettings::mReverbScale, 0.6f},
    };
    for (const auto& step : steps) {
        SetSceneKey(step.mpScene, step.mpKey, step.mValue);
        EXPECT_EQ(audio.*step.mpSetting, step.mExpected) << step.mpKey << " " << step.mValue;
    }
    // The preset has its own type and so cannot go through the float table, but it follows the
    // same rule: 12 is taken, and -1 afterwards leaves 12 in place.
    SetSceneKey(room, "Scene Audio Reverb", SoundReverbPreset{12});
    EXPECT_EQ(audio.mReverbPreset, 12);
    SetSceneKey(room, "Scene Audio Reverb", SoundReverbPreset{-1});
    EXPECT_EQ(audio.mReverbPreset, 12);
    // Still 0 from the third step, so none of the later keys, from either scene, touched the music
    // volume.
    EXPECT_EQ(audio.mMusic, 0.0f);
}

TEST_F(SceneModuleTest, ATimeScaleChangeMarksTheScenesControllers)
{
    // Static so that the lambda can reach it without a capture. It therefore outlives one run of
    // the test and has to be cleared first.
    static std::vector<Scene*> marked;
    marked.clear();
    // Installed before the scene is made, so that a mark caused by the module's default during
    // activation would be recorded too.
    mSceneJoints->MarkSceneControllers = [](Scene& scene) { marked.push_back(&scene); };
    Scene* room = SceneWithModule("Room");
    EXPECT_TRUE(marked.empty());  // the default 1.0 changes nothing
    SetSceneKey(room, "Scene Time Scale", 0.5f);
    EXPECT_EQ(room->mTimeScale, 0.5f);
    EXPECT_EQ(marked, std::vector<Scene*>{room});
    // Setting the value the scene already has, even directly and not through the key, must not
    // mark the controllers a second time.
    room->SetTimeScale(0.5f);
    EXPECT_EQ(marked.size(), 1u);
}

TEST_F(SceneModuleTest, WalkBoxesMoveTheirLockAndLoad)
{
    Scene* room = SceneWithModule("Room");
    EXPECT_TRUE(room->GetWalkBoxes().IsEmpty());
    // These local handles hold no lock themselves: the counts below drop to 0 while both are still
    // alive, so each count reflects the scene's lock alone.
    Handle<WalkBoxes> first(String("first.wbox")), second(String("second.wbox"));
    SetSceneKey(room, "Walk Boxes", first);
    EXPECT_EQ(room->GetWalkBoxes().GetObjectName(), String("first.wbox"));
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_TRUE(first.HasFailed());  // a load was tried; nothing reads walk boxes yet
    SetSceneKey(room, "Walk Boxes", second);
    EXPECT_EQ(first.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 1);
    // An empty handle is a valid value: it releases the lock on the second file and leaves the
    // scene without walk boxes.
    SetSceneKey(room, "Walk Boxes", Handle<WalkBoxes>());
    EXPECT_EQ(second.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_TRUE(room->GetWalkBoxes().IsEmpty());
}

TEST_F(SceneModuleTest, KeysOfAnotherTypeDoNotReachTheScene)
{
    // Game data may give a scene key any type; only values of the key's own type are passed on.
    Scene* room = SceneWithModule("Room", [](PropertySet& set) {
        set.SetKeyValue(Symbol("Scene Render Priority"), String("high"));
        set.SetKeyValue(Symbol("Ambient Color"), 3.0f);
        set.SetKeyValue(Symbol("Active Camera"), 12);
        set.SetKeyValue(Symbol("Scene Audio Reverb"), String("hall"));
    });
    // The scene ends up with the same defaults as one without the module, even though each
    // mistyped value hides the module's own value under that key.
    EXPECT_EQ(room->GetRenderPriority(), 0);
    EXPECT_EQ(room->mAmbientColor, Color());
    EXPECT_EQ(SceneAudioSettings::Get().mReverbPreset, 0);
}

TEST_F(SceneModuleTest, TheActiveCameraKeyOfTheSceneAgent)
{
    Scene* room = SceneWithModule("Room");
    Camera* a = MakeCamera(room, "CamA");
    Camera* b = MakeCamera(room, "CamB");
    // CamA is active first, so the key has to replace a camera and not merely fill an empty slot.
    // The key's value names the scene and the agent, separated by a colon. The single entry at the
    // end shows that the two cameras are not stacked in the base layer.
    room->PushCamera(a);
    SetSceneKey(room, "Active Camera", String("Room:CamB"));
    EXPECT_EQ(room->GetActiveCamera().Get(), b);
    EXPECT_EQ(room->GetBaseCameraLayer()->GetEntryCount(), 1);
}

} // namespace
} // namespace scenetest
