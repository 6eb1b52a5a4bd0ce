// Hooks between the subsystems as the engine's own start-up fills them, each shown through what a
// game does with it: the script's loading call while resources load or a game is saved (drawing
// even while frames are skipped) and its clearing at the frame's drawing step and at script
// shutdown, a loaded set stored by a script in a handle key, the preference set saved by name,
// and the open localizations.
#include "EngineScriptFixture.h"

#include "animation/SkeletonInstance.h"
#include "app/window/RenderControl.h"
#include "language/scripted/LanguageDatabase.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/HandleBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "render/mesh/D3DMesh.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"


#include <algorithm>
#include <string>
#include <vector>

namespace {

// The loading call's throttle reads this instead of the wall clock, so that a busy machine
// cannot stretch the time between the call's setting and the load.
double sSeconds = 0.0;

class EngineHooksTest : public EngineScriptFixture {
protected:
    void SetUp() override
    {
        sSeconds = 1000.0;
        ObjCacheMgr::SetClockForTest([] { return sSeconds; });
        EngineScriptFixture::SetUp();
    }
    void TearDown() override
    {
        EngineScriptFixture::TearDown();
        ObjCacheMgr::SetClockForTest(nullptr);
    }
    // A property set in the game data, written by the engine's own writer.
    static void WriteGameProps(const char* file, PropertySet& set)
    {
        String name = GameEngine::Get()->GetGameDataPath();
        name.Append(file);
        MetaStream out;
        ASSERT_TRUE(out.Open(name, MetaStream::eMode_Write));
        ASSERT_EQ(PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &out),
                  eMetaOp_Succeed);
        ASSERT_TRUE(out.Close());
    }
    static std::string LoadingCall() { return ObjCacheMgr::GetLoadingCall().CStr(); }
};

TEST_F(EngineHooksTest, TheScriptsLoadingCallRunsWhileAResourceLoads)
{
    PropertySet actor;
    actor.SetKeyValue(Symbol("Actor Name"), String("guide"));
    WriteGameProps("demo_actor.prop", actor);
    Run("loads = 0; function CountLoad() loads = loads + 1 end");
    // Later in a run a new call would wait three seconds; this test process has run for a while.
    ObjCacheMgr::ResetEngineStartTime();
    Run("ResourceSetLoadingCall('CountLoad()')");
    // A refresh never follows the call's setting within 0.15 seconds.
    sSeconds += 0.2;
    RequestFrameSkip(2);
    EXPECT_EQ(Run("PropertyGet(Load('demo_actor.prop'), 'Actor Name')"), "guide");
    EXPECT_NE(Run("loads"), "0");
    EXPECT_EQ(GetFrameSkipCount(), 2) << "the refresh gives the frame skip back";

    // Gone with the scripts that set it.
    EXPECT_EQ(LoadingCall(), "CountLoad()");
    ScriptManager::Shutdown();
    EXPECT_EQ(LoadingCall(), "");
}

// The call may draw: frames asked to be skipped are not skipped inside it, and are still skipped
// after it.
TEST_F(EngineHooksTest, TheLoadingCallDrawsWhileFramesAreSkipped)
{
    PropertySet actor;
    actor.SetKeyValue(Symbol("Actor Name"), String("guide"));
    WriteGameProps("demo_actor.prop", actor);
    Run("drawing = 'not called'; function ShowLoading() drawing = tostring(RenderIsRendering()) end");
    ObjCacheMgr::ResetEngineStartTime();
    Run("ResourceSetLoadingCall('ShowLoading()')");
    sSeconds += 0.2;
    RequestFrameSkip(2);
    EXPECT_EQ(Run("PropertyGet(Load('demo_actor.prop'), 'Actor Name')"), "guide");
    EXPECT_EQ(Run("drawing"), "true");
    EXPECT_EQ(GetFrameSkipCount(), 2);
}

