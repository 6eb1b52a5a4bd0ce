// Scenes: the scene list and its order, lookups, light groups and the links to agents.
#include "scene/Scene.h"

#include "foundation/Heap.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/RenderObjectInterface.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <unordered_map>

namespace {

constinit Scene::SceneList sScenes;

String LowerCopy(std::string_view name)
{
    String lower(name);
    lower.ToLower();
    return lower;
}

} // namespace

Scene::Scene() = default;

Scene::Scene(const Scene& other)
    : WeakPointerID(), ListNode<Scene, 0>(), mCameraChangeCallbacks(other.mCameraChangeCallbacks),
      mTimeScale(other.mTimeScale), mbHidden(other.mbHidden), mbInputEnabled(other.mbInputEnabled),
      mName(other.mName), mSceneFlags(other.mSceneFlags), mAmbientColor(other.mAmbientColor),
      mRenderPriority(other.mRenderPriority), mhWalkBoxes(other.mhWalkBoxes),
      mReferencedScenes(other.mReferencedScenes), mbAfterEffectEnabled(other.mbAfterEffectEnabled),
      mGlowClearColor(other.mGlowClearColor)
{
    std::unordered_map<const AgentInfo*, AgentInfo*> copies;
    for (const AgentInfo* info = other.mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        auto* copy = new AgentInfo(*info);
        if (copy == nullptr)
            break;
        ListAgentInfo(copy);
        copies.emplace(info, copy);
    }
    for (const auto& [name, info] : other.mAgentInfoMap) {
        if (auto it = copies.find(info); it != copies.end())
            mAgentInfoMap[name] = it->second;
    }
}

Scene::~Scene()
{
    // A table a script keeps for the scene (one that another scene referenced, say) stands for
    // nothing from now on, rather than for freed memory.
    ScriptObject::ForgetObject(this);
    Remove();
    ClearLightGroups();
    ClearAgentInfos();
    for (int i = 0; i < mPendingRemovals.GetSize(); ++i) {
        if (Agent* agent = mPendingRemovals[i].Get())
            agent->mbQueuedForRemoval = false;
    }
    mPendingRemovals.ClearElements();
    // Lights and render objects that outlive the scene must not reach back into it.
    while (LightInstance* light = mLightInstances.GetHead())
        mLightInstances.Remove(light);
    while (RenderObjectInterface* object = mRenderObjects.GetHead()) {
        RemoveRenderObject(object);
        object->ForgetScene();
    }
}

namespace {

// "\"A:S\" <kind>", built in one buffer.
String AgentSetName(const String& agentName, const String& sceneName, std::string_view kind)
{
    String name;
    name.Reserve(uint32_t(3 + agentName.Length() + sceneName.Length() + kind.size()));
    name += '"';
    name += agentName;
    name += ':';
    name += sceneName;
    name += '"';
    name += kind;
    return name;
}

} // namespace

String Scene::GetScenePropsName(const String& agentName, const String& sceneName)
{
    return AgentSetName(agentName, sceneName, " Scene Properties");
}

String Scene::GetRuntimePropsName(const String& agentName, const String& sceneName)
{
    return AgentSetName(agentName, sceneName, " Runtime Properties");
}

Scene* Scene::GetLoadedScene(const Handle<Scene>& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || entry->GetClassDescription() != GetMetaClassDescription<Scene>())
        return nullptr;
    return static_cast<Scene*>(entry->GetObject());
}

// ---- The scene list ----

Scene::SceneList& Scene::GetSceneList()
{
    return sScenes;
}

Scene* Scene::GetBottomScene()
{
    for (Scene* scene = sScenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (!scene->mbHidden && !scene->mbClosing)
            return scene;
    }
    return nullptr;
}

String Scene::GetBottomSceneName()
{
    Scene* scene = GetBottomScene();
    return scene != nullptr ? scene->mName : String();
}

Ptr<Scene> Scene::FindOpenScene(std::string_view name)
{
    // A closing scene is on its way out of the list.
    for (Scene* scene = sScenes.GetHead(); scene != nullptr; scene = SceneList::Next(scene)) {
        if (!scene->mbClosing && scene->mName.EqualsNoCase(name))
            return scene;
    }
    return nullptr;
}

