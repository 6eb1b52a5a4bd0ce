// Agents: creation and destruction, the name map, visibility, properties and nodes.
#include "scene/Agent.h"

#include "foundation/ConsoleLine.h"
#include "foundation/AsciiCase.h"
#include "foundation/FunctionBase.h"
#include "foundation/Heap.h"
#include "foundation/HeapAllocator.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/AgentMeta.h"
#include "scene/SceneJoints.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace AgentKeys {
const Symbol kRuntimeVisible("Runtime: Visible");
const Symbol kStartVisibility("Scene: Start Visibility");
const Symbol kTransient("Scene: Transient");
const Symbol kAttached("Scene: Attached");
const Symbol kAttachAgent("Scene: Attach Agent");
const Symbol kAttachNode("Scene: Attach Node");
} // namespace AgentKeys

namespace {

// The name map is keyed by the lower-cased name. Hashing and comparing fold ASCII capitals the
// way lower-casing does, eight bytes at a time, so a lookup needs no lower-cased copy of the name.
inline uint64_t Word(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return LowerAsciiWord(w);
}

// The bytes from i to the end (fewer than eight): the last whole word shifted down when the
// name has one, which spares a loop whose length changes from name to name.
inline uint64_t Rest(const char* p, size_t n, size_t i)
{
    if (n >= 8)
        return Word(p + n - 8) >> (8 * (8 - (n - i)));
    uint64_t w = 0;
    for (size_t k = i; k < n; ++k)
        w |= uint64_t(uint8_t(p[k])) << (8 * (k - i));
    return LowerAsciiWord(w);
}

struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const
    {
        const size_t n = name.size();
        uint64_t h = n * 0x9E3779B97F4A7C15ull;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            h = (h ^ Word(name.data() + i)) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        if (i < n) {
            h = (h ^ Rest(name.data(), n, i)) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        return size_t(h);
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        const size_t n = a.size();
        if (n != b.size())
            return false;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            if (Word(a.data() + i) != Word(b.data() + i))
                return false;
        }
        return i == n || Rest(a.data(), n, i) == Rest(b.data(), n, i);
    }
};
// Keys are allocated with their map entry, so that a lookup's last comparison reads memory next
// to the entry it has just read.
using NameKey = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
using NameMap =
    std::unordered_map<NameKey, Agent*, NoCaseHash, NoCaseEqual, HeapAllocator<std::pair<const NameKey, Agent*>>>;

NameMap& Names()
{
    static NameMap sNames;
    return sNames;
}

// Keys are the names lower-cased as String lower-cases them, letters past ASCII too; the map's own
// comparison folds ASCII alone, so every lookup of a name holding other bytes folds it first.
NameMap::iterator FindName(std::string_view name)
{
    NameMap& names = Names();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return names.find(String(name).ToLowerCopy().View());
    }
    return names.find(name);
}

constinit Agent::AllList sAgents;
constinit Agent::PendingList sPending;

const Transform kIdentity;

} // namespace

Agent::AllList& Agent::GetAgentList() { return sAgents; }
Agent::PendingList& Agent::GetPendingList() { return sPending; }

void* Agent::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void Agent::operator delete(void* block)
{
    GetHeap().Free(block);
}

Agent::Agent()
{
    sAgents.PushBack(this);
    sPending.PushBack(this);
    ScriptManager::AddEngineObjectBytes(int64_t(kScriptMemoryCharge));
}

Ptr<Agent> Agent::Create(const String& name, Scene* scene)
{
    Ptr<Node> node = Node::Create();
    Agent* agent = node ? new Agent() : nullptr;
    if (agent == nullptr) {
        ConsoleLine(0, nullptr) << "Agent::Create: no memory for the agent \"" << name << "\"";
        return nullptr;
    }
    agent->mName = name;
    agent->mpScene = scene;
    agent->mpNode = node;
    node->SetAgent(agent);
    node->mName = Symbol(name);
    Names()[NameKey(name.ToLowerCopy().View())] = agent;
    SaveGame::NoteAgentName(name);
    return agent;
}

Ptr<Agent> Agent::FindAgent(std::string_view name)
{
    auto it = FindName(name);
    return it != Names().end() ? it->second : nullptr;
}

namespace {

// Puts one record back on its agent, and marks it put back; nothing while the agent does not exist.
void PlaceFromRecord(SaveGame::AgentInfo& record)
{
    Ptr<Agent> agent = Agent::FindAgent(record.mAgentName.View());
    if (!agent)
        return;
    if (Node* node = agent->mpNode.Get()) {
        node->SetLocalPosition(record.mPosition);
        node->SetLocalRotation(record.mQuaternion);
    }
    if (record.mbAttached) {
        Ptr<Agent> owner = Agent::FindAgent(record.mAttachedToAgent.View());
        Node* parent = nullptr;
        if (owner)
            parent = record.mAttachedToNode == Symbol() ? owner->mpNode.Get()
                                                        : owner->FindNode(record.mAttachedToNode).Get();
        Node* node = agent->mpNode.Get();
        if (parent != nullptr && node != nullptr) {
            node->DetachFromParent(false);
            node->AttachTo(parent, false);
        }
    }
    record.mApplied = 1;
}

}  // namespace

