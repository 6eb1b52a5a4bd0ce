// A scene's agent information: adding it, creating agents from it, keeping their start state in
// step with them, renaming and reordering, and what happens to a runtime set when its agent goes.
#include "scene/Scene.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/Heap.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/SaveGame.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace SceneKeys {
const Symbol kStartPosition("Scene: Start Position");
// The string is the key's identity, so its exact spelling matters: a set that holds the value
// under this string is read only with the same one.
const Symbol kStartQuaternion("Scene: Start Quaterion");
} // namespace SceneKeys

namespace {

// Picks whichever direct parent comes first in the Set's own ordering, which need not be the one
// added first, and gives null when there is none.
PropertySet* FirstParent(PropertySet& set)
{
    Set<Handle<PropertySet>> parents;
    set.GetParents(parents, false);
    return parents.empty() ? nullptr : parents.begin()->GetObject();
}

// An entry the cache holds is renamed through the cache, which keys it by name.
void RenameEntry(HandleObjectInfo* entry, const String& name)
{
    if (entry == nullptr)
        return;
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (entry->HasFlag(HandleObjectInfo::eHeldByCache)) {
        if (cache != nullptr)
            cache->RenameCachedObject(entry->GetName(), name);
    } else {
        entry->SetName(name);
    }
}

} // namespace

// ---- Scene::AgentInfo ----

void* Scene::AgentInfo::operator new(std::size_t size) noexcept
{
    // Because this operator is noexcept, a null from the heap makes the whole new expression null
    // and skips the constructor. AddAgentInfo relies on that for its out-of-memory check.
    return GetHeap().Alloc(uint32_t(size));
}

void Scene::AgentInfo::operator delete(void* block)
{
    GetHeap().Free(block);
}