void Scene::SetRenderPriority(int32_t priority)
{
    mRenderPriority = priority;
    // A scene being removed must not be linked back into the list it is leaving.
    if (!mbActive || mbRemoving)
        return;
    sScenes.Remove(this);
    Scene* place = sScenes.GetHead();
    while (place != nullptr && place->mRenderPriority <= priority)
        place = SceneList::Next(place);
    sScenes.Insert(place, this);
}

// ---- Lookups ----

Scene::AgentInfo* Scene::FindAgentInfo(std::string_view name) const
{
    auto it = mAgentInfoMap.find(LowerCopy(name));
    return it != mAgentInfoMap.end() ? it->second : nullptr;
}

Ptr<Agent> Scene::GetSceneAgent() const
{
    AgentInfo* info = FindAgentInfo(mName.View());
    return info != nullptr ? info->mpAgent.Get() : nullptr;
}

Handle<PropertySet> Scene::GetAgentSceneProps(std::string_view name)
{
    AgentInfo* info = FindAgentInfo(name);
    return info != nullptr ? info->GetScenePropsHandle(*this) : Handle<PropertySet>();
}

Handle<PropertySet> Scene::GetAgentRuntimeProps(std::string_view name) const
{
    AgentInfo* info = FindAgentInfo(name);
    return info != nullptr ? info->mhRuntimeProps : Handle<PropertySet>();
}

void Scene::GetAgentNames(Set<String>& names) const
{
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info))
        names.insert(info->mAgentName);
}

bool Scene::ByNameBytes::operator()(const AgentInfo* a, const AgentInfo* b) const noexcept
{
    // string_view compares by unsigned bytes, as String does, in one pass.
    const int order = a->mAgentName.View().compare(b->mAgentName.View());
    return order != 0 ? order < 0 : std::less<const AgentInfo*>()(a, b);
}

void Scene::GetAgentNamesInByteOrder(std::vector<std::string>& names) const
{
    names.clear();
    size_t listed = 0;
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info))
        ++listed;
    if (listed != mAgentsInByteOrder.size()) {
        // An information linked into the list by hand, outside the scene's own calls: sort them all.
        names.reserve(listed);
        for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info))
            names.emplace_back(info->mAgentName.View());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return;
    }
    names.reserve(listed);
    for (const AgentInfo* info : mAgentsInByteOrder) {
        // Names that differ only in case are two informations; the same name twice is listed once.
        const std::string_view name = info->mAgentName.View();
        if (names.empty() || names.back() != name)
            names.emplace_back(name);
    }
}

// ---- Lights ----

void Scene::AddLight(LightInstance* light)
{
    if (light != nullptr)
        mLightInstances.PushBack(light);
}

void Scene::RemoveLight(LightInstance* light)
{
    if (light == nullptr)
        return;
    mLightInstances.Remove(light);
    for (const String& group : light->mGroups) {
        if (LightGroup* g = GetLightGroup(group, true))
            g->RemoveLight(light);
    }
}

LightGroup* Scene::GetLightGroup(const String& name, bool create)
{
    for (LightGroup* group = mLightGroups.GetHead(); group != nullptr; group = LinkedList<LightGroup, 0>::Next(group)) {
        if (group->mName == name)
            return group;
    }
    return create ? NewLightGroup(name) : nullptr;
}

LightGroup* Scene::NewLightGroup(const String& name)
{
    LightGroup* group = new LightGroup();
    if (group == nullptr)
        return nullptr;
    group->mName = name;
    mLightGroups.PushBack(group);
    return group;
}

void Scene::RemoveLightGroup(const String& name)
{
    if (LightGroup* group = GetLightGroup(name, false)) {
        mLightGroups.Remove(group);
        delete group;
    }
}

void Scene::ClearLightGroups()
{
    mLightGroups.DeleteAll();
}

// ---- What agents tell their scene ----

void Scene::RenameAgentInfo(Agent& agent, const String& oldName, const String& newName)
{
    if (Scene* scene = agent.mpScene.Get()) {
        if (AgentInfo* info = scene->FindAgentInfo(oldName.View())) {
            // Out of the byte order under the name it was filed by, back in under the new one.
            const bool filed = info->mbInByteOrder;
            scene->UnfileByName(info);
            info->mAgentName = newName;
            if (filed)
                scene->FileByName(info);
        }
    }
}

void Scene::OnSceneAgentHidden(Agent& agent, bool hidden)
{
    Scene* scene = agent.mpScene.Get();
    if (scene != nullptr && scene->GetSceneAgent().Get() == &agent)
        scene->SetHidden(hidden);
}
