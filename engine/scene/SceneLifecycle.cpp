// Scenes coming and going: the requests that wait for the scene frame, the scene frame itself,
// and activation and removal of a scene.
#include "scene/Scene.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaFoundationTypes.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/SceneJoints.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <vector>

namespace {

struct Requests {
    String mOpenName;
    String mOpenCallback;
    DCArray<Scene::AddSceneInfo> mAdds;
    DCArray<String> mRemovals;
};

Requests& Pending()
{
    static Requests sRequests;
    return sRequests;
}

// The scene a request names, loaded; empty when it does not load (the cache says why) or the
// name holds something else.
Handle<Scene> ResolveScene(const String& name)
{
    // A name of another kind of resource must not leave a scene entry under that name behind.
    const String extension = name.Extension();
    if (!extension.Empty() && !extension.EqualsNoCase(GetMetaClassDescription<Scene>()->mpExt)) {
        ConsoleLine(0, nullptr) << "\"" << name << "\" is not a scene";
        return Handle<Scene>();
    }
    Handle<Scene> handle(name);
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr)
        return Handle<Scene>();
    if (entry->GetClassDescription() != GetMetaClassDescription<Scene>()) {
        ConsoleLine(0, nullptr) << "\"" << name << "\" is not a scene";
        return Handle<Scene>();
    }
    return handle.GetObject() != nullptr ? handle : Handle<Scene>();
}

void CallFinished(const char* function, const Handle<Scene>& scene)
{
    const String name(function);
    if (!ScriptManager::IsFunctionDefined(name))
        return;
    Ptr<ScriptObject> object;
    if (scene.GetHandleObjectInfo() != nullptr)
        object = ScriptObject::GetForObject(scene.GetHandleObjectInfo(), ScriptCacheLinks::GetEntryDescription());
    ScriptManager::CallFunctionWithObjects(name, object, nullptr);
}

void RunCallback(const String& callback)
{
    if (!callback.Empty())
        ScriptManager::ExecuteCommand(callback);
}

} // namespace

// ---- Requests ----

void Scene::RequestOpen(const String& sceneName, const String& callback)
{
    Pending().mOpenName = sceneName;
    Pending().mOpenCallback = callback;
}

void Scene::RequestAdd(const String& sceneName, const String& callback)
{
    DCArray<AddSceneInfo>& adds = Pending().mAdds;
    for (int i = 0; i < adds.GetSize(); ++i) {
        if (adds[i].mSceneName == sceneName)
            return;
    }
    if (AddSceneInfo* add = adds.AddDefaultElement()) {
        add->mSceneName = sceneName;
        add->mCallback = callback;
    }
}

void Scene::RequestRemove(const String& sceneName)
{
    Pending().mRemovals.AppendElement(sceneName);
}

const String& Scene::GetPendingOpenName() { return Pending().mOpenName; }
const String& Scene::GetPendingOpenCallback() { return Pending().mOpenCallback; }
const DCArray<Scene::AddSceneInfo>& Scene::GetPendingAdds() { return Pending().mAdds; }
const DCArray<String>& Scene::GetPendingRemovals() { return Pending().mRemovals; }

void Scene::ClearRequests()
{
    Requests& pending = Pending();
    pending.mOpenName.Clear();
    pending.mOpenCallback.Clear();
    // The blocks go too, so that a restarted engine starts from nothing.
    pending.mAdds = DCArray<AddSceneInfo>();
    pending.mRemovals = DCArray<String>();
}

void Scene::QueueAgentRemoval(Agent& agent)
{
    Scene* scene = agent.mpScene.Get();
    if (scene == nullptr || scene->mbClosing || agent.mbQueuedForRemoval)
        return;
    agent.mbQueuedForRemoval = true;
    scene->mPendingRemovals.AppendElement(WeakPtr<Agent>(&agent));
}

bool Scene::IsQueuedForRemoval(const Agent& agent) const
{
    return agent.mbQueuedForRemoval && agent.mpScene.Get() == this;
}

// ---- Removing agents ----

void Scene::DestroyAgentOf(AgentInfo& info, bool transient)
{
    Ptr<Agent> agent = info.mpAgent.Get();
    if (!agent)
        return;
    agent->DetachAllNodes();
    info.ReleaseRuntimeProps(*this, transient);
    info.mpAgent = nullptr;
    Agent::Destroy(agent);
}