// Gives a fresh information a value for each start key, so later reads find one even when no
// parent set supplies it. The rotation is the identity quaternion, with w = 1.
void Scene::AgentInfo::SetDefaultSceneKeys()
{
    PropertySet& props = mAgentSceneProps;
    props.SetKeyValue(SceneKeys::kStartPosition, Vector3(0.0f, 0.0f, 0.0f));
    props.SetKeyValue(SceneKeys::kStartQuaternion, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    props.SetKeyValue(AgentKeys::kStartVisibility, true);
    props.SetKeyValue(AgentKeys::kTransient, false);
    props.SetKeyValue(AgentKeys::kAttached, false);
    props.SetKeyValue(AgentKeys::kAttachAgent, String());
    props.SetKeyValue(AgentKeys::kAttachNode, Symbol());
}

// Replaces the parents rather than adding to them: the old ones go first, and a handle with no
// object leaves the set with none. A set P with parents A and B is itself added as the parent,
// unless it carries eParentsBecomeParents, in which case A and B are added and P is left out.
void Scene::AgentInfo::SetSceneParents(const Handle<PropertySet>& props)
{
    mAgentSceneProps.DetachFromParents();
    PropertySet* set = props.GetObject();
    if (set == nullptr)
        return;
    if (!set->mPropertyFlags.Test(eParentsBecomeParents)) {
        mAgentSceneProps.AddParent(props, true);
        return;
    }
    Set<Handle<PropertySet>> parents;
    set->GetParents(parents, false);
    for (const Handle<PropertySet>& parent : parents)
        mAgentSceneProps.AddParent(parent, true);
}

bool Scene::AgentInfo::IsTransient()
{
    bool transient = false;
    mAgentSceneProps.GetKeyValue(AgentKeys::kTransient, transient);
    return transient;
}

// Makes the entry on first demand and reuses it afterwards. The entry points at the set embedded
// in this information, not at a copy, so the handle leads to the same keys that the capture and
// add code writes.
Handle<PropertySet> Scene::AgentInfo::GetScenePropsHandle(const Scene& scene)
{
    if (HandleObjectInfo* entry = mAgentSceneProps.GetOwnEntry())
        return Handle<PropertySet>(entry);
    mAgentSceneProps.SetHandleObjectInfo(HandleObjectInfo::Create(GetScenePropsName(mAgentName, scene.mName),
                                                                  GetMetaClassDescription<PropertySet>(),
                                                                  &mAgentSceneProps));
    return Handle<PropertySet>(mAgentSceneProps.GetOwnEntry());
}

// Decides whether the runtime set holds anything worth keeping once its agent is gone. A set worth
// keeping stays in mhRuntimeProps without parents, ready for CreateAgentFromInfo to pick up again;
// otherwise the handle is emptied and its entry released to the cache.
void Scene::AgentInfo::ReleaseRuntimeProps(Scene& scene, bool transient)
{
    PropertySet* runtime = mhRuntimeProps.GetObject();
    if (runtime == nullptr)
        return;
    if (transient)
        runtime->ClearKeys(true);

    // Three cases need no comparison of values: the scene stays out of save games, the agent is
    // transient, or the set has no keys of its own.
    bool drop = (scene.mSceneFlags & eExcludeFromSaveGames) != 0 || transient || runtime->GetOwnKeyCount() == 0;
    if (!drop) {
        // This needs the parents still attached, since a key goes only when its value matches the
        // inherited one.
        runtime->RemoveKeysEqualToParents();
        // Removed keys stay listed, marked, until the set's changes are processed.
        int remaining = 0;
        bool onlyVisibility = true;
        for (const auto& [key, info] : runtime->mKeyMap) {
            if (info->IsRemovalPending())
                continue;
            ++remaining;
            onlyVisibility = onlyVisibility && key == AgentKeys::kRuntimeVisible;
        }
        // A set left with nothing of its own is as good as an empty one; one left with only the
        // visibility it started with holds nothing the scene does not.
        if (remaining == 0) {
            drop = true;
        } else if (remaining == 1 && onlyVisibility) {
            // The start visibility is usually inherited from the scene properties, so this also
            // has to run before the parents are detached. For example, visible = true with a start
            // value of true drops the set, while visible = false with a start value of true keeps
            // it. If either key can't be read, the set is kept.
            bool visible = false, startVisible = false;
            drop = runtime->GetKeyValue(AgentKeys::kRuntimeVisible, visible) &&
                   runtime->GetKeyValue(AgentKeys::kStartVisibility, startVisible) && visible == startVisible;
        }
    }
    // Done for kept and dropped sets alike, so a runtime set without an agent doesn't go on
    // referring to the scene properties as its parent.
    runtime->DetachFromParents();
    if (!drop)
        return;
    // The entry is fetched before Detach, which empties the handle it is read from. Clearing the
    // non-purgable mark and setting the last used frame to 0 then leaves the cache free to discard
    // the set.
    HandleObjectInfo* entry = mhRuntimeProps.GetHandleObjectInfo();
    mhRuntimeProps.Detach();
    if (entry != nullptr) {
        entry->SetNonPurgable(false);
        entry->SetLastUsedFrame(0);
    }
}

// ---- Adding and creating ----

Scene::AgentInfo* Scene::AddAgentInfo(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                                      const Quaternion& rotation, bool transient)
{
    AgentInfo* info = FindAgentInfo(name.View());
    const bool made = info == nullptr;
    if (made) {
        info = new AgentInfo();
        if (info == nullptr) {
            ConsoleLine(0, nullptr) << "Scene::AddAgentInfo: no memory for the agent \"" << name << "\"";
            return nullptr;
        }
        info->SetDefaultSceneKeys();
        info->mAgentName = name;
    } else if (!transient) {
        return info;
    }
    PropertySet& sceneProps = info->mAgentSceneProps;
    sceneProps.SetKeyValue(SceneKeys::kStartPosition, position);
    sceneProps.SetKeyValue(SceneKeys::kStartQuaternion, rotation);
    sceneProps.SetKeyValue(AgentKeys::kTransient, transient);
    info->SetSceneParents(props);
    // A new information is listed only once its name is set, because both the byte order and the
    // map are keyed by it. The map key is lower case, so "Bob" and "bob" share one slot.
    if (made) {
        ListAgentInfo(info);
        mAgentInfoMap[name.ToLowerCopy()] = info;
    }
    return info;
}

Scene::AgentInfo* Scene::AddAgent(const String& name, const Handle<PropertySet>& props)
{
    return AddAgentInfo(name, props, Vector3(0.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f), false);
}

// Adds or finds the information, makes the agent from it if there is none, then runs the pending
// set-up. If an agent of that name already exists, a message is printed and that agent is
// returned. The result is null when the scene is being removed or creation fails.
Ptr<Agent> Scene::CreateAgent(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                              const Quaternion& rotation, bool transient)
{
    // Tested before AddAgentInfo, so a refused call leaves no information behind in the scene.
    if (RefusesNewAgent(name))
        return nullptr;
    // The information and the new agent are held across the set-up's scripts.
    DeferredRemovals::Walk removals;
    ObjCacheMgr::LoadProgressTick();
    AgentInfo* info = AddAgentInfo(name, props, position, rotation, transient);
    if (info == nullptr)
        return nullptr;
    if (info->mpAgent)
        ConsoleLine(0, nullptr) << "An agent named \"" << name << "\" already exists!\n";
    else
        CreateAgentFromInfo(*info);
    // Set-up runs after CreateAgentFromInfo, so the new agent already has its properties and start
    // transform by then.
    Agent::SetupPendingAgents();
    return info->mpAgent.Get();
}

bool Scene::RefusesNewAgent(const String& name) const
{
    if (!mbRemoving)
        return false;
    ConsoleLine(0, nullptr) << "\"" << name << "\" is not made: the scene \"" << mName << "\" is being removed\n";
    return true;
}

// Builds the agent and joins the property chain: the agent uses the runtime set, whose parent is
// the information's scene set, whose parents are the agent's own properties. A value changed at
// run time therefore hides the start value without overwriting it.
void Scene::CreateAgentFromInfo(AgentInfo& info)
{
    if (RefusesNewAgent(info.mAgentName))
        return;
    Ptr<Agent> agent = Agent::Create(info.mAgentName, this);
    if (!agent)
        return;
    info.mpAgent = agent.Get();
    info.mAgentSceneProps.mPropertyFlags.Set(eAgentInfoProps);

    // A set left from the agent's earlier life, or restored from a save game, is kept.
    bool replace = info.mhRuntimeProps.IsEmpty();
    // A handle can be set and still yield no object. It is then replaced as well, unless its entry
    // is marked as unloaded by the cache, in which case the handle is kept.
    if (!replace && info.mhRuntimeProps.GetObject() == nullptr)
        replace = !info.mhRuntimeProps.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eUnloadedByCache);
    if (replace)
        info.mhRuntimeProps = SaveGame::GetRuntimeProperties(GetRuntimePropsName(info.mAgentName, mName));
    PropertySet* runtime = info.mhRuntimeProps.GetObject();
    if (runtime == nullptr) {
        ConsoleLine(0, nullptr) << "Scene::CreateAgentFromInfo: \"" << info.mAgentName
                                << "\" has no runtime properties";
    } else {
        // Nothing listens to the set yet: the agent's modules apply every value when they attach.
        runtime->DetachFromParents();
        // Old parents were removed just before, so a set kept from an earlier life ends up with
        // the current scene properties as its one parent.
        runtime->AddParent(info.GetScenePropsHandle(*this), false);
    }

    if (GetLoadedScene(info.mhSourceScene) != nullptr) {
        info.LinkSourceProps();
        agent->mbReferenced = true;
    }
    if (runtime != nullptr && (info.IsTransient() || (mSceneFlags & eExcludeFromSaveGames) != 0))
        runtime->mPropertyFlags.Set(PropertySet::eNeverInSaves);
    agent->mhProps = info.mhRuntimeProps;

    // The start keys are read through the runtime set, so a value of its own comes before the
    // scene's. Without a runtime set the agent starts at the origin, unrotated.
    Vector3 position(0.0f, 0.0f, 0.0f);
    Quaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (runtime != nullptr) {
        runtime->GetKeyValue(SceneKeys::kStartPosition, position);
        runtime->GetKeyValue(SceneKeys::kStartQuaternion, rotation);
    }
    agent->mpNode->SetLocalPosition(position);
    agent->mpNode->SetLocalRotation(rotation);
}