// Writing a saved game is long work too: the call runs while the game's sets are written.
TEST_F(EngineHooksTest, TheLoadingCallRunsWhileAGameIsSaved)
{
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    Run("state = SaveLoadGetRuntimeProperties('state.prop')\n"
        "PropertyCreate(state, 'Chapter', 'int', 2)\n"
        "saves = 0; function CountSave() saves = saves + 1 end");
    ObjCacheMgr::ResetEngineStartTime();
    Run("ResourceSetLoadingCall('CountSave()')");
    sSeconds += 0.2;
    EXPECT_EQ(Run("SaveGame('slot')"), "slot.save");
    EXPECT_NE(Run("saves"), "0");
}

TEST_F(EngineHooksTest, AClearedLoadingCallGoesAtTheThirdDrawnFrame)
{
    GameEngine::GetGameWindow()->Show(true);
    while (GetFrameSkipCount() > 0)
        RenderFrame();
    Run("ResourceSetLoadingCall('CountLoad()')");
    Run("ResourceSetLoadingCall('')");
    EXPECT_TRUE(ObjCacheMgr::IsLoadingCallPending());
    RequestFrameSkip(1);
    RenderFrame();  // skipped: not drawn, not counted
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(LoadingCall(), "CountLoad()");
    RenderFrame();
    EXPECT_EQ(LoadingCall(), "");
    EXPECT_FALSE(ObjCacheMgr::IsLoadingCallPending());
}

TEST_F(EngineHooksTest, AScriptStoresALoadedSetInAHandleKey)
{
    PropertySet actor;
    actor.SetKeyValue(Symbol("Actor Name"), String("guide"));
    WriteGameProps("demo_actor.prop", actor);
    PropertySet scene;
    scene.SetKeyValue(Symbol("Actor"), Handle<PropertySet>());
    WriteGameProps("demo_scene.prop", scene);

    Run("PropertySet(Load('demo_scene.prop'), 'Actor', Load('demo_actor.prop'))");
    EXPECT_FALSE(console.Contains("not a supported type"));
    Handle<PropertySet> stored(String("demo_scene.prop"));
    ASSERT_NE(stored.GetObject(), nullptr);
    Handle<PropertySet> value;
    ASSERT_TRUE(stored->GetKeyValue(Symbol("Actor"), value));
    EXPECT_EQ(std::string(value.GetObjectName().CStr()), "demo_actor.prop");
    EXPECT_EQ(Run("PropertyGet(PropertyGet(Load('demo_scene.prop'), 'Actor'), 'Actor Name')"), "guide");

    // The agent's own set takes one the same way.
    Ptr<Agent> keeper = Agent::Create(String("keeper"), nullptr);
    auto* runtime = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    runtime->SetKeyValue(Symbol("Actor"), Handle<PropertySet>());
    keeper->mhProps = ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String("keeper runtime.prop"), runtime);
    Run("AgentSetProperty('keeper', 'Actor', Load('demo_actor.prop'))");
    Handle<PropertySet> kept;
    ASSERT_TRUE(runtime->GetKeyValue(Symbol("Actor"), kept));
    EXPECT_EQ(std::string(kept.GetObjectName().CStr()), "demo_actor.prop");
    Agent::Destroy(keeper);

    // A table that is no set of that type leaves the key empty, never pointing at it.
    Run("PropertySet(Load('demo_scene.prop'), 'Actor', {})");
    ASSERT_TRUE(stored->GetKeyValue(Symbol("Actor"), value));
    EXPECT_TRUE(value.IsEmpty() || value.GetObjectName().Empty());
}

TEST_F(EngineHooksTest, SavingThePreferenceSetByNameWritesThePreferenceFile)
{
    GameEngine::GetPrefs()->SetValue("Windowed", true);
    EXPECT_EQ(Run("Save('prefs.prop')"), "true");
    EXPECT_TRUE(console.Contains("HandleObjectInfo::QuickSave: Saved to \"") && console.Contains("prefs.prop\"."));
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_TRUE(written.Get<bool>("Windowed", false));
}

