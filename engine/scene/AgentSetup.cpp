// The set-up pass: runtime visibility, modules, the scripts' agent-setup functions and the
// attachment that the scene properties ask for, for every agent created since the last pass.
#include "scene/Agent.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/Method1.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/AgentModules.h"
#include "scene/AgentMeta.h"
#include "scene/Node.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace {

bool sbSettingUp = false;
uint32_t sSetupPass = 0;

// Attaches the agent under the agent and node its scene properties name.
void AttachFromSceneProps(Agent& agent)
{
    const Handle<PropertySet> sceneProps = agent.GetParentProps();
    PropertySet* props = sceneProps.GetObject();
    if (props == nullptr || !agent.mpNode)
        return;
    bool transient = false;
    props->GetKeyValue(AgentKeys::kTransient, transient);
    if (transient)
        return;
    bool attached = false;
    props->GetKeyValue(AgentKeys::kAttached, attached);
    if (!attached)
        return;
    String carrierName;
    Symbol nodeName;
    props->GetKeyValue(AgentKeys::kAttachAgent, carrierName);
    props->GetKeyValue(AgentKeys::kAttachNode, nodeName);
    Ptr<Agent> carrier = Agent::FindAgent(carrierName.View());
    if (!carrier)
        return;
    Ptr<Node> node = carrier->FindNode(nodeName);
    if (!node)
        return;
    if (node == agent.mpNode) {
        props->SetKeyValue(AgentKeys::kAttachAgent, String());
        props->SetKeyValue(AgentKeys::kAttachNode, Symbol());
        return;
    }
    // The scene's initial place becomes relative to the carrier.
    agent.mpNode->AttachTo(node.Get(), false);
}

} // namespace

bool Agent::IsSettingUp()
{
    return sbSettingUp;
}

void Agent::SetupAgent()
{
    ConsoleLine(4, nullptr) << "Agent::SetupAgent" << ": Setting up \"" << mName << "\"";
    InitRuntimeVisibility();
    if (PropertySet* props = GetRuntimeProps()) {
        // Set-up runs again after ResetModules; the agent keeps one callback on the key.
        props->RemoveKeyCallback(AgentKeys::kRuntimeVisible, Method1<Agent, bool>(this, &Agent::SetVisible));
        props->AddKeyCallback(AgentKeys::kRuntimeVisible, new Method1<Agent, bool>(this, &Agent::SetVisible));
        props->CallCallbacksOfOwner(this);
    }
    AgentModules::AttachModules(*this);
    CallSetupCallbacks();
}

void Agent::CallSetupCallbacks()
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    DeferredRemovals::Walk removals;
    WeakPtr<Agent> self(this);
    // By index: a function may add further functions, which then run for this agent too.
    const DCArray<int>& refs = ScriptManager::GetAgentSetupCallbacks();
    for (int i = 0; i < refs.GetSize() && self; ++i) {
        const int ref = refs[i];
        if (ref <= 0)
            continue;  // a script without "OnSetupAgent"
        Ptr<ScriptObject> object = ScriptObject::GetForObject(this, GetMetaClassDescription<Agent>());
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        if (object)
            object->Push(L);
        else
            lua_pushnil(L);
        // A failing function does not stop the set-up; its error is dropped.
        lua_pcall(L, 1, 0, 0);
        lua_settop(L, top);
    }
}

void Agent::SetupPendingAgents()
{
    PendingList& pending = GetPendingList();
    if (sbSettingUp || pending.IsEmpty())
        return;
    DeferredRemovals::Walk removals;
    sbSettingUp = true;
    if (++sSetupPass == 0)
        ++sSetupPass;  // 0 is the mark of an agent never set up
    const uint32_t pass = sSetupPass;

    for (Agent* agent = pending.GetHead(); agent != nullptr; agent = PendingList::Next(agent))
        agent->InitRuntimeVisibility();

    // Agents that scripts create meanwhile join the tail and are set up in this pass too. One that
    // a script destroys while it is set up leaves the list; the walk then starts again from the
    // head and skips the agents already done.
    Agent* agent = pending.GetHead();
    while (agent != nullptr) {
        if (agent->mSetupPass == pass) {
            agent = PendingList::Next(agent);
            continue;
        }
        agent->mSetupPass = pass;
        WeakPtr<Agent> alive(agent);
        agent->SetupAgent();
        agent = alive ? PendingList::Next(agent) : pending.GetHead();
    }

    for (Agent* a = pending.GetHead(); a != nullptr; a = PendingList::Next(a))
        AttachFromSceneProps(*a);
    pending.RemoveAll();

    // The records of a restored game wait in the save game until their agents exist.
    PlaceRestoredAgents();
    PropertySet::ProcessAllModified();
    sbSettingUp = false;
}
