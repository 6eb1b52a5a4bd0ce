// The agent script functions of attachment, hierarchy and visibility. A carried agent's own node
// hangs under the carrier's node or one of the carrier's bones; the children of a node are the
// newest first, and a node belongs to the agent that owns it (bones to their skeleton's agent).
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DCArray.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

Node* NodeOf(const Ptr<Agent>& agent)
{
    return agent ? agent->mpNode.Get() : nullptr;
}

// keep world is true unless an argument past count says otherwise.
bool KeepWorld(lua_State* L, int count, int index)
{
    return lua_gettop(L) > count ? lua_toboolean(L, index) != 0 : true;
}

// Hangs the agent's node under parent, unless that would put the agent below itself.
void Attach(Agent& agent, Node& parent, bool keepWorld)
{
    Node* node = agent.mpNode.Get();
    if (!parent.LacksAncestor(node)) {
        ConsoleLine(0, "ScriptError") << "Unable to attach \"" << agent.mName
                                      << "\": it would hang below itself or an agent it carries\n";
        return;
    }
    node->AttachTo(&parent, keepWorld);
}

// AgentAttach(agent, carrier agent [, keep world position = true]) → nothing; hangs the agent under
// the carrier. Attaching an agent below itself is a console line.
int LuaAgentAttach(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> carrier = LuaGetAgent(L, 2);
    const bool keepWorld = KeepWorld(L, 2, 3);
    lua_settop(L, 0);
    if (NodeOf(agent) != nullptr && NodeOf(carrier) != nullptr)
        Attach(*agent, *carrier->mpNode, keepWorld);
    return 0;
}

// AgentAttachToNode(agent, carrier agent, node name [, keep world position = true]) → nothing;
// hangs the agent under the carrier's named node. An unknown node is a console line.
int LuaAgentAttachToNode(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> carrier = LuaGetAgent(L, 2);
    const String name = LuaGetText(L, 3);
    const bool keepWorld = KeepWorld(L, 3, 4);
    lua_settop(L, 0);
    if (NodeOf(agent) == nullptr || NodeOf(carrier) == nullptr)
        return 0;
    Ptr<Node> node = carrier->FindNode(Symbol(name));
    if (!node) {
        ConsoleLine(0, "ScriptError") << "Unable to attach to node \"" << name << "\"\n";
        return 0;
    }
    Attach(*agent, *node, keepWorld);
    return 0;
}

// AgentDetach(agent [, keep world position = true]) → nothing; takes the agent off its parent.
int LuaAgentDetach(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool keepWorld = KeepWorld(L, 1, 2);
    lua_settop(L, 0);
    if (Node* node = NodeOf(agent))
        node->DetachFromParent(keepWorld);
    return 0;
}

// AgentIsAncestor(agent, other agent) → true when the other agent carries the agent, directly or
// further up; nothing for an unknown agent.
int LuaAgentIsAncestor(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (NodeOf(agent) == nullptr || !other)
        return 0;
    // From carrier to carrier; after a bone the walk goes on from its owner's own node.
    bool found = false;
    for (Agent* current = agent.Get(); current != nullptr && current->mpNode;) {
        Node* parent = current->mpNode->mpParent;
        Agent* owner = parent != nullptr ? parent->GetAgent() : nullptr;
        if (owner == nullptr || owner == current)
            break;
        if (owner == other.Get()) {
            found = true;
            break;
        }
        current = owner;
    }
    lua_pushboolean(L, found);
    return 1;
}

// AgentGetParent(agent) → the agent it hangs under; nothing when it has none.
int LuaAgentGetParent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr || node->mpParent == nullptr)
        return 0;
    return LuaPushAgent(L, node->mpParent->GetAgent());
}

// AgentHasChild(agent) → true when something hangs under the agent; nothing for an unknown agent.
int LuaAgentHasChild(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr)
        return 0;
    lua_pushboolean(L, node->mpFirstChild != nullptr);
    return 1;
}

