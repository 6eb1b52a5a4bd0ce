#pragma once
// The walk animator agent module: a standing agent's body, face, eye and talking idles, and the
// forward (walk) animation whose clock it drives itself so that the animation's own root motion
// ("relativeNode") matches how fast the agent really moves. It never moves the agent; whoever
// does (path mover, chores, scripted motion) changes the node, and once a frame the walk
// animator measures the step in the agent's own frame and fades the walk in or out.
//
// It also keeps what the path mover reads (turn dampening, the agent's walk boxes), hands the
// agent's animation manager its animation-set prefixes, places the look-at target node and
// creates the look-at and shadow companion agents.
//
// Every walk animator is linked into one global list, newest at the tail. Main thread only.

#include "animation/AnimOrChore.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Quaternion.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/TRange.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class PlaybackController;
class PropertySet;
class WalkBoxes;

class WalkAnimator : public ListNode<WalkAnimator, 0> {
public:
    using List = LinkedList<WalkAnimator, 0>;

    // Controller priorities of the slots; a chore's instance priority is the one that counts.
    static constexpr int32_t kIdlePriority = -1000;
    static constexpr int32_t kFaceIdlePriority = -1001;
    static constexpr int32_t kFaceIdleChorePriorityOld = -1000;
    static constexpr int32_t kForwardPriority = -599;
    static constexpr int32_t kEyesPriority = -598;
    static constexpr int32_t kEyesPriorityOld = -1000;
    static constexpr int32_t kTalkPriority = 10000;

    // Bits of sPriorityFlags.
    enum : uint32_t { eFaceIdleCurrentPriority = 0x1, eEyesCurrentPriority = 0x2 };

    // Joins the tail of the global list.
    WalkAnimator();
    // A copy takes the other's settings and values but is a list element of its own, has
    // registered no callbacks and holds no controllers; it locks the walk boxes itself and holds
    // no lock on the values.
    WalkAnimator(const WalkAnimator& other);
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    ~WalkAnimator();

    // Agent set-up: a walk animator for an agent whose properties have "module_walk_animator.prop"
    // among their parents.
    static void SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps);
    // "module_walk_animator.prop" with every key at its default.
    static bool WriteDefaultModuleProps();
    // The agent's walk animator, when its node owns one, hides or shows.
    static void SetHiddenForAgent(Agent& agent, bool hidden);
    // The agent's walk animator; null when its node owns none (never made here).
    static WalkAnimator* GetForAgent(Agent& agent);
    // Whether the agent has a walk animator with a forward animation.
    static bool AgentHasForwardAnimation(Agent& agent);
    // The agent's walk animator, when it has one, skips its next move (SkipNextMove).
    static void SkipNextMoveForAgent(Agent& agent);

    // The z of the "relativeNode" value of the agent's "Walk Animation - Forward" animation at
    // time 0 and full weight; 0 when any of it is missing. Needs no walk animator.
    static float GetForwardAnimVelocity(Agent& agent);

    // Drops the previous agent's callbacks, registers one per key on the new agent's properties
    // and runs them once, then takes the node's world place as the last one.
    void SetAgent(const Ptr<Agent>& agent);

    static void UpdateAll(float frameTime);
    void Update(float frameTime);

    // Lets the path mover sample the forward animation at full weight (true), then restores it.
    void ForceForwardActive(bool active);
    Ptr<Animation> GetForwardAnimation() const { return mpForwardAnimation; }
    // The next update takes the agent as standing and stops the walk at once.
    void SkipNextMove() { mbSkipNextMove = true; }
    void SetHidden(bool hidden);
    void StopAllControllers();
    Ptr<Agent> GetShadowAgent() const;

    static void UseCurrentPriorities() { sPriorityFlags |= eFaceIdleCurrentPriority | eEyesCurrentPriority; }
    static uint32_t GetPriorityFlags() { return sPriorityFlags; }
    // Tests and the restart loop start from the old priorities again.
    static void ResetPriorityFlags() { sPriorityFlags = 0; }
    static const List& GetList() { return sList; }

    // ---- Key callbacks ----
    void SetIdle(const AnimOrChore& value);
    void SetFaceIdle(const AnimOrChore& value);
    void SetEyes(const AnimOrChore& value);
    void SetForward(const AnimOrChore& value);
    void SetTalkingIdle(const AnimOrChore& value);
    void SetTalking(bool talking);
    void SetAnimationSet(const Set<String>& names);
    void SetWalkBoxes(const Handle<WalkBoxes>& walkBoxes);
    void SetBlendAnimations(bool blend) { mbBlendAnimations = blend; }
    void SetFadeInTime(float seconds) { mFadeInTime = seconds; }
    void SetFadeOutTime(float seconds) { mFadeOutTime = seconds; }
    void SetTurnDampen(float dampen) { mTurnDampen = dampen; }
    void SetIdleScaleRange(const TRange<float>& range) { mIdleScaleRange = range; }
    void SetIdleForceStart(float seconds) { mIdleForceStart = seconds; }
    void SetUseForwardScaleMinClamp(bool use) { mbUseForwardScaleMinClamp = use; }
    void SetForwardScaleMinClamp(float clamp) { mForwardScaleMinClamp = clamp; }
    // The companions and the look-at target node.
    void SetEyeLookAtProperties(const Handle<PropertySet>& props);
    void SetShadowProperties(const Handle<PropertySet>& props);
    void SetLookAtTargetNodePosition(const Vector3& position);

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    AnimOrChore mIdleAnim;
    AnimOrChore mFaceIdleAnim;
    AnimOrChore mForwardAnim;
    AnimOrChore mEyeAnim;
    AnimOrChore mTalkAnim;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpForwardController;
    // A value of mpForwardAnimation, which owns it.
    AnimationValueInterfaceBase* mpRelativeNodeValue = nullptr;
    HandleLock<WalkBoxes> mhWalkBoxes;
    bool mbSkipNextMove = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbBlendAnimations = true;
    bool mbSavedForwardActive = false;
    float mSavedForwardContribution = 0.0f;
    // The module file always provides the keys below; their defaults stand until it does.
    bool mbUseForwardScaleMinClamp = false;
    float mForwardScaleMinClamp = 1.0f;
    float mTurnDampen = 12.5f;
    TRange<float> mIdleScaleRange;
    float mFadeInTime = 0.1f;
    float mFadeOutTime = 0.1f;
    float mIdleForceStart = -1.0f;

private:
    enum class Slot { Idle, FaceIdle, Eyes };

    void SetSlot(Slot slot, const AnimOrChore& value);
    // Plays the value on the controller: an animation through the agent's animation manager on
    // the targets of flags, a chore instanced for this agent at the priority. What it animates.
    Ptr<Animation> Bind(Ptr<PlaybackController>& controller, const AnimOrChore& value, int32_t flags,
                        int32_t chorePriority);
    // The talking idle's new controller, at contribution 0 and playing; none when the value has
    // nothing to play.
    void StartTalkingIdle(const AnimOrChore& value);
    void RegisterCallbacks(PropertySet& props);
    void ClearAgent();
    void TakeNodePlace(bool withRotation);

    static uint32_t sPriorityFlags;
    static List sList;
};

template <>
struct MetaType<WalkAnimator> {
    static const char* TypeInfoName() { return "class WalkAnimator"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
