// Agents: creation and destruction, the name map, visibility, properties and nodes.
#include "scene/Agent.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Crc.h"
#include "foundation/FunctionBase.h"
#include "foundation/Heap.h"
#include "foundation/HeapAllocator.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "scene/AgentMeta.h"
#include "scene/AgentSeams.h"
#include "scene/Node.h"
#include "script/ScriptObject.h"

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
// way lower-casing does, so a lookup needs no lower-cased copy of the name it is given.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return size_t(CRC64CaseInsensitive(0, name.data(), name.size())); }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
                return false;
        }
        return true;
    }
};
using NameMap = std::unordered_map<String, Agent*, NoCaseHash, NoCaseEqual, HeapAllocator<std::pair<const String, Agent*>>>;

NameMap& Names()
{
    static NameMap sNames;
    return sNames;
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
    Names()[name.ToLowerCopy()] = agent;
    return agent;
}

Ptr<Agent> Agent::FindAgent(std::string_view name)
{
    const NameMap& names = Names();
    auto it = names.find(name);
    return it != names.end() ? it->second : nullptr;
}

Agent::~Agent()
{
    // The entry of the name goes, whichever agent it holds now.
    auto it = Names().find(mName.View());
    if (it != Names().end())
        Names().erase(it);
    if (mpNode)
        mpNode->DeleteAllObjData();
    sAgents.Remove(this);
    sPending.Remove(this);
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
    if (const auto& seam = AgentSeams::Get().OnAgentDestroyed)
        seam(*agent);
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
    auto it = Names().find(oldName.View());
    if (it != Names().end())
        Names().erase(it);
    if (const auto& seam = AgentSeams::Get().RenameAgentInfo)
        seam(*this, oldName, name);
    mName = name;
    if (mpNode)
        mpNode->mName = Symbol(name);
    Names()[name.ToLowerCopy()] = this;
}

void Agent::SetVisible(bool visible)
{
    if (mbHidden == !visible)
        return;
    mbHidden = !visible;
    if (PropertySet* props = GetRuntimeProps())
        props->SetKeyValue(AgentKeys::kRuntimeVisible, visible);
    if (const auto& seam = AgentSeams::Get().SetWalkAnimatorHidden)
        seam(*this, mbHidden);
    if (const auto& seam = AgentSeams::Get().SetSceneHiddenBySceneAgent)
        seam(*this, mbHidden);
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
    if (const auto& seam = AgentSeams::Get().FindBoneNode) {
        if (Ptr<Node> bone = seam(const_cast<Agent&>(*this), name))
            return bone;
    }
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
