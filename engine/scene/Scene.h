#pragma once
// A scene: the list of agents to place in the world (one AgentInfo each) and the scene's own
// settings. Loading a scene creates nothing; activating it creates its agents, links it into the
// process-wide scene list (ascending by render priority, later scenes drawn over earlier ones) and
// makes it drawable, until it is removed. Opening, adding and removing scenes and removing agents
// are requests that the scene frame (UpdateAll) carries out; everything else acts at once.
//
// An agent's runtime property set lives in the object cache under a name made from the agent's
// and the scene's names, so that an agent whose state changed comes back where it was left.
//
// Main thread only.

#include "foundation/Color.h"
#include "foundation/DCArray.h"
#include "foundation/LinkedList.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Quaternion.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "foundation/WeakPointerID.h"
#include "foundation/WeakPtr.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"
#include "scene/ScenePass.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class Agent;
class Camera;
class CameraLayer;
class LightGroup;
class LightInstance;
class RenderObjectInterface;
class WalkBoxes;
struct SoundReverbPreset;

class Scene : public WeakPointerID, public ListNode<Scene, 0> {
public:
    // mSceneFlags bits.
    enum : uint32_t { eExcludeFromSaveGames = 0x1, eEnableStopMotion = 0x2 };
    // mPropertyFlags bits that scenes give their agents' sets.
    enum : int32_t {
        eAgentInfoProps = 0x1,        // the scene property set of an agent information
        eParentsBecomeParents = 0x2,  // on a set handed to AddAgentInfo: its parents are used
    };
    // Scenes outside this render-priority window are never drawn.
    static constexpr int32_t kMinDrawnPriority = -10000;
    static constexpr int32_t kMaxDrawnPriority = 10000;

    class AgentInfo;
    // Orders informations by their names' bytes, then by address, so two of one name both fit.
    struct ByNameBytes {
        bool operator()(const AgentInfo* a, const AgentInfo* b) const noexcept;
    };
    using AgentInfoByteOrder = std::set<AgentInfo*, ByNameBytes, StdAllocator<AgentInfo*>>;

    // One agent placed in the scene.
    class AgentInfo : public ListNode<AgentInfo, 0> {
    public:
        AgentInfo() = default;
        // A copy names the same agent and the same runtime and source sets; it has no agent of
        // its own until one is created from it.
        AgentInfo(const AgentInfo& other);
        // Takes the other's name, scene property set (keys, parents, flags) and handles; the
        // agent made from this information, if any, stays its own.
        AgentInfo& operator=(const AgentInfo& other);
        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* block);

        void SetDefaultSceneKeys();
        // The scene property set's parents become P, or P's own parents when P carries
        // eParentsBecomeParents.
        void SetSceneParents(const Handle<PropertySet>& props);
        // When the agent goes away: keeps the runtime set only when it holds changed state.
        void ReleaseRuntimeProps(Scene& scene) { ReleaseRuntimeProps(scene, IsTransient()); }
        void ReleaseRuntimeProps(Scene& scene, bool transient);
        // "Scene: Transient", searching the scene set's parents.
        bool IsTransient();
        // A handle on the scene property set, its entry named after the agent and the scene.
        Handle<PropertySet> GetScenePropsHandle(const Scene& scene);

