#pragma once
// Scripted movement: an agent thrown or slid along a simple ballistic trajectory that a script
// describes (to or through a point, in a time or at a speed, under gravity or not, bouncing on the
// plane y = 0 or not, or with a free velocity and acceleration). Walk boxes and animation play no
// part. Each moving agent's node owns one State, a periodic object that evaluates the trajectory
// from the game clock and writes the node's local position; when the movement is done it calls
// the registered done callbacks with the agent's name, and the one Manager, which runs after
// every state, deletes the finished states.
//
// Positions are in the frame of the agent's node's parent. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/FunctionBase.h"
#include "foundation/LinkedList.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/MetaType.h"

#include <cstdint>

class Agent;
class Node;

namespace Physics {

enum EndMode : int32_t {
    eEndTime = 0,     // done once the duration has passed
    eEndStopped = 1,  // done in a frame that moves the agent 0.01 or less
};

constexpr float kGravity = 9.8f;
constexpr float kDefaultRestitution = 0.5f;

class State : public Periodic {
public:
    State();
    State(const State& other);
    State& operator=(const State&) = delete;
    ~State() override;

    void PeriodicCall() override;
    // mPos on the current flight segment at segment time t.
    void Evaluate(float t);
    // Finds the next crossing of y = 0; after a bounce it first starts the new segment from the
    // crossing with the vertical speed reflected.
    void PlanNextBounce(bool afterBounce);

    Ptr<Agent> mpAgent;
    Vector3 mStartPos;
    Vector3 mPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    int32_t mEndMode = eEndTime;
    float mRestitution = 0.0f;
    float mDuration = 0.0f;
    float mLastTime = 0.0f;
    float mElapsed = 0.0f;
    float mTimeToBounce = -1.0f;
    float mSegmentTime = 0.0f;
    bool mbMoveNode = false;
    bool mbBounce = false;
    bool mbDone = false;
    bool mbHasBounced = false;
    // A movement to or through a point ends exactly on it, not where rounding puts it.
    bool mbHasTarget = false;
    Vector3 mTarget;
    // Stopped while its own frame step ran (from a done callback): deleted once that step ends.
    bool mbRemovePending = false;
    // Its agent is on gPhysicsMovingAgents because of it (a copy never is).
    bool mbListed = false;
    // The agent's node, which owns the state and so outlives it.
    Node* mpNode = nullptr;
};

// Deletes the states whose movement is done; made before any state, so it runs after them all.
class Manager : public Periodic {
public:
    void PeriodicCall() override;
};

// Start-up: the manager, and the scenes' way to stop every movement. Shutdown: every movement
// stopped without callbacks, the list and the callbacks emptied, the manager gone.
void Initialize();
void Shutdown();

// A target within 0.0001 of the agent stops its movement and starts nothing. A zero time, a zero
// speed or a bounce without vertical acceleration is refused with a console line.
void MoveAgent(const Ptr<Agent>& agent, const Vector3& velocity, const Vector3& acceleration, bool moveNode,
               int32_t endMode, float duration, bool bounce, float restitution);
void MoveAgentToByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity);
void MoveAgentThroughByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity,
                            int32_t endMode, bool bounce, float restitution);
// The time is the straight distance over the speed; a target at distance 0 does nothing at all.
void MoveAgentToBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode, bool gravity);
void MoveAgentThroughBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode,
                             bool gravity, int32_t endMode, bool bounce, float restitution);
void StopMovingAgent(const Ptr<Agent>& agent, bool callDone);
void StopAllMovingAgents(bool callDone);
// The state's position; (0, 0, 0) and a warning when the agent is not moving.
Vector3 GetMovingAgentPos(const Ptr<Agent>& agent);
// Appends the callback (owned from then on); the same callback may be added twice.
void AddDoneCallback(FunctionBase* callback);
void CallDoneCallbacks(const String& agentName);

// The agent's state, or null.
State* GetState(Agent& agent);

} // namespace Physics

extern Physics::Manager* gPhysicsManager;
// The agents that have a state, in the order their movements began.
extern DCArray<Ptr<Agent>> gPhysicsMovingAgents;
extern LinkedList<FunctionBase, 0> gPhysicsDoneCallbacks;

template <>
struct MetaType<Physics::State> {
    static const char* TypeInfoName() { return "class Physics::State"; }
};
