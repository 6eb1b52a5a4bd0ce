// The save game's view of the engine's agents: which of them a save describes and how their nodes
// hang, and the way back from a record to an agent when a restored game sets its agents up.
#include "app/SaveGameConnection.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameLinks.h"
#include "scene/Agent.h"
#include "scene/AgentSeams.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

// The agent that owns a node: a bone or helper node belongs to the first agent above it.
Agent* OwnerOf(Node* node)
{
    for (; node != nullptr; node = node->mpParent) {
        if (Agent* agent = node->GetAgent())
            return agent;
    }
    return nullptr;
}

SaveGame::AgentState DescribeAgent(Agent& agent)
{
    SaveGame::AgentState state;
    state.mName = agent.mName;
    if (Scene* scene = agent.mpScene.Get()) {
        state.mbInScene = true;
        state.mbSceneHoldsAgent = scene->FindAgentInfo(agent.mName.View()) != nullptr;
        state.mbSceneExcluded = (scene->GetSceneFlags() & Scene::eExcludeFromSaveGames) != 0;
    }
    if (PropertySet* props = agent.GetRuntimeProps()) {
        bool transient = false;
        props->GetKeyValue(AgentKeys::kTransient, transient);
        state.mbTransient = transient;
    }
    Node* node = agent.mpNode.Get();
    if (node == nullptr)
        return state;
    state.mPosition = node->mLocalTransform.mTrans;
    state.mQuaternion = node->mLocalTransform.mRot;
    if (Node* parent = node->mpParent) {
        state.mbHasParentNode = true;
        Agent* owner = OwnerOf(parent);
        if (owner != nullptr) {
            state.mParentAgentName = owner->mName;
            if (parent != owner->mpNode.Get())
                state.mParentNodeName = parent->mName;
        }
    }
    return state;
}

void ForEachAgent(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context)
{
    Agent::AllList& agents = Agent::GetAgentList();
    for (Agent* agent = agents.GetHead(); agent != nullptr; agent = Agent::AllList::Next(agent))
        visit(DescribeAgent(*agent), context);
}

}  // namespace

namespace SaveGameConnection {

void InstallAgentRecords()
{
    SaveGameLinks& links = GetSaveGameLinks();
    links.ForEachAgent = &ForEachAgent;
    // The records of a restored game wait in the save game until their agents exist; the set-up
    // pass hands them over.
    AgentSeams::Get().ApplyAgentInfo = &SaveGame::ApplyAgentInfo;
    links.FindAgent = [](const String& name) -> void* { return Agent::FindAgent(name.View()).Get(); };
    links.FindAttachNode = [](void* agent, Symbol nodeName) -> void* {
        Agent& a = *static_cast<Agent*>(agent);
        return nodeName == Symbol() ? a.mpNode.Get() : a.FindNode(nodeName).Get();
    };
    links.SetAgentLocalTransform = [](void* agent, const Vector3& position, const Quaternion& orientation) {
        if (Node* node = static_cast<Agent*>(agent)->mpNode.Get()) {
            node->SetLocalPosition(position);
            node->SetLocalRotation(orientation);
        }
    };
    links.AttachAgentTo = [](void* agent, void* parent) {
        if (Node* node = static_cast<Agent*>(agent)->mpNode.Get()) {
            node->DetachFromParent(false);
            node->AttachTo(static_cast<Node*>(parent), false);
        }
    };
}

}  // namespace SaveGameConnection