        // Down the references of H's scene, each information of this name gets as its source the
        // next scene below that also holds the name; target gets H.
        void LinkReferenceSources(const Handle<Scene>& scene, AgentInfo* target);
        // The source chain's scene sets become the last parents of this information's set.
        void LinkSourceProps();
        void UnlinkSourceProps();
        static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);

        WeakPtr<Agent> mpAgent;
        String mAgentName;
        PropertySet mAgentSceneProps;
        Handle<PropertySet> mhRuntimeProps;
        Handle<Scene> mhSourceScene;
        // Run-time: its place in its scene's byte order of names while it has one (a copy has none).
        AgentInfoByteOrder::iterator mByteOrderPlace;
        bool mbInByteOrder = false;

    private:
        void CopySceneProps(const AgentInfo& other);
    };
    using AgentInfoList = LinkedList<AgentInfo, 0>;
    using SceneList = LinkedList<Scene, 0>;

    // A scene add waiting for the scene frame.
    struct AddSceneInfo {
        String mSceneName;
        String mCallback;
    };

    Scene();
    ~Scene() override;
    // A copy holds what a scene stores: its settings, references (each locked once more) and
    // copies of its agent informations. It starts inactive, outside the scene list, without
    // agents, camera layers, lights, light groups or render objects, so each of those stays
    // with the one scene that releases it.
    Scene(const Scene& other);
    Scene& operator=(const Scene&) = delete;

    // The scene a handle names when it is loaded (nothing is loaded here) and is a scene.
    static Scene* GetLoadedScene(const Handle<Scene>& handle);
    // The names of an agent's two property sets in the scene of that name.
    static String GetScenePropsName(const String& agentName, const String& sceneName);
    static String GetRuntimePropsName(const String& agentName, const String& sceneName);

    // ---- The scene list ----
    static SceneList& GetSceneList();
    // The first scene of the list that is not hidden; null when none.
    static Scene* GetBottomScene();
    static String GetBottomSceneName();
    // The first active scene of that name, without regard to case.
    static Ptr<Scene> FindOpenScene(std::string_view name);
    static bool IsSceneOpen(std::string_view name) { return FindOpenScene(name) != nullptr; }
    // Also the key callback of "Scene Render Priority"; an inactive scene only stores it.
    void SetRenderPriority(int32_t priority);

    // ---- Lookups and accessors ----
    AgentInfo* FindAgentInfo(std::string_view name) const;
    Ptr<Agent> GetSceneAgent() const;
    Handle<PropertySet> GetAgentSceneProps(std::string_view name);
    Handle<PropertySet> GetAgentRuntimeProps(std::string_view name) const;
    void GetAgentNames(Set<String>& names) const;
    // Every agent information's name once, in ascending byte order; one walk of the names.
    void GetAgentNamesInByteOrder(std::vector<std::string>& names) const;
    Handle<Scene> GetHandle() const { return Handle<Scene>(mpCacheEntry); }
    const String& GetName() const { return mName; }
    void SetName(const String& name) { mName = name; }
    int32_t GetRenderPriority() const { return mRenderPriority; }
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    bool IsActive() const { return mbActive; }
    bool IsClosing() const { return mbClosing; }
    uint32_t GetSceneFlags() const { return mSceneFlags; }
    const AgentInfoList& GetAgentList() const { return mAgentList; }

    // ---- Agent information and agents ----
    AgentInfo* AddAgentInfo(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                            const Quaternion& rotation, bool transient);
    AgentInfo* AddAgent(const String& name, const Handle<PropertySet>& props);
    // The agent of that name, made and set up now; an existing one is returned as it is. Null
    // while the scene is being removed.
    Ptr<Agent> CreateAgent(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                           const Quaternion& rotation, bool transient);
    void CreateAgentFromInfo(AgentInfo& info);
    // Mask bit 1: place and carrier; bit 2: visibility. A mask above 0x0FFFFFFF writes into the
    // scene set's first parent instead.
    void CaptureAgentInfo(Agent& agent, uint32_t mask);
    // Mask bits as for capture; any of the bits 0xF0000000 read a referenced source scene.
    void RestoreAgent(Agent& agent, uint32_t mask);
    void RestoreAllAgents(uint32_t mask);
    void ResetAgent(Agent& agent);
    void RenameAgent(Agent& agent, const String& newName);
    void MoveAgentInfoBefore(std::string_view name, std::string_view otherName);
    void MoveAgentInfoToFront(Agent& agent);
    void MoveAgentInfoToBack(Agent& agent);
    void MoveAgentInfoUp(Agent& agent);
    void MoveAgentInfoDown(Agent& agent);
    void SetAllAgentInitial(uint32_t mask);
    void ClearAgentInfos();
    void GetCameraAgentNames(Set<String>& names) const;
    void DumpAgentInfo() const;

    // ---- Camera layers and the active camera ----
    // A new layer on top of the others; the scene's base layer is the first one, made on
    // activation under the scene's name with tag 0.
    CameraLayer* AddCameraLayer(const String& name, int32_t tag);
    // The topmost layer of exactly that name and tag goes; the next frame is left undrawn.
    void RemoveCameraLayer(const String& name, int32_t tag);
    // Every layer goes (removal).
    void DeleteCameraLayers();
    // The first layer made; null for an inactive scene, where the operations below do nothing.
    CameraLayer* GetBaseCameraLayer() const { return mCameraLayers.GetTail(); }
    void PushCamera(Camera* camera);
    void PopCamera(Camera* camera);
    void RemoveCameraEverywhere(Camera* camera);
    void SetCamera(Camera* camera);
    // The most recently pushed live camera of the topmost layer that has one.
    Ptr<Camera> GetActiveCamera();
    // Forgets the cached answer and tells the camera-change callbacks about the new one.
    void OnActiveCameraChanged();
    // The key callback of "Active Camera": "layer:agent" makes the agent's camera the only one
    // of that layer; a value without ':' names both.
    void SetActiveCameraKey(const String& value);
    void AddCameraChangeCallback(const String& functionName);
    int GetCameraChangeCallbackCount() const { return mCameraChangeCallbacks.GetSize(); }
    const LinkedList<CameraLayer, 0>& GetCameraLayers() const { return mCameraLayers; }

    // ---- Scene properties (the key callbacks of the scene module) ----
    // "module_scene.prop" with the scene keys and their defaults.
    static bool WriteModuleDefaults();
    // Hangs a callback bound to this scene on a key of props; fn receives each new value. Defined
    // with the scene module, which is its one user.
    template <class T, class Fn>
    void AddKeyCallback(PropertySet& props, Symbol key, Fn fn);
    void SetAmbientColor(const Color& color) { mAmbientColor = color; }
    void SetStopMotionEnabled(bool enabled);
    void SetExcludeFromSaveGames(bool exclude);
    void SetWalkBoxes(Handle<WalkBoxes> walkBoxes);
    void SetTimeScale(float scale);
    void SetInputEnabled(bool enabled) { mbInputEnabled = enabled; }
    bool IsInputEnabled() const { return mbInputEnabled; }
    void SetAudioMaster(float volume);
    void SetAudioVoice(float volume);
    void SetAudioSFX(float volume);
    void SetAudioMusic(float volume);
    void SetAudioAmbient(float volume);
    void SetAudioReverb(SoundReverbPreset preset);
    void SetAudioReverbScale(float scale);
    void SetAfterEffectsEnabled(bool enabled) { mbAfterEffectEnabled = enabled; }
    void SetGlowClearColor(const Color& color) { mGlowClearColor = color; }
    // A copy of the handle: callers may keep it past a change of the scene's walk boxes.
    Handle<WalkBoxes> GetWalkBoxes() const { return mhWalkBoxes; }

    // ---- Lights ----
    void AddLight(LightInstance* light);
    void RemoveLight(LightInstance* light);
    // The group of exactly that name; made when missing and create is set.
    LightGroup* GetLightGroup(const String& name, bool create);
    LightGroup* NewLightGroup(const String& name);
    void RemoveLightGroup(const String& name);
    void ClearLightGroups();
    const LinkedList<LightInstance, 0>& GetLights() const { return mLightInstances; }
    const LinkedList<LightGroup, 0>& GetLightGroups() const { return mLightGroups; }

    // ---- Render objects and passes ----
    void AddRenderObject(RenderObjectInterface* object);
    void RemoveRenderObject(RenderObjectInterface* object);
    const LinkedList<RenderObjectInterface, 0>& GetRenderObjects() const { return mRenderObjects; }
    // Once in the life of the scene object.
    void PrepareRenderObjects();
    // The scene's passes: RenderPass(false, eScenePassColour) draws the opaque objects and then
    // the alpha ones; RenderPass(true, pass) draws one sub-pass.
    enum ScenePassNumber : int32_t {
        eScenePassColour = 0,
        eScenePassGlow = 2,              // the glowing objects with the glow effect
        eScenePassGlowSources = 3,       // the glowing objects with their own effects
        eScenePassPreZ = 6,              // depth only, before the colour pass
        eScenePassSelectionExtents = 7,  // each shown agent's screen rectangle, for the dimming
    };
    // Prepares the objects and says what the pass draws (nothing for a hidden scene or one
    // outside the priority window); the renderer draws it (RenderScenePass), walking the
    // scene's visible lists (scene/SceneVisibleLists.h).
    ScenePass RenderPass(bool subPass, int32_t pass);
    // The frame's preparation: every scene of the list that is not hidden.
    static void PrepareVisibleScenes();

    // ---- Referenced scenes ----
    void AddReference(const Handle<Scene>& scene);
    void MoveReferencedSceneToFront(const Handle<Scene>& scene);
    void RemoveReferencedScene(const Handle<Scene>& scene);
    // One lock on every scene of the reference tree (a cycle is reported and cut).
    void LockReferencedScenes();
    void UnlockReferencedScenes();
    // The agents of the referenced scenes, made here; the first reference holding a name wins.
    void CreateReferencedAgents();
    void UnlinkAllSourceProps();
    // Copies of the informations of another scene whose names contain filter (all when empty).
    void Import(const Handle<Scene>& scene, const String& filter);

    // ---- The resource ----
    static int MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData);

    // ---- Lifecycle ----
    static void RequestOpen(const String& sceneName, const String& callback);
    static void RequestAdd(const String& sceneName, const String& callback);
    static void RequestRemove(const String& sceneName);
    // The agent leaves its scene at the next scene frame; it answers everything until then.
    static void QueueAgentRemoval(Agent& agent);
    // The scene frame.
    static void UpdateAll();
    void Activate();
    void Remove();
    static void RemoveAll();
    // A restored game's start: every scene goes, and so does every request that waited for the
    // scene frame.
    static void RemoveAllAndClearRequests();
    // A script's "remove every scene": at once, or, while engine code walks, the open scenes read
    // as closed at once and leave when the walk is over.
    static void RequestRemoveAll();
    // Shutdown, before the node pool goes: every loaded scene lets go of the scenes it references
    // (locks that may form a cycle no purge could break) and leaves the cache.
    static void ReleaseAllLoaded();
    void ProcessPendingRemovals();
    bool IsQueuedForRemoval(const Agent& agent) const;

    // What waits for the scene frame.
    static const String& GetPendingOpenName();
    static const String& GetPendingOpenCallback();
    static const DCArray<AddSceneInfo>& GetPendingAdds();
    static const DCArray<String>& GetPendingRemovals();
    // Forgets every request (tests and the restart loop).
    static void ClearRequests();

    // An agent renamed: its scene's information of the old name takes the new one.
    static void RenameAgentInfo(Agent& agent, const String& oldName, const String& newName);
    // An agent hidden or shown: when it is its scene's own agent, the scene hides or shows with it.
    static void OnSceneAgentHidden(Agent& agent, bool hidden);

    DCArray<String> mCameraChangeCallbacks;
    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    bool mbInputEnabled = true;
    bool mbRenderObjectsPrepared = false;
    bool mbClosing = false;
    String mName;
    AgentInfoList mAgentList;
    Map<String, AgentInfo*> mAgentInfoMap;
    // The informations of mAgentList in byte order of their names, kept as they come, go and are
    // renamed (the name map orders by lower-cased names), so the names are listed in one walk.
    AgentInfoByteOrder mAgentsInByteOrder;
    uint32_t mSceneFlags = 0;
    Color mAmbientColor;
    int32_t mRenderPriority = 0;
    WeakPtr<Camera> mpActiveCamera;
    DCArray<WeakPtr<Agent>> mPendingRemovals;
    LinkedList<CameraLayer, 0> mCameraLayers;
    LinkedList<LightInstance, 0> mLightInstances;
    LinkedList<LightGroup, 0> mLightGroups;
    LinkedList<RenderObjectInterface, 0> mRenderObjects;
    // The last object of each render layer in mRenderObjects.
    Map<int32_t, RenderObjectInterface*> mRenderLayerTails;
    HandleLock<WalkBoxes> mhWalkBoxes;
    // Each element keeps its scene loaded for as long as this scene holds it.
    DCArray<HandleLock<Scene>> mReferencedScenes;
    HandleObjectInfo* mpCacheEntry = nullptr;
    bool mbAfterEffectEnabled = false;
    Color mGlowClearColor;

