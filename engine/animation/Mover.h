#pragma once
// The agent's root motion: the animated values of its own node ("absoluteNode" and
// "relativeNode"), mixed per kind, and the controllers that feed them. The agent's node owns it
// under the empty name; once a frame every mover writes the mixed motion into its node.
//
// Main thread only.

#include "animation/AnimationMixer.h"
#include "foundation/LinkedList.h"
#include "foundation/ListNode.h"
#include "foundation/Ptr.h"
#include "foundation/Quaternion.h"
#include "foundation/Set.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

#include <cstdint>

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class PlaybackController;

class Mover : public ListNode<Mover, 0> {
public:
    using ControllerSet = Set<Ptr<PlaybackController>, std::less<Ptr<PlaybackController>>>;
    using MoverList = LinkedList<Mover, 0>;

    // mMoverFlags bits.
    enum : uint32_t {
        eCameraAgent = 0x1,  // the agent's node carries a camera
        eWalkerAgent = 0x2,  // the agent walks with a forward animation; never cleared
    };

    Mover();
    // A copy serves the same agent but feeds on nothing: entries and callbacks have one owner.
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    ~Mover();

    // Retains the agent and works out its flags; nothing when it is the current agent.
    void SetAgent(Agent* agent);
    // Registers the controller once, with a completion callback of the mover's own; answers 1.
    int AddController(PlaybackController* controller, Animation* animation);
    // Takes a Vector3 or Quaternion value named "absoluteNode" or "relativeNode"; false otherwise.
    bool AddAnimatedValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    void OnControllerCompleted(const PlaybackController& controller);
    // The controller's values leave the four mixers, and its callback into the mover goes.
    void RemoveController(PlaybackController* controller);
    void RemoveAllControllers();
    // Moves the agent's node by the relative velocity over frameTime seconds, then places it by
    // the absolute values.
    void Update(float frameTime);
    // Every mover in creation order; a mover whose update ends it is passed safely.
    static void UpdateAll(float frameTime);
    static const MoverList& GetList();

    Ptr<Agent> mpAgent;
    uint32_t mMoverFlags = 0;
    AnimationMixer<Vector3, 0> mAbsolutePositionMixer;
    AnimationMixer<Quaternion, 0> mAbsoluteRotationMixer;
    // Leaves out paused controllers, so a paused walk cycle does not carry the agent along.
    AnimationMixer<Vector3, 1> mRelativePositionMixer;
    AnimationMixer<Quaternion, 0> mRelativeRotationMixer;
    ControllerSet mControllers;
    // Scripts switch the agent's root motion off and on; run-time only, never stored.
    bool mbEnabled = true;
};

template <>
struct MetaType<Mover> {
    static const char* TypeInfoName() { return "class Mover"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
