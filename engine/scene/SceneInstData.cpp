// The scene module: the scene keys in the order they are hooked, their defaults, the attach
// operation and the module file.
#include "scene/SceneInstData.h"

#include "foundation/Color.h"
#include "foundation/Heap.h"
#include "foundation/Method1.h"
#include "foundation/String.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "foundation/GameClock.h"
#include "scene/SoundReverbPreset.h"

#include <type_traits>

// The callback is bound to this scene, and the scene is also the owner that SceneInstData names
// when it runs or removes callbacks. A hook made with another object would be missed by both.
template <class T, class Fn>
void Scene::AddKeyCallback(PropertySet& props, Symbol key, Fn fn)
{
    // Colours and strings reach the scene by address, the rest as copies. A callback the
    // function-object pool cannot give is attached as null: the key then does not reach the scene.
    FunctionBase* callback;
    // The comparison is on the exact type, settled at compile time: Color and String take the
    // first branch, while float, bool, int, SoundReverbPreset and Handle<WalkBoxes> take the
    // second.
    if constexpr (std::is_same_v<T, Color> || std::is_same_v<T, String>)
        callback = new Method1<Scene, T>(this, fn, 9);
    else
        callback = new Method1<Scene, T>(this, fn);
    props.AddKeyCallback(key, callback);
}

namespace {

// Because the setter is a template argument, each pair of type and setter becomes a plain function
// of one signature, so its address fits SceneKey::mpHook without any captured state.
template <class T, auto Setter>
void Hook(Scene& scene, PropertySet& props, Symbol key)
{
    scene.AddKeyCallback<T>(props, key, Setter);
}

// T is deduced from the argument, so a default must be spelled in the type its hook uses: 1.0f for
// a float key, 0 for an int key, String() for a string key.
template <class T>
void Write(PropertySet& set, Symbol key, const T& value)
{
    set.SetKeyValue(key, value);
}

// One scene key: the callback it gets and the default "module_scene.prop" gives it.
struct SceneKey {
    // Hooking and default writing both build their Symbol from this one string, so the two cannot
    // disagree about the key.
    const char* mpName;
    void (*mpHook)(Scene& scene, PropertySet& props, Symbol key);
    void (*mpWriteDefault)(PropertySet& set, Symbol key);
};

// A new scene key needs one row here, with the same type in the hook and the default. The five
// volumes and the reverb preset default to -1, the negative value that leaves a setting of
// SceneAudioSettings as it was; a default of 1.0 would instead overwrite what the previous scene
// chose.
const SceneKey kSceneKeys[] = {
    {"Ambient Color", &Hook<Color, &Scene::SetAmbientColor>,
     [](PropertySet& s, Symbol k) { Write(s, k, Color(0.0f, 0.0f, 0.0f, 1.0f)); }},
    {"Scene Enable Stop Motion", &Hook<bool, &Scene::SetStopMotionEnabled>,
     [](PropertySet& s, Symbol k) { Write(s, k, false); }},
    {"Active Camera", &Hook<String, &Scene::SetActiveCameraKey>, [](PropertySet& s, Symbol k) { Write(s, k, String()); }},
    {"Walk Boxes", &Hook<Handle<WalkBoxes>, &Scene::SetWalkBoxes>, &AgentModules::WriteDefaultDescribedAbove<Handle<WalkBoxes>>},
    {"Scene Render Priority", &Hook<int, &Scene::SetRenderPriority>, [](PropertySet& s, Symbol k) { Write(s, k, 0); }},
    {"Exclude From Save Games", &Hook<bool, &Scene::SetExcludeFromSaveGames>,
     [](PropertySet& s, Symbol k) { Write(s, k, false); }},
    {"Scene Time Scale", &Hook<float, &Scene::SetTimeScale>, [](PropertySet& s, Symbol k) { Write(s, k, 1.0f); }},
    {"Scene Input Enabled", &Hook<bool, &Scene::SetInputEnabled>, [](PropertySet& s, Symbol k) { Write(s, k, true); }},
    {"Scene Audio: Master", &Hook<float, &Scene::SetAudioMaster>, [](PropertySet& s, Symbol k) { Write(s, k, -1.0f); }},
    {"Scene Audio: Voice", &Hook<float, &Scene::SetAudioVoice>, [](PropertySet& s, Symbol k) { Write(s, k, -1.0f); }},
    {"Scene Audio: SFX", &Hook<float, &Scene::SetAudioSFX>, [](PropertySet& s, Symbol k) { Write(s, k, -1.0f); }},
    {"Scene Audio: Music", &Hook<float, &Scene::SetAudioMusic>, [](PropertySet& s, Symbol k) { Write(s, k, -1.0f); }},
    {"Scene Audio: Ambient", &Hook<float, &Scene::SetAudioAmbient>, [](PropertySet& s, Symbol k) { Write(s, k, -1.0f); }},
    {"Scene Audio Reverb", &Hook<SoundReverbPreset, &Scene::SetAudioReverb>,
     [](PropertySet& s, Symbol k) { Write(s, k, SoundReverbPreset{-1}); }},
    {"Scene Audio Reverb Scale", &Hook<float, &Scene::SetAudioReverbScale>,
     [](PropertySet& s, Symbol k) { Write(s, k, 1.0f); }},
    {"After Effects Enabled", &Hook<bool, &Scene::SetAfterEffectsEnabled>,
     [](PropertySet& s, Symbol k) { Write(s, k, false); }},
    {"Glow Clear Color", &Hook<Color, &Scene::SetGlowClearColor>,
     [](PropertySet& s, Symbol k) { Write(s, k, Color(0.0f, 0.0f, 0.0f, 1.0f)); }},
};

void FillSceneInstDefaults(PropertySet& set)
{
    for (const SceneKey& key : kSceneKeys)
        key.mpWriteDefault(set, Symbol(key.mpName));
}

// The delete expression runs the destructor, which unhooks the callbacks, and then the class's own
// operator delete, which gives the block back to the engine heap.
void DeleteSceneInstData(void* object)
{
    delete static_cast<SceneInstData*>(object);
}

// Ends the object but leaves its memory to the caller, unlike DeleteSceneInstData.
void DestroySceneInstData(void* object)
{
    static_cast<SceneInstData*>(object)->~SceneInstData();
}

void RegisterSceneModuleTypes()
{
    GetMetaClassDescription<SoundReverbPreset>();
}

MetaTypeRegistration sSceneModuleTypes(MetaTypeGroup::Further, &RegisterSceneModuleTypes);

} // namespace