private:
    // What removing every scene resets besides the scenes: dialogs, triggers, physics states.
    static void ResetSceneServices();
    // Puts the information at the end of the list and into the byte order (not the name map).
    void ListAgentInfo(AgentInfo* info);
    // Into the byte order of names, and out of it (by its place: no search).
    void FileByName(AgentInfo* info);
    void UnfileByName(AgentInfo* info);
    void UnlinkAgentInfo(AgentInfo* info);
    // The name map and the byte order made again from the list (after a read).
    void IndexAgentInfos();
    void DestroyAgentOf(AgentInfo& info, bool transient);
    // While the scene is being removed no agent is made in it (a line says so): the removal has
    // passed the agent's information already, or deletes it, and the agent would outlive the scene.
    bool RefusesNewAgent(const String& name) const;
    // The end of a removal: every agent that still points to the scene goes, whichever list holds
    // it or none, so that none outlives the scene.
    void DestroyRemainingAgents();

    bool mbRemoving = false;  // run-time: Remove is under way (a nested one does nothing)
    // Run-time: activation locked the reference tree; removal gives the locks back.
    bool mbReferencesLocked = false;
};

template <>
struct MetaType<Scene> {
    static const char* TypeInfoName() { return "class Scene"; }
    static void InitMetaDescription(MetaClassDescription& d);
    static const MetaClassOperations* GetObjectOperations();
};

// The element type of the name map: a pointer, with no members and no operations of its own.
template <>
struct MetaType<Scene::AgentInfo*> {
    static const char* TypeInfoName() { return "class Scene::AgentInfo *"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
};

// The scene module's pending adds: copied and destroyed through their description, never
// serialized member by member.
template <>
struct MetaType<Scene::AddSceneInfo> {
    static const char* TypeInfoName() { return "struct Scene::AddSceneInfo"; }
};

template <>
struct MetaType<Scene::AgentInfo> {
    static const char* TypeInfoName() { return "class Scene::AgentInfo"; }
    static void InitMetaDescription(MetaClassDescription& d);
    static const MetaClassOperations* GetObjectOperations();
};