// AgentGetChild(agent) → the first agent hanging under it; nothing when none.
int LuaAgentGetChild(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr || node->mpFirstChild == nullptr)
        return 0;
    return LuaPushAgent(L, node->mpFirstChild->GetAgent());
}

// A table of the agents' script objects under the keys 1, 2, 3 and on.
int PushAgentTable(lua_State* L, const DCArray<Agent*>& agents)
{
    lua_newtable(L);
    for (int i = 0; i < agents.GetSize(); ++i) {
        lua_pushnumber(L, i + 1);
        LuaPushAgent(L, agents[i]);
        lua_settable(L, -3);
    }
    return 1;
}

// AgentGetChildren(agent) → a table of the agents hanging directly under it; nothing when none.
int LuaAgentGetChildren(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr || node->mpFirstChild == nullptr || node->mpFirstChild->GetAgent() == nullptr)
        return 0;
    DCArray<Agent*> owners;
    for (Node* child = node->mpFirstChild; child != nullptr; child = child->mpNextSibling) {
        // A child nobody owns is left out rather than leaving a hole in the table.
        if (Agent* owner = child->GetAgent())
            owners.AppendElement(owner);
    }
    return PushAgentTable(L, owners);
}

// AgentGetAttachments(agent) → a table of the other agents attached anywhere below the agent's
// nodes; nothing for an unknown agent.
int LuaAgentGetAttachments(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* root = NodeOf(agent);
    if (root == nullptr)
        return 0;
    // Breadth first over the agent's own nodes; a carried agent ends its branch.
    DCArray<Node*> nodes;
    nodes.AppendElement(root);
    DCArray<Agent*> found;
    for (int i = 0; i < nodes.GetSize(); ++i) {
        Agent* owner = nodes[i]->GetAgent();
        if (owner == agent.Get())
            CollectChildNodes(nodes[i], nodes);
        else if (owner != nullptr)
            found.AppendElement(owner);
    }
    return PushAgentTable(L, found);
}

// AgentHide(agent, hidden [, with attached agents]) → nothing.
int LuaAgentHide(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool hidden = lua_toboolean(L, 2) != 0;
    const bool withCarried = count > 2 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (!agent)
        return 0;
    agent->SetHidden(hidden);
    if (withCarried)
        agent->SetAttachedAgentsHidden(hidden);
    return 0;
}

// AgentIsHidden(agent) → true when the agent is hidden; nothing for an unknown agent.
int LuaAgentIsHidden(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    lua_pushboolean(L, agent->IsHidden());
    return 1;
}

ScriptFunctionGroup& sAgentAttachGroup = GetAgentScriptGroup();
ScriptRegistration sAttach(sAgentAttachGroup, LuaAgentAttach, "AgentAttach");
ScriptRegistration sAttachToNode(sAgentAttachGroup, LuaAgentAttachToNode, "AgentAttachToNode");
ScriptRegistration sDetach(sAgentAttachGroup, LuaAgentDetach, "AgentDetach");
ScriptRegistration sIsAncestor(sAgentAttachGroup, LuaAgentIsAncestor, "AgentIsAncestor");
ScriptRegistration sGetParent(sAgentAttachGroup, LuaAgentGetParent, "AgentGetParent");
ScriptRegistration sHasChild(sAgentAttachGroup, LuaAgentHasChild, "AgentHasChild");
ScriptRegistration sGetChild(sAgentAttachGroup, LuaAgentGetChild, "AgentGetChild");
ScriptRegistration sGetChildren(sAgentAttachGroup, LuaAgentGetChildren, "AgentGetChildren");
ScriptRegistration sGetAttachments(sAgentAttachGroup, LuaAgentGetAttachments, "AgentGetAttachments");
ScriptRegistration sHide(sAgentAttachGroup, LuaAgentHide, "AgentHide");
ScriptRegistration sIsHidden(sAgentAttachGroup, LuaAgentIsHidden, "AgentIsHidden");

} // namespace
