#pragma once
// Walks one agent along a path found on the walk boxes. As an animation it carries two constant
// "absoluteNode" mover values (position and orientation) that the agent's animation manager
// applies to the agent's placement under the walk's looping controller; as a periodic object it
// advances a distance along the path once a frame, rewrites those values and ends the walk on
// arrival. The speed is the forward root motion of the walk animator's walk animation, sampled on
// a private clock, times a speed scale that scripts set.
//
// One per agent at most, owned by the agent's node under the empty name. Main thread only.

#include "animation/Animation.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

class Agent;
class Path;
class PathTo;
class PlaybackController;
class WalkAnimator;
template <class T>
class SingleValue;

class PathMover : public Animation, public Periodic {
public:
    static constexpr int32_t kControllerPriority = -599;
    static constexpr float kDefaultMaxDistance = 100000.0f;
    static constexpr float kDefaultTurnRate = 12.5f;
    static constexpr float kLookAhead = 0.01f;

    PathMover();
    // A copy starts idle: no path, no controllers, values of its own, the other's settings.
    PathMover(const PathMover& other);
    PathMover& operator=(const PathMover&) = delete;
    // Ends the walk first.
    ~PathMover() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void PeriodicCall() override;

    // The agent's mover, made when missing; null without a node.
    static PathMover* GetForAgent(Agent& agent, bool create = true);

    void SetAgent(const Ptr<Agent>& agent);
    // Why the last PathToPos started no walk, for the script functions to tell the script.
    enum class NoWalk : uint8_t {
        eWalking,      // it started one
        eNoAgent,
        eNoWalkBoxes,  // neither the agent nor its scene has any
        ePathingOff,   // the path-to module's switch
        eNoRoute,      // the walk boxes hold no way there
        eNoDistance,   // the nearest place on the boxes is where the agent stands
    };
    // Starts a walk to the world position: the walk's controller, or null when none starts.
    Ptr<PlaybackController> PathToPos(const Vector3& target);
    NoWalk GetNoWalkReason() const { return mNoWalk; }
    // Takes the path (owned from then on); null ends the walk and completes its controller.
    void SetPath(Path* path);
    void SetForwardAnimation(const Ptr<Animation>& animation);
    bool IsPathing() const;
    Path* GetPath() const { return mpPath; }
    Ptr<PlaybackController> GetController() const { return mpController; }
    float GetDistanceRemaining() const;
    // Places the two values at mDistanceAlongPath, turning towards the path.
    void ApplyDistance();

    Ptr<Agent> mpAgent;
    Path* mpPath = nullptr;
    WalkAnimator* mpWalkAnimator = nullptr;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpController;
    PathTo* mpPathTo = nullptr;
    bool mbRun = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = kDefaultMaxDistance;
    Quaternion mTargetOrientation;
    SingleValue<Vector3>* mpPositionValue = nullptr;
    SingleValue<Quaternion>* mpOrientationValue = nullptr;
    Ptr<PlaybackController> mpForwardController;
    AnimationValueInterfaceBase* mpRelativeNodeValue = nullptr;

private:
    NoWalk mNoWalk = NoWalk::eWalking;
    void CreateValues();
    // Ends the forward clock and forgets the value sampled on it.
    void ReleaseForwardController();
    float FrameTime() const;
};

template <>
struct MetaType<PathMover> {
    static const char* TypeInfoName() { return "class PathMover"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