void Scene::DestroyRemainingAgents()
{
    // Nothing is made in the scene meanwhile, so one walk finds every such agent; their callbacks
    // may destroy one another, hence the weak references.
    std::vector<WeakPtr<Agent>> remaining;
    for (Agent* agent = Agent::GetAgentList().GetHead(); agent != nullptr; agent = Agent::AllList::Next(agent)) {
        if (agent->mpScene.Get() == this)
            remaining.emplace_back(agent);
    }
    for (const WeakPtr<Agent>& weak : remaining) {
        Ptr<Agent> agent = weak.Get();
        if (!agent)
            continue;
        agent->DetachAllNodes();
        Agent::Destroy(agent);
    }
}

void Scene::ProcessPendingRemovals()
{
    DeferredRemovals::Walk removals;
    // Destroying an agent can run scripts, which may queue or process removals themselves: the
    // count is read anew and each entry is taken out of its slot before it is served.
    for (int i = 0; i < mPendingRemovals.GetSize(); ++i) {
        Ptr<Agent> agent = mPendingRemovals[i].Get();
        mPendingRemovals[i] = nullptr;
        if (!agent)
            continue;  // destroyed meanwhile
        agent->mbQueuedForRemoval = false;
        AgentInfo* info = FindAgentInfo(agent->mName.View());
        if (info == nullptr || (info->mpAgent && info->mpAgent.Get() != agent.Get()))
            continue;  // nothing of this scene's stands for it
        UnlinkAgentInfo(info);
        DestroyAgentOf(*info, info->IsTransient());
        delete info;
    }
    mPendingRemovals.ClearElements();
}

// ---- The scene frame ----

void Scene::UpdateAll()
{
    DeferredRemovals::Walk removals;
    for (Scene* scene = GetSceneList().GetHead(); scene != nullptr;) {
        if (scene->mPendingRemovals.GetSize() == 0) {
            scene = SceneList::Next(scene);
            continue;
        }
        // A scene that scripts take out of the list meanwhile ends the walk; the others' removals
        // wait for the next frame.
        WeakPtr<Scene> next(SceneList::Next(scene));
        scene->ProcessPendingRemovals();
        scene = next.Get();
    }

    Requests& pending = Pending();
    if (ScriptManager::GetLuaState() != nullptr) {
        if (!pending.mOpenName.Empty()) {
            // Taken first: an open asked for by the callbacks below waits for the next frame.
            const String name = pending.mOpenName;
            const String callback = pending.mOpenCallback;
            pending.mOpenName.Clear();
            pending.mOpenCallback.Clear();
            ScriptManager::ResetGarbageCollectionReport();
            RemoveAll();
            const Handle<Scene> handle = ResolveScene(name);
            if (Scene* scene = handle.GetObject()) {
                scene->Activate();
                RunCallback(callback);
                CallFinished("EngineOnSceneOpenFinished", handle);
                SceneJoints::Get().ResetSubtitles();
                if (Scene* opened = handle.GetObject())
                    opened->PrepareRenderObjects();
            }
        }
        // Adds asked for by the callbacks join the array and are served in this frame.
        for (int i = 0; i < pending.mAdds.GetSize(); ++i) {
            const AddSceneInfo add = pending.mAdds[i];
            const Handle<Scene> handle = ResolveScene(add.mSceneName);
            Scene* scene = handle.GetObject();
            if (scene == nullptr)
                continue;
            if (!scene->mbActive)
                scene->Activate();
            RunCallback(add.mCallback);
            CallFinished("EngineOnSceneAddFinished", handle);
        }
        pending.mAdds.ClearElements();
    }

    for (int i = 0; i < pending.mRemovals.GetSize(); ++i) {
        const String name = pending.mRemovals[i];
        if (Ptr<Scene> scene = FindOpenScene(name.View()))
            scene->Remove();
    }
    pending.mRemovals.ClearElements();
}

// ---- Activation and removal ----