// The script's SavePrefs says true only when the preference file now holds what the set holds.
TEST_F(EngineHooksTest, TheScriptsSavePrefsWritesThePreferenceFile)
{
    GameEngine::GetPrefs()->SetValue("Hooks Test Saved", true);
    PreferenceSet before;
    if (ReadStoredPrefs(UserFolder() + "/prefs.prop", before)) {
        ASSERT_FALSE(before.Get<bool>("Hooks Test Saved", false)) << "written before the call";
    }
    EXPECT_EQ(Run("return SavePrefs()"), "true");
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_TRUE(written.Get<bool>("Hooks Test Saved", false));
}

}  // namespace

namespace {

// Open localizations are named as the language code opens them, after the database without its
// extension; start-up never leaves the file name among them, nor prints the names bare.
TEST_F(EngineHooksTest, TheGameLanguageIsTheOpenLocalization)
{
    for (const char* file : {"english.langdb", "french.langdb"}) {
        LanguageDatabase database;
        String name = GameEngine::Get()->GetGameDataPath();
        name.Append(file);
        MetaStream out;
        ASSERT_TRUE(out.Open(name, MetaStream::eMode_Write));
        ASSERT_NE(Meta::PerformOperation(&database, GetMetaClassDescription<LanguageDatabase>(), nullptr,
                                         eMetaOp_Serialize, &out),
                  eMetaOp_Fail);
        ASSERT_TRUE(out.Close());
    }
    // What an earlier run stored: the file name among the open localizations.
    GameEngine::GetPrefs()->SetValue("Open Localizations", PrefStringSet{"english.langdb", "uncut"});
    GameEngine::Shutdown();
    SetInstall("Language", "english");
    console.Clear();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());

    EXPECT_EQ(Run("table.concat(LocalizationGetAll(), ',')"), "english,uncut");
    for (const ConsoleCapture::Line& line : console.Lines()) {
        EXPECT_NE(line.text, "english") << "a bare line";
        EXPECT_NE(line.text, "english.langdb") << "a bare line";
    }
    Run("LanguageSetDatabase('french')");
    EXPECT_EQ(Run("table.concat(LocalizationGetAll(), ',')"), "french,uncut");
}

}  // namespace

namespace {

// The debug function "Test" switches the agent "tovrin" between its two models: the mesh key and
// the skeleton instance, which an agent must have for anything to happen.
TEST_F(EngineHooksTest, TestSwitchesTheModelOfAnAgentWithASkeleton)
{
    Ptr<Agent> tovrin = Agent::Create(String("tovrin"), nullptr);
    ASSERT_TRUE(tovrin && tovrin->mpNode);
    auto* runtime = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    tovrin->mhProps = ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String("tovrin runtime.prop"), runtime);
    ASSERT_EQ(tovrin->GetRuntimeProps(), runtime);
    Run("Test()");
    EXPECT_FALSE(console.Contains("quadraped") || console.Contains("biped"));
    EXPECT_EQ(tovrin->GetRuntimeProps()->GetKeyInfo(Symbol("D3D Mesh"), false, false), nullptr);

    ASSERT_NE(tovrin->mpNode->GetObject<SkeletonInstance>(Symbol(), true), nullptr);
    std::vector<std::string> meshes;
    for (int i = 0; i < 2; ++i) {
        console.Clear();
        Run("Test()");
        Handle<D3DMesh> mesh;
        ASSERT_TRUE(tovrin->GetRuntimeProps()->GetKeyValue(Symbol("D3D Mesh"), mesh));
        meshes.push_back(os::LowerAscii(mesh.GetObjectName().CStr()));
        const bool dog = meshes.back() == "sk46_tovrindog.d3dmesh";
        EXPECT_TRUE(console.Contains(dog ? "sk46 - quadraped" : "sk42 - biped")) << meshes.back();
    }
    std::sort(meshes.begin(), meshes.end());
    EXPECT_EQ(meshes, (std::vector<std::string>{"sk42_tovrin.d3dmesh", "sk46_tovrindog.d3dmesh"}));
    Agent::Destroy(tovrin);
}

}  // namespace