// ---- Start state ----

void Scene::CaptureAgentInfo(Agent& agent, uint32_t mask)
{
    AgentInfo* info = FindAgentInfo(agent.mName.View());
    if (info == nullptr || !agent.mpNode)
        return;
    PropertySet* target = mask > 0x0FFFFFFFu ? FirstParent(info->mAgentSceneProps) : &info->mAgentSceneProps;
    if (target == nullptr)
        return;
    if (mask & 1) {
        for (Symbol key : {SceneKeys::kStartPosition, SceneKeys::kStartQuaternion, AgentKeys::kAttached,
                           AgentKeys::kAttachAgent, AgentKeys::kAttachNode})
            target->CopyKeyFromParent(key);
        const Node& node = *agent.mpNode;
        // The local transform is stored, so for an attached agent the position is relative to the
        // node that carries it. RestoreAgent sets it back as a local one.
        target->SetKeyValue(SceneKeys::kStartPosition, node.mLocalTransform.mTrans);
        target->SetKeyValue(SceneKeys::kStartQuaternion, node.mLocalTransform.mRot);
        target->SetKeyValue(AgentKeys::kAttached, node.mpParent != nullptr);
        // For an unattached agent the carrier and node keys aren't updated here; kAttached is
        // false then, and RestoreAgent reads those two only when it is true.
        if (const Node* parent = node.mpParent) {
            const Agent* carrier = parent->GetAgent();
            target->SetKeyValue(AgentKeys::kAttachAgent, carrier != nullptr ? carrier->mName : String());
            target->SetKeyValue(AgentKeys::kAttachNode, parent->mName);
        }
    }
    if (mask & 2) {
        target->CopyKeyFromParent(AgentKeys::kStartVisibility);
        target->SetKeyValue(AgentKeys::kStartVisibility, !agent.mbHidden);
    }
}

