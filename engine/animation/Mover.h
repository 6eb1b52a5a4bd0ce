#pragma once
// The agent's root motion: the animated values of its own node ("absoluteNode" and
// "relativeNode"), mixed per kind, and the controllers that feed them. The agent's node owns it
// under the empty name. Moving the agent by the mixed values is the chore player's.
//
// Main thread only.

#include "animation/AnimationMixer.h"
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

class Mover {
public:
    using ControllerSet = Set<Ptr<PlaybackController>, std::less<Ptr<PlaybackController>>>;

    Mover() = default;
    // A copy serves the same agent but feeds on nothing: entries and callbacks have one owner.
    Mover(const Mover& other) : mpAgent(other.mpAgent), mbEnabled(other.mbEnabled) {}
    Mover& operator=(const Mover&) = delete;
    ~Mover();

    void SetAgent(Agent* agent);
    // Registers the controller once, with a completion callback of the mover's own; answers 1.
    int AddController(PlaybackController* controller, Animation* animation);
    // Takes a Vector3 or Quaternion value named "absoluteNode" or "relativeNode"; false otherwise.
    bool AddAnimatedValue(PlaybackController* controller, AnimationValueInterfaceBase* value);
    void OnControllerCompleted(const PlaybackController& controller);

    Ptr<Agent> mpAgent;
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
