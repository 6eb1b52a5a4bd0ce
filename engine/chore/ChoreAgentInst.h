#pragma once
// The part of a playing chore that belongs to one world agent. It is an animation whose values
// are mixers: every resource of the chore agent feeds its values into them under its own child
// controller, weighted by the resource's group filter; the chore instance then plays it on the
// agent through the agent's animation manager like any other animation. It also drives the child
// controllers from the resources' "time" and "contribution" control values, and holds the chore
// agent's attachment while the chore is active.
//
// Owned by its chore instance. Main thread only.

#include "animation/Animation.h"
#include "animation/ChoreResourceBinding.h"
#include "foundation/ListNode.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "scene/Agent.h"

#include <cstdint>
#include <vector>

class Agent;
class ChoreAgent;
class ChoreInst;
class ChoreResource;
class Node;
class PlaybackController;
class Skeleton;

class ChoreAgentInst : public Animation, public ListNode<ChoreAgentInst, 0>, public ChoreResourceBinding {
public:
    enum ControlKind : int32_t { eControlTime = 0, eControlContribution = 1 };

    // One child controller driven by its resource's control values: its time, then its
    // contribution, either absent.
    struct ControlBinding {
        Ptr<PlaybackController> mpController;
        // Owned by the resource's control animation, which the chore keeps while it is locked.
        AnimationValueInterfaceBase* mpValues[2] = {nullptr, nullptr};
    };

    // The engine's "Chore Agent Group Filter Includes Nonskeleton", which the engine hands down
    // whenever it sets it; false until then.
    static void SetGroupFilterIncludesNonSkeleton(bool include);

    ChoreAgentInst();
    // A copy serves the same agent with the same chore agent, but holds no mixers, no control
    // bindings, no controller and no callbacks: each of those has one owner.
    ChoreAgentInst(const ChoreAgentInst& other);
    ChoreAgentInst& operator=(const ChoreAgentInst&) = delete;
    ~ChoreAgentInst() override;

    MetaClassDescription* GetMetaClassDescription() const override;

    // Keeps both, enters the scene's playing chores when the agent carries the scene's module,
    // and locks the agent's skeleton.
    void Init(const Ptr<ChoreAgent>& choreAgent, Agent* agent);
    // Moves the completion and activity callbacks from the old controller to the new one and
    // applies the control values once.
    void SetController(PlaybackController* controller);
    // One value of the resource being bound, under controller within [start, end]; false when a
    // filter refused it.
    bool AddResourceValue(PlaybackController* controller, AnimationValueInterfaceBase* value, float start,
                          float end) override;
    // Sets every bound child's time or contribution from its control value at the chore's time.
    void ApplyControlValues();
    void OnActiveChanged(const PlaybackController& controller);
    void OnCompleted(const PlaybackController& controller);
    // Binds a float control value to the child, joining the child's last binding when its slot of
    // that kind is free; values of other types drive nothing.
    bool AddControlBinding(ControlKind kind, PlaybackController* child, AnimationValueInterfaceBase* value);

    // What resources see while they bind (ChoreResourceBinding).
    Agent* GetAgent() const override { return mpAgent.Get(); }
    PlaybackController* GetResourceController() const override { return mpCurrentController.Get(); }
    int32_t GetResourceFlags() const override;
    int GetResourceBlockCount() const override;
    void GetResourceBlock(int index, float& start, float& end) const override;
    PropertySet* GetResourceProperties() const override;
    AnimationValueInterfaceBase* FindResourceControlValue(Symbol name) const override;
    // The name of the chore the chore agent belongs to; empty without one.
    String GetChoreName() const override;

    ChoreInst* mpChoreInst = nullptr;
    Ptr<ChoreAgent> mpChoreAgent;
    // Reads null once the agent is destroyed, so a chore outliving its agent touches nothing.
    WeakPtr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<Skeleton> mhSkeleton;
    ChoreResource* mpCurrentResource = nullptr;
    Ptr<PlaybackController> mpCurrentController;
    std::vector<ControlBinding> mControlBindings;

private:
    void LeaveScenePlayingChores();
    void Attach(Node& node);

    // The record this instance left in its scene's playing chores, while it is there.
    String mPlayingChoreName;
    bool mbInScenePlayingChores = false;
};

template <>
struct MetaType<ChoreAgentInst> {
    static const char* TypeInfoName() { return "class ChoreAgentInst"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