// The counterpart of CaptureAgentInfo, with the same low bits. With any of the top four bits set
// and the source scene loaded, the values come from that scene's information of the same name;
// otherwise they come from the runtime set, which inherits from this scene's.
void Scene::RestoreAgent(Agent& agent, uint32_t mask)
{
    AgentInfo* info = FindAgentInfo(agent.mName.View());
    if (info == nullptr || !agent.mpNode)
        return;
    PropertySet* source = nullptr;
    Scene* sourceScene = (mask & 0xF0000000u) != 0 ? GetLoadedScene(info->mhSourceScene) : nullptr;
    if (sourceScene != nullptr) {
        AgentInfo* original = sourceScene->FindAgentInfo(agent.mName.View());
        // A loaded source scene that doesn't know the agent ends the restore. There is no fallback
        // to the runtime set in this case.
        if (original == nullptr)
            return;
        source = &original->mAgentSceneProps;
    } else {
        source = info->mhRuntimeProps.GetObject();
    }
    if (source == nullptr)
        return;
    if (mask & 1) {
        Vector3 position(0.0f, 0.0f, 0.0f);
        Quaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
        source->GetKeyValue(SceneKeys::kStartPosition, position);
        source->GetKeyValue(SceneKeys::kStartQuaternion, rotation);
        agent.mpNode->SetLocalPosition(position);
        agent.mpNode->SetLocalRotation(rotation);
        bool attached = false;
        source->GetKeyValue(AgentKeys::kAttached, attached);
        if (attached) {
            String carrierName;
            Symbol nodeName;
            source->GetKeyValue(AgentKeys::kAttachAgent, carrierName);
            source->GetKeyValue(AgentKeys::kAttachNode, nodeName);
            // The carrier is looked up by name and may not exist at this moment, nor have the
            // node. The agent then keeps the restored local transform and is not attached.
            if (Ptr<Agent> carrier = Agent::FindAgent(carrierName.View())) {
                if (Ptr<Node> node = carrier->FindNode(nodeName))
                    agent.mpNode->AttachTo(node.Get(), false);
            }
        }
    }
    if (mask & 2) {
        // Without a stored value the agent is shown.
        bool visible = true;
        source->GetKeyValue(AgentKeys::kStartVisibility, visible);
        agent.SetHidden(!visible);
    }
}