// Being noexcept matters: when the heap returns null, the new expression skips the constructor and
// yields null, which is what AttachModule tests for.
void* SceneInstData::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void SceneInstData::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Without runtime properties or a scene the object still exists but hooks nothing, and the
// destructor copes with that state.
SceneInstData::SceneInstData(Agent& agent) : mpAgent(&agent), mpScene(agent.mpScene.Get())
{
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || mpScene == nullptr)
        return;
    for (const SceneKey& key : kSceneKeys)
        key.mpHook(*mpScene, *props, Symbol(key.mpName));
    // Runs only once every key is hooked. The camera that "Active Camera" names may not be set up
    // yet at this point, which is why Scene::Activate applies that key again later.
    props->CallCallbacksOfOwner(mpScene);
}

// The runtime set is asked for again instead of being remembered, so an agent that no longer has
// one is simply passed over. Removal goes by owner, not by key, so it needs no walk over
// kSceneKeys.
SceneInstData::~SceneInstData()
{
    Agent* agent = mpAgent.Get();
    if (PropertySet* props = agent != nullptr ? agent->GetRuntimeProps() : nullptr; props != nullptr && mpScene)
        props->RemoveAllCallbacks(mpScene);
    mpAgent = nullptr;
    mpScene = nullptr;
}

// Does nothing unless the agent has runtime properties, has a node to own the module, and has
// moduleProps among the parents of its set.
void SceneInstData::AttachModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    // A referenced scene's agent does not drive its scene.
    if (agent.mbReferenced)
        return;
    PropertySet* props = agent.GetRuntimeProps();
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    // From here the node owns the module, under the empty name; a failed allocation leaves the
    // agent without one.
    if (SceneInstData* module = new SceneInstData(agent))
        agent.mpNode->AddObjData(module, Symbol());
}

bool Scene::WriteModuleDefaults()
{
    return AgentModules::WriteModuleFile("module_scene.prop", &FillSceneInstDefaults);
}

const MetaClassOperations* MetaType<SceneInstData>::GetObjectOperations()
{
    // Never made or copied through its description: only its attach operation makes one.
    static constexpr MetaClassOperations sOperations{nullptr, &DeleteSceneInstData, nullptr, nullptr,
                                                     &DestroySceneInstData, nullptr};
    return &sOperations;
}

// The preset is described as a struct with a single int member. The member description is static
// because the class description is handed its address.
void MetaType<SoundReverbPreset>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sPreset;
    Meta::InitMember(sPreset, "mPreset", offsetof(SoundReverbPreset, mPreset), 0, &GetMetaClassDescription<int>);
    d.AddMember(&sPreset);
}

// Duplicates are kept: the same chore added twice for one instance makes two records and needs two
// calls of RemovePlayingChore.
void SceneInstData::AddPlayingChore(const String& choreName, const void* agentInst)
{
    mPlayingChores.push_back(PlayingChore{choreName, agentInst});
}

bool SceneInstData::RemovePlayingChore(const String& choreName, const void* agentInst)
{
    for (auto it = mPlayingChores.begin(); it != mPlayingChores.end(); ++it) {
        // Both parts must match, so the same chore played by another instance keeps its record.
        if (it->mpAgentInst == agentInst && it->mChoreName == choreName) {
            // Erasing invalidates the iterator, so the loop must not go on after this; only the
            // oldest matching record goes.
            mPlayingChores.erase(it);
            GameClock::RequestFrameSkip(1);
            return true;
        }
    }
    return false;
}