void Scene::Activate()
{
    if (mbActive) {
        ConsoleLine(0, nullptr) << "Scene \"" << mName << "\" is already active, can't initialize twice!\n";
        return;
    }
    DeferredRemovals::Walk removals;
    // A scene removed earlier is closing no more.
    mbClosing = false;
    if (mpCacheEntry != nullptr) {
        mpCacheEntry->ModifyRefCount(1);
        mpCacheEntry->ModifyLockCount(1);
    }
    AddCameraLayer(mName, 0);
    if (AgentInfo* sceneAgent = FindAgentInfo(mName.View()); sceneAgent != nullptr && !sceneAgent->mpAgent)
        CreateAgentFromInfo(*sceneAgent);
    LockReferencedScenes();
    mbReferencesLocked = true;
    CreateReferencedAgents();
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        // Informations of referenced scenes got their agents with those scenes'.
        if (info->mpAgent || info->IsTransient() || GetLoadedScene(info->mhSourceScene) != nullptr)
            continue;
        CreateAgentFromInfo(*info);
    }
    mbActive = true;
    GetSceneList().PushBack(this);
    SetRenderPriority(mRenderPriority);
    Agent::SetupPendingAgents();
    // The scene agent's modules attach before the camera agents' do, so the camera that
    // "Active Camera" names can only be found once every agent is set up.
    if (Ptr<Agent> sceneAgent = GetSceneAgent()) {
        String activeCamera;
        PropertySet* props = sceneAgent->mhProps.GetObject();
        if (props != nullptr && props->GetKeyValue(Symbol("Active Camera"), activeCamera) && !activeCamera.Empty())
            SetActiveCameraKey(activeCamera);
    }
    GetLightGroup(String("default"), true);
}

void Scene::Remove()
{
    if (mbRemoving)
        return;
    DeferredRemovals::Walk removals;
    mbRemoving = true;
    mbClosing = true;
    mCameraChangeCallbacks.ClearElements();
    SceneJoints::Get().PurgeUnreferencedControllers();
    ClearLightGroups();
    // The locks activation took go back once.
    if (mbReferencesLocked) {
        UnlockReferencedScenes();
        mbReferencesLocked = false;
    }
    UnlinkAllSourceProps();
    ProcessPendingRemovals();

    AgentInfo* info = mAgentList.GetHead();
    while (info != nullptr) {
        const bool transient = info->IsTransient();
        DestroyAgentOf(*info, transient);
        // Read after the destruction, whose callbacks may have changed the list.
        AgentInfo* next = AgentInfoList::Next(info);
        if (transient) {
            UnlinkAgentInfo(info);
            delete info;
        }
        info = next;
    }
    DestroyRemainingAgents();

    PropertySet::ProcessAllModified();
    GetSceneList().Remove(this);
    DeleteCameraLayers();
    if (mbActive && mpCacheEntry != nullptr) {
        mpCacheEntry->ModifyLockCount(-1);
        mpCacheEntry->ModifyRefCount(-1);
    }
    mbActive = false;
    mbRemoving = false;
}

void Scene::ReleaseAllLoaded()
{
    MetaClassDescription* sceneType = GetMetaClassDescription<Scene>();
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext()) {
        if (e->GetClassDescription() != sceneType || e->GetObject() == nullptr)
            continue;
        Scene* scene = static_cast<Scene*>(e->GetObject());
        if (scene->mbReferencesLocked) {
            scene->UnlockReferencedScenes();
            scene->mbReferencesLocked = false;
        }
        // Unlocks only: nothing is freed during this walk.
        scene->mReferencedScenes.ClearElements();
    }
    if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
        cache->PurgeAll();
        // Whatever else still locks a scene holds it past the nodes its agents stand on.
        cache->DeleteObjectsOfType(sceneType);
    }
}

void Scene::ResetSceneServices()
{
    // Each agent the removal destroys leaves its triggers and its flight itself.
    SceneJoints::Get().ResetDialogs();
}

void Scene::RequestRemoveAll()
{
    if (!DeferredRemovals::IsWalking()) {
        RemoveAll();
        return;
    }
    // The scenes read as closed at once and leave when the walk is over; scenes opened meanwhile
    // stay.
    std::vector<WeakPtr<Scene>> leaving;
    for (Scene* scene = GetSceneList().GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (scene->mbRemoving || scene->mbClosing)
            continue;
        scene->mbClosing = true;
        leaving.emplace_back(scene);
    }
    DeferredRemovals::Request([leaving = std::move(leaving)] {
        ResetSceneServices();
        for (const WeakPtr<Scene>& weak : leaving) {
            Ptr<Scene> scene = weak.Get();
            if (scene && scene->mbActive && scene->mbClosing)
                scene->Remove();
        }
    });
}

void Scene::RemoveAll()
{
    ResetSceneServices();
    for (;;) {
        // A scene whose removal is under way (this call came from inside it) is left to finish.
        Scene* scene = GetSceneList().GetHead();
        while (scene != nullptr && scene->mbRemoving)
            scene = SceneList::Next(scene);
        if (scene == nullptr)
            break;
        scene->Remove();
    }
}

void Scene::RemoveAllAndClearRequests()
{
    RemoveAll();
    ClearRequests();
}