void Scene::RestoreAllAgents(uint32_t mask)
{
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        if (Agent* agent = info->mpAgent.Get())
            RestoreAgent(*agent, mask);
    }
}

void Scene::ResetAgent(Agent& agent)
{
    agent.ResetModules();
    // All low bits are set and the top four are clear, so everything is restored from the runtime
    // set and the source scene isn't consulted. It follows the module reset so that the start
    // transform and visibility are applied last.
    RestoreAgent(agent, 0x0FFFFFFFu);
}

// ---- Names and order ----

void Scene::RenameAgent(Agent& agent, const String& newName)
{
    // A copy is needed, since SetName changes the name and the information is still filed under
    // the old one.
    const String oldName = agent.mName;
    agent.SetName(newName);
    if (AgentInfo* info = FindAgentInfo(oldName.View())) {
        // Erasing comes before inserting. When "Bob" becomes "BOB", both keys are "bob", and the
        // reverse order would remove the entry just written.
        mAgentInfoMap.erase(oldName.ToLowerCopy());
        mAgentInfoMap[newName.ToLowerCopy()] = info;
        RenameEntry(info->mAgentSceneProps.GetOwnEntry(), GetScenePropsName(newName, mName));
        RenameEntry(info->mhRuntimeProps.GetHandleObjectInfo(), GetRuntimePropsName(newName, mName));
    }
    if (!agent.mpNode)
        return;
    // Attachment is stored by name, so agents carried on this node need the new name in their
    // properties. Child nodes that belong to no agent or to this one are passed over.
    for (Node* child = agent.mpNode->mpFirstChild; child != nullptr; child = child->mpNextSibling) {
        Agent* carried = child->GetAgent();
        if (carried == nullptr || carried == &agent)
            continue;
        if (PropertySet* props = carried->GetParentProps().GetObject()) {
            props->SetKeyValue(AgentKeys::kAttachAgent, newName);
            props->SetKeyValue(AgentKeys::kAttachNode, agent.mpNode->mName);
        }
    }
}

// Does nothing when either name is unknown. The other name is compared exactly, case included.
void Scene::MoveAgentInfoBefore(std::string_view name, std::string_view otherName)
{
    AgentInfo* info = FindAgentInfo(name);
    if (info == nullptr)
        return;
    AgentInfo* place = mAgentList.GetHead();
    while (place != nullptr && place->mAgentName.View() != otherName)
        place = AgentInfoList::Next(place);
    // Tested before the removal, so a failed move can't leave the information unlinked, and the
    // information is not used as its own insertion point.
    if (place == nullptr || place == info)
        return;
    mAgentList.Remove(info);
    mAgentList.Insert(place, info);
}

void Scene::MoveAgentInfoToFront(Agent& agent)
{
    if (AgentInfo* info = FindAgentInfo(agent.mName.View())) {
        mAgentList.Remove(info);
        mAgentList.PushFront(info);
    }
}

void Scene::MoveAgentInfoToBack(Agent& agent)
{
    if (AgentInfo* info = FindAgentInfo(agent.mName.View())) {
        mAgentList.Remove(info);
        mAgentList.PushBack(info);
    }
}

void Scene::MoveAgentInfoUp(Agent& agent)
{
    AgentInfo* info = FindAgentInfo(agent.mName.View());
    AgentInfo* previous = info != nullptr ? AgentInfoList::Prev(info) : nullptr;
    if (previous == nullptr)
        return;
    mAgentList.Remove(info);
    mAgentList.Insert(previous, info);
}

// Moving down is done by lifting the next information above this one, as the list inserts before a
// given place. The last in the list stays where it is.
void Scene::MoveAgentInfoDown(Agent& agent)
{
    AgentInfo* info = FindAgentInfo(agent.mName.View());
    AgentInfo* next = info != nullptr ? AgentInfoList::Next(info) : nullptr;
    if (next == nullptr)
        return;
    mAgentList.Remove(next);
    mAgentList.Insert(info, next);
}

// ---- Whole lists ----

void Scene::ListAgentInfo(AgentInfo* info)
{
    mAgentList.PushBack(info);
    FileByName(info);
}