void Agent::PlaceRestoredAgents()
{
    for (SaveGame::AgentInfo* record : SaveGame::BeginAgentPass())
        PlaceFromRecord(*record);
    SaveGame::EndAgentPass();
}

Agent::~Agent()
{
    // The entry of the name goes only while it holds this agent: one made under the same name by
    // an on-destroy callback holds it now, and must stay findable.
    auto it = FindName(mName.View());
    if (it != Names().end() && it->second == this)
        Names().erase(it);
    if (mpNode)
        mpNode->DeleteAllObjData();
    sAgents.Remove(this);
    sPending.Remove(this);
    ScriptManager::AddEngineObjectBytes(-int64_t(kScriptMemoryCharge));
    mhProps.Detach();
    mpScene = nullptr;
    // Others may still hold the node; it must not name a dead owner.
    if (mpNode && mpNode->GetAgent() == this)
        mpNode->SetAgent(nullptr);
    mpNode = nullptr;
    mName.Clear();
    FunctionBase::ClearList(mOnDestroyCallbacks);
}

void Agent::Destroy(Ptr<Agent>& reference)
{
    Agent* agent = reference.Get();
    reference = nullptr;
    // An on-destroy callback that destroys the agent again finds the first destruction under way.
    if (agent == nullptr || agent->mbBeingDestroyed)
        return;
    agent->mbBeingDestroyed = true;
    FunctionBase::CallList(agent->mOnDestroyCallbacks, agent, GetMetaClassDescription<Agent>());
    if (agent->mScriptObjectCount > 0) {
        // Scripts keep a table that no longer stands for any object.
        if (Ptr<ScriptObject> object = ScriptObject::Find(agent))
            ScriptObject::Delete(object.Get());
    }
    if (PropertySet* props = agent->GetRuntimeProps())
        props->RemoveAllCallbacks(agent);
    delete agent;
}

void Agent::SetName(const String& name)
{
    const String oldName = mName;
    auto it = FindName(oldName.View());
    if (it != Names().end() && it->second == this)
        Names().erase(it);
    Scene::RenameAgentInfo(*this, oldName, name);
    mName = name;
    if (mpNode)
        mpNode->mName = Symbol(name);
    Names()[NameKey(name.ToLowerCopy().View())] = this;
    SaveGame::NoteAgentName(name);
}

void Agent::SetVisible(bool visible)
{
    if (mbHidden == !visible)
        return;
    mbHidden = !visible;
    if (PropertySet* props = GetRuntimeProps())
        props->SetKeyValue(AgentKeys::kRuntimeVisible, visible);
    SceneJoints::Get().SetWalkAnimatorHidden(*this, mbHidden);
    Scene::OnSceneAgentHidden(*this, mbHidden);
}

void Agent::SetAttachedAgentsHidden(bool hidden, Node* start)
{
    if (start == nullptr)
        start = mpNode.Get();
    if (start == nullptr)
        return;
    for (Node* child = start->mpFirstChild; child != nullptr; child = child->mpNextSibling) {
        Agent* owner = child->GetAgent();
        if (owner == nullptr)
            continue;  // a node nobody owns is skipped with everything below it
        if (owner != this) {
            owner->SetHidden(hidden);
            owner->SetAttachedAgentsHidden(hidden, owner->mpNode.Get());
        } else {
            SetAttachedAgentsHidden(hidden, child);  // a bone of this agent
        }
    }
}

void Agent::InitRuntimeVisibility()
{
    PropertySet* props = GetRuntimeProps();
    if (props == nullptr || props->ExistKey(AgentKeys::kRuntimeVisible, true))
        return;
    bool visible = true;
    props->GetKeyValue(AgentKeys::kStartVisibility, visible);
    props->SetKeyValue(AgentKeys::kRuntimeVisible, visible);
}

Handle<PropertySet> Agent::GetParentProps() const
{
    PropertySet* props = GetRuntimeProps();
    if (props == nullptr)
        return Handle<PropertySet>();
    Set<Handle<PropertySet>> parents;
    props->GetParents(parents, false);
    return parents.empty() ? Handle<PropertySet>() : *parents.begin();
}

void Agent::GetClassProps(Set<Handle<PropertySet>>& out) const
{
    const Handle<PropertySet> sceneProps = GetParentProps();
    if (PropertySet* set = sceneProps.GetObject())
        set->GetParents(out, false);
}

const Transform& Agent::GetWorldTransform() const
{
    return mpNode ? mpNode->GetWorldTransform() : kIdentity;
}

Ptr<Node> Agent::FindNode(Symbol name) const
{
    if (!mpNode)
        return nullptr;
    if (Ptr<Node> bone = SceneJoints::Get().FindBoneNode(const_cast<Agent&>(*this), name))
        return bone;
    return mpNode->FindNodeByName(name);
}

void Agent::ResetModules()
{
    if (mpNode)
        mpNode->DeleteAllObjData();
    SetupAgent();
}

void Agent::DetachAllNodes()
{
    Node* node = mpNode.Get();
    if (node == nullptr)
        return;
    while (Node* child = node->mpFirstChild) {
        Agent* owner = child->GetAgent();
        if (node->mpParent == nullptr || owner == nullptr || owner == this || !child->AttachTo(node->mpParent, true))
            child->DetachFromParent(true);
    }
    node->DetachFromParent(true);
}
