// The save game's view of the engine's agents: which of them a save describes and how their nodes
// hang.
#include "app/saves/SaveGameConnection.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/Agent.h"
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

}  // namespace

namespace SaveGameConnection {

void ForEachAgent(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context)
{
    Agent::AllList& agents = Agent::GetAgentList();
    for (Agent* agent = agents.GetHead(); agent != nullptr; agent = Agent::AllList::Next(agent))
        visit(DescribeAgent(*agent), context);
}

}  // namespace SaveGameConnection
