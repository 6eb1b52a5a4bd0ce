// What a walk animator places around its agent: the eye look-at companion, the shadow and the
// look-at target node. The companions are ordinary transient agents of the agent's scene, made
// once and hung under the agent's node; their own modules give them their behaviour.
#include "navigation/WalkAnimator.h"

#include "animation/SkeletonInstance.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

// The two look-at keys are read from the agent's own runtime properties, while the shadow offset
// comes from the property set given for the shadow.
const Symbol kEyeLookAtPosition("Eye Look-At Position");
const Symbol kShadowOffset("Shadow Offset");
const Symbol kLookAtTargetNodeName("Look-at Target Node Name");

// The name is how a companion is found again: an agent "A" gives "obj_lookAtA".
String LookAtName(const Agent& agent)
{
    String name("obj_lookAt");
    name.Append(agent.mName);
    return name;
}

// Creation and GetShadowAgent must build the same name, so both go through here; an agent "A"
// gives "A_shadow".
String ShadowName(const Agent& agent)
{
    String name(agent.mName);
    name.Append("_shadow");
    return name;
}

// A companion made in the agent's scene, following the agent's node from then on with its
// position as the offset in the agent's frame.
Ptr<Agent> CreateCompanion(Agent& agent, const String& name, const Handle<PropertySet>& props, const Vector3& offset)
{
    Scene* scene = agent.mpScene.Get();
    if (scene == nullptr || !agent.mpNode)
        return nullptr;
    Ptr<Agent> companion = scene->CreateAgent(name, props, offset, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), true);
    // The last test keeps a node from being hung under itself, should the agent itself come back
    // as the companion.
    if (companion && companion->mpNode && companion.Get() != &agent)
        companion->mpNode->AttachTo(agent.mpNode.Get(), false);
    return companion;
}

} // namespace

void WalkAnimator::SetEyeLookAtProperties(const Handle<PropertySet>& props)
{
    if (!mpAgent || props.GetObject() == nullptr)
        return;
    // An existing agent of this name ends the call, so running the callback again neither makes a
    // second companion nor moves the first.
    const String name = LookAtName(*mpAgent);
    if (Agent::FindAgent(name.View()))
        return;
    // The companion sits at the agent's origin when there are no runtime properties to read a
    // position from.
    Vector3 position(0.0f, 0.0f, 0.0f);
    if (PropertySet* own = mpAgent->GetRuntimeProps())
        own->GetKeyValue(kEyeLookAtPosition, position);
    CreateCompanion(*mpAgent, name, props, position);
}

void WalkAnimator::SetShadowProperties(const Handle<PropertySet>& props)
{
    PropertySet* shadowSet = props.GetObject();
    if (!mpAgent || shadowSet == nullptr)
        return;
    const String name = ShadowName(*mpAgent);
    if (Agent::FindAgent(name.View()))
        return;
    // Without a "Shadow Offset" key the shadow is lifted 0.001 along y.
    Vector3 offset(0.0f, 0.001f, 0.0f);
    if (shadowSet->ExistKey(kShadowOffset, true))
        shadowSet->GetKeyValue(kShadowOffset, offset);
    Ptr<Agent> shadow = CreateCompanion(*mpAgent, name, props, offset);
    if (!shadow || !shadow->mpScene || !mpAgent->mpScene)
        return;
    PropertySet* shadowRuntime = shadow->mpScene->GetAgentRuntimeProps(name.View()).GetObject();
    PropertySet* agentRuntime = mpAgent->mpScene->GetAgentRuntimeProps(mpAgent->mName.View()).GetObject();
    if (shadowRuntime == nullptr || agentRuntime == nullptr)
        return;
    // The shadow takes the agent's visibility once, here at creation. A shadow that already
    // existed returned earlier and keeps its own value.
    bool visible = false;
    agentRuntime->GetKeyValue(AgentKeys::kRuntimeVisible, visible);
    shadowRuntime->SetKeyValue(AgentKeys::kRuntimeVisible, visible);
}

Ptr<Agent> WalkAnimator::GetShadowAgent() const
{
    // No pointer to the shadow is stored; each call looks it up by name, so the result is null
    // until one has been created.
    return mpAgent ? Agent::FindAgent(ShadowName(*mpAgent).View()) : nullptr;
}

void WalkAnimator::SetLookAtTargetNodePosition(const Vector3& position)
{
    if (!mpAgent || !mpAgent->mpNode)
        return;
    auto* skeleton = mpAgent->mpNode->GetObject<SkeletonInstance>(Symbol(), false);
    if (skeleton == nullptr)
        return;
    String name("LookHere");
    if (PropertySet* props = mpAgent->GetRuntimeProps())
        props->GetKeyValue(kLookAtTargetNodeName, name);
    SkeletonInstance::AdditionalNode* extra = skeleton->GetAdditionalNode(Symbol(name), true);
    if (extra == nullptr || !extra->mNode)
        return;
    Node& node = *extra->mNode;
    // The position is in the agent node's frame. Writing the local transform directly leaves the
    // cached world transform stale, hence the invalidation right after it.
    node.mLocalTransform.mTrans = position;
    node.InvalidateWorldTransform();
    // Attached only when the parent differs, so later calls just move the node.
    if (node.mpParent != mpAgent->mpNode.Get())
        node.AttachTo(mpAgent->mpNode.Get(), false);
}