// Files an information once: the flag guards against a second entry, and the stored place lets
// UnfileByName erase it without searching by name.
void Scene::FileByName(AgentInfo* info)
{
    if (info->mbInByteOrder)
        return;
    // Names often come in byte order (a scene written from this order, numbered names): then
    // the end is the place and the insert takes no search.
    info->mByteOrderPlace = mAgentsInByteOrder.insert(mAgentsInByteOrder.end(), info);
    info->mbInByteOrder = true;
}

void Scene::UnfileByName(AgentInfo* info)
{
    if (!info->mbInByteOrder)
        return;
    mAgentsInByteOrder.erase(info->mByteOrderPlace);
    info->mbInByteOrder = false;
}

// Takes the information out of the list, the byte order and the map, but doesn't free it; that is
// left to the caller.
void Scene::UnlinkAgentInfo(AgentInfo* info)
{
    mAgentList.Remove(info);
    UnfileByName(info);
    auto it = mAgentInfoMap.find(info->mAgentName.ToLowerCopy());
    // The map slot is erased only if it still points here, so another information filed under the
    // same lower case name keeps its entry.
    if (it != mAgentInfoMap.end() && it->second == info)
        mAgentInfoMap.erase(it);
}

// Captures the start state of each agent that exists and deletes each information that has none,
// so a call can shorten the list.
void Scene::SetAllAgentInitial(uint32_t mask)
{
    AgentInfo* info = mAgentList.GetHead();
    while (info != nullptr) {
        // Taken before the body runs, because the information may be deleted in it.
        AgentInfo* next = AgentInfoList::Next(info);
        if (Agent* agent = info->mpAgent.Get()) {
            CaptureAgentInfo(*agent, mask);
        } else {
            ConsoleLine(0, nullptr) << "Scene::SetAllAgentInitial" << ": Removed \"" << info->mAgentName << "\"\n";
            UnlinkAgentInfo(info);
            delete info;
        }
        info = next;
    }
}

// Both indexes hold plain pointers to the informations, so they are emptied before the list
// deletes what they point at.
void Scene::ClearAgentInfos()
{
    mAgentsInByteOrder.clear();
    mAgentInfoMap.clear();
    mAgentList.DeleteAll();
}

// Rebuilds both indexes from the list, which is the authority here. If two names differ only in
// case, the later one in the list takes the map slot.
void Scene::IndexAgentInfos()
{
    mAgentInfoMap.clear();
    mAgentsInByteOrder.clear();
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        mAgentInfoMap[info->mAgentName.ToLowerCopy()] = info;
        // Clearing the order made each stored place invalid. With the flag left true, FileByName
        // would return at once and the information would be missing from the new order.
        info->mbInByteOrder = false;
        FileByName(info);
    }
}

// An agent that exists is judged by whether its node holds a Camera. One that isn't created yet is
// judged by whether its scene properties descend from the camera module's.
void Scene::GetCameraAgentNames(Set<String>& names) const
{
    const Handle<PropertySet>& cameraProps = AgentModules::GetModuleProps(AgentModules::eCamera);
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        if (Agent* agent = info->mpAgent.Get()) {
            if (agent->mpNode && agent->mpNode->GetObject<Camera>(Symbol(), false) != nullptr)
                names.insert(info->mAgentName);
        } else if (!cameraProps.IsEmpty() && info->mAgentSceneProps.HasParent(cameraProps, true)) {
            names.insert(info->mAgentName);
        }
    }
}

// Prints each information in list order, whether its agent exists, and the names of the sets its
// scene properties derive from.
void Scene::DumpAgentInfo() const
{
    for (AgentInfo* info = mAgentList.GetHead(); info != nullptr; info = AgentInfoList::Next(info)) {
        ConsoleLine(0, nullptr) << "==========================\n";
        ConsoleLine(0, nullptr) << info->mAgentName << "\n";
        ConsoleLine(0, nullptr) << (info->mpAgent ? "" : "does not ") << "exist in scene\n";
        Set<Handle<PropertySet>> parents;
        info->mAgentSceneProps.GetParents(parents, true);
        for (const Handle<PropertySet>& parent : parents)
            ConsoleLine(0, nullptr) << "Derived from: " << parent.GetObjectName() << "\n";
    }
}
