#include "navigation/Physics.h"

#include "foundation/ConsoleLine.h"
#include "foundation/GameClock.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>

Physics::Manager* gPhysicsManager = nullptr;
DCArray<Ptr<Agent>> gPhysicsMovingAgents;
LinkedList<FunctionBase, 0> gPhysicsDoneCallbacks;

namespace {

using namespace Physics;

// The state whose frame step is running; its destructor clears it, so the step learns when a
// done callback has deleted it.
State* sUpdating = nullptr;
// Some state finished since the manager last looked: only then does it walk the list.
bool sbAnyDone = false;

void RegisterPhysicsTypes()
{
    GetMetaClassDescription<State>();
}

MetaTypeRegistration sPhysicsTypes(MetaTypeGroup::Further, &RegisterPhysicsTypes);

int FindMovingAgent(const Agent* agent)
{
    for (int i = 0; i < gPhysicsMovingAgents.GetSize(); ++i) {
        if (gPhysicsMovingAgents[i].Get() == agent)
            return i;
    }
    return -1;
}

// Deletes the agent's state, unless its own frame step is running: then it goes once that ends.
void RemoveState(Agent& agent)
{
    State* state = GetState(agent);
    if (state == nullptr)
        return;
    if (state == sUpdating) {
        state->mbRemovePending = true;
        return;
    }
    agent.mpNode->RemoveObjData(Symbol(), GetMetaClassDescription<State>());
}

// The agent's state for a new movement, on the moving list; a state that is only waiting to be
// deleted is taken up again.
State* StartState(const Ptr<Agent>& agent)
{
    if (!agent->mpNode)
        return nullptr;
    State* state = agent->mpNode->GetObject<State>(Symbol(), true);
    if (state == nullptr)
        return nullptr;
    state->mbRemovePending = false;
    state->mpAgent = agent;
    state->mpNode = agent->mpNode.Get();
    if (FindMovingAgent(agent.Get()) < 0)
        gPhysicsMovingAgents.AppendElement(agent);
    state->mbListed = true;
    return state;
}

void Refuse(const Agent& agent, const char* why)
{
    ConsoleLine(0, nullptr) << "Physics: no movement for agent " << agent.mName << ": " << why << "\n";
}

bool Usable(float value) { return value != 0.0f && std::isfinite(value); }

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vector3 LocalPosition(const Agent& agent) { return agent.mpNode->mLocalTransform.mTrans; }

void StartTowards(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity,
                  bool through, int32_t endMode, bool bounce, float restitution)
{
    if (!agent || !agent->mpNode)
        return;
    // The velocity divides by the time, and without a vertical acceleration the next crossing of
    // the ground would divide by zero.
    if (!Usable(time)) {
        Refuse(*agent, "its time is 0");
        return;
    }
    if (through && bounce && !gravity) {
        Refuse(*agent, "a bounce needs gravity");
        return;
    }
    const Vector3 start = LocalPosition(*agent);
    const bool atTarget = DistanceSquared(start, target) < 1e-8f;
    StopMovingAgent(agent, false);
    if (atTarget)
        return;
    State* state = StartState(agent);
    if (state == nullptr)
        return;
    state->mpAgent = agent;
    state->mStartPos = state->mPos = start;
    state->mbMoveNode = moveNode;
    state->mDuration = time;
    state->mLastTime = GameClock::TotalTime();
    state->mElapsed = 0.0f;
    state->mSegmentTime = 0.0f;
    state->mbDone = false;
    state->mbHasBounced = false;
    state->mbHasTarget = true;
    state->mTarget = target;
    state->mAcceleration = gravity ? Vector3(0.0f, -kGravity, 0.0f) : Vector3(0.0f, 0.0f, 0.0f);
    state->mVelocity = (target - start) / time;
    // Thrown upwards by 4.9 T more, the parabola passes through the target at time T.
    if (gravity)
        state->mVelocity.y = (target.y - start.y) / time + 0.5f * kGravity * time;
    if (through) {
        state->mEndMode = endMode;
        state->mbBounce = bounce;
        state->mRestitution = restitution;
    } else {
        state->mEndMode = eEndTime;
        state->mbBounce = false;
        state->mRestitution = 0.0f;
    }
    state->PlanNextBounce(false);
}

// The time of a speed form; false when nothing is to move (a target at distance 0 does nothing at
// all; a speed of 0 is refused).
bool TimeFromSpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, float& time)
{
    if (!agent || !agent->mpNode)
        return false;
    const float distance = Distance(LocalPosition(*agent), target);
    if (distance == 0.0f)
        return false;
    if (!Usable(speed)) {
        Refuse(*agent, "its speed is 0");
        return false;
    }
    time = distance / speed;
    return true;
}

} // namespace

namespace Physics {

// ---- The state ----

State::State() = default;

State::State(const State& other)
    : Periodic(other), mpAgent(other.mpAgent), mStartPos(other.mStartPos), mPos(other.mPos),
      mVelocity(other.mVelocity), mAcceleration(other.mAcceleration), mEndMode(other.mEndMode),
      mRestitution(other.mRestitution), mDuration(other.mDuration), mLastTime(other.mLastTime),
      mElapsed(other.mElapsed), mTimeToBounce(other.mTimeToBounce), mSegmentTime(other.mSegmentTime),
      mbMoveNode(other.mbMoveNode), mbBounce(other.mbBounce), mbDone(other.mbDone), mbHasBounced(other.mbHasBounced),
      mbHasTarget(other.mbHasTarget), mTarget(other.mTarget)
{
}

State::~State()
{
    if (sUpdating == this)
        sUpdating = nullptr;
    // A state deleted with its agent's node takes the agent off the list, which would otherwise
    // point at an agent that is gone.
    if (mbListed) {
        const int index = FindMovingAgent(mpAgent.Get());
        if (index >= 0)
            gPhysicsMovingAgents.RemoveElement(index);
    }
}

void State::Evaluate(float t)
{
    mPos = mStartPos + mVelocity * t + mAcceleration * (0.5f * t * t);
}

void State::PlanNextBounce(bool afterBounce)
{
    if (!mbBounce) {
        mTimeToBounce = -1.0f;
        mSegmentTime = 0.0f;
        return;
    }
    if (afterBounce) {
        const float crossing = mSegmentTime + mTimeToBounce;
        Evaluate(crossing);
        mStartPos = mPos;
        mVelocity += mAcceleration * crossing;
        mVelocity.y = -mRestitution * mVelocity.y;
        mbHasBounced = true;
    }
    const float c = 0.5f * mAcceleration.y;
    const float d = mVelocity.y * mVelocity.y - 4.0f * c * mStartPos.y;
    float s = -1.0f;
    if (c != 0.0f && d >= 0.0f) {
        const float root = std::sqrt(d);
        const float r1 = (root - mVelocity.y) / (2.0f * c);
        const float r2 = (-mVelocity.y - root) / (2.0f * c);
        for (float r : {r1, r2}) {
            if (r > 1e-6f && (s < 0.0f || r < s))
                s = r;
        }
    }
    if (s < 0.0f) {
        mbBounce = false;
        return;
    }
    if (afterBounce) {
        mSegmentTime = -mTimeToBounce;
        mTimeToBounce += s;
    } else {
        mSegmentTime = 0.0f;
        mTimeToBounce = s;
    }
    // The remaining hops are small: they keep their height.
    if (s < 0.1f)
        mRestitution = 1.0f;
}

void State::PeriodicCall()
{
    Agent* agent = mpAgent.Get();
    if (agent == nullptr || mbDone || mbRemovePending)
        return;
    const Vector3 previous = mPos;
    const float now = GameClock::TotalTime();
    const float timeScale = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    const float step = (now - mLastTime) * timeScale;
    mElapsed += step;
    mSegmentTime += step;
    mTimeToBounce -= step;
    // The end of a timed movement is evaluated at the duration itself, not at the frame's overshoot.
    const bool ending = mEndMode == eEndTime && mDuration <= mElapsed;
    if (ending) {
        const float overshoot = mElapsed - mDuration;
        mbDone = true;
        mElapsed = mDuration;
        mSegmentTime -= overshoot;
        mTimeToBounce += overshoot;
    }
    if (mbBounce && mTimeToBounce <= 0.0f)
        PlanNextBounce(true);
    // One that has bounced ends where its current segment is at that time; one that has not is
    // exactly on its target, for a movement to or through one.
    if (ending && !mbHasBounced)
        mSegmentTime = mDuration;
    Evaluate(mSegmentTime);
    if (ending && !mbHasBounced && mbHasTarget)
        mPos = mTarget;
    if (mbMoveNode && mpNode != nullptr) {
        mpNode->mLocalTransform.mTrans = mPos;
        if (mpNode->mFlags & Node::kGlobalTransformValid)
            mpNode->InvalidateWorldTransform();
    }
    // A frame that ran no time (a frozen scene) says nothing about the movement having stopped.
    if (mEndMode == eEndStopped && step > 0.0f && DistanceSquared(previous, mPos) <= 0.01f * 0.01f)
        mbDone = true;
    mLastTime = now;
    if (!mbDone)
        return;
    sbAnyDone = true;

    // The callbacks may start, stop or delete this very state.
    const String name = agent->mName;
    sUpdating = this;
    CallDoneCallbacks(name);
    if (sUpdating != this)
        return;
    sUpdating = nullptr;
    if (mbRemovePending) {
        Ptr<Agent> owner = mpAgent;
        if (owner && owner->mpNode)
            owner->mpNode->RemoveObjData(Symbol(), GetMetaClassDescription<State>());
    }
}

// ---- The manager ----

void Manager::PeriodicCall()
{
    if (!sbAnyDone)
        return;
    sbAnyDone = false;
    for (int i = gPhysicsMovingAgents.GetSize() - 1; i >= 0; --i) {
        if (i >= gPhysicsMovingAgents.GetSize())
            continue;
        Ptr<Agent> agent = gPhysicsMovingAgents[i];
        State* state = agent ? GetState(*agent) : nullptr;
        if (state == nullptr || !state->mbDone)
            continue;
        gPhysicsMovingAgents.RemoveElement(i);
        agent->mpNode->RemoveObjData(Symbol(), GetMetaClassDescription<State>());
    }
}

// ---- Start-up and shutdown ----

void Initialize()
{
    if (gPhysicsManager == nullptr)
        gPhysicsManager = new Manager();
}

void Shutdown()
{
    StopAllMovingAgents(false);
    gPhysicsMovingAgents = DCArray<Ptr<Agent>>();
    // A restart's script state must never be called with an earlier state's callbacks.
    while (FunctionBase* callback = gPhysicsDoneCallbacks.GetHead()) {
        gPhysicsDoneCallbacks.Remove(callback);
        delete callback;
    }
    delete gPhysicsManager;
    gPhysicsManager = nullptr;
}

State* GetState(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<State>(Symbol(), false) : nullptr;
}

// ---- Starting ----

void MoveAgent(const Ptr<Agent>& agent, const Vector3& velocity, const Vector3& acceleration, bool moveNode,
               int32_t endMode, float duration, bool bounce, float restitution)
{
    if (!agent || !agent->mpNode)
        return;
    // One step with an infinite or NaN value puts the agent at no position at all.
    if (!IsFinite(velocity) || !IsFinite(acceleration)) {
        Refuse(*agent, "its velocity or acceleration is not finite");
        return;
    }
    if (endMode == eEndTime && !(duration >= 0.0f && std::isfinite(duration))) {
        Refuse(*agent, "its time is negative or not finite");
        return;
    }
    if (bounce && !std::isfinite(restitution)) {
        Refuse(*agent, "its restitution is not finite");
        return;
    }
    if (bounce && acceleration.y == 0.0f) {
        Refuse(*agent, "a bounce needs a vertical acceleration");
        return;
    }
    StopMovingAgent(agent, false);
    State* state = StartState(agent);
    if (state == nullptr)
        return;
    state->mpAgent = agent;
    state->mStartPos = state->mPos = LocalPosition(*agent);
    state->mVelocity = velocity;
    state->mAcceleration = acceleration;
    state->mEndMode = endMode;
    state->mDuration = endMode == eEndTime ? duration : 0.0f;
    state->mbMoveNode = moveNode;
    state->mLastTime = GameClock::TotalTime();
    state->mElapsed = 0.0f;
    state->mSegmentTime = 0.0f;
    state->mbDone = false;
    state->mbHasBounced = false;
    state->mbHasTarget = false;
    state->mbBounce = bounce;
    state->mRestitution = restitution;
    state->PlanNextBounce(false);
}

void MoveAgentToByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity)
{
    StartTowards(agent, target, time, moveNode, gravity, false, eEndTime, false, 0.0f);
}

void MoveAgentThroughByTime(const Ptr<Agent>& agent, const Vector3& target, float time, bool moveNode, bool gravity,
                            int32_t endMode, bool bounce, float restitution)
{
    StartTowards(agent, target, time, moveNode, gravity, true, endMode, bounce, restitution);
}

void MoveAgentToBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode, bool gravity)
{
    float time = 0.0f;
    if (TimeFromSpeed(agent, target, speed, time))
        MoveAgentToByTime(agent, target, time, moveNode, gravity);
}

void MoveAgentThroughBySpeed(const Ptr<Agent>& agent, const Vector3& target, float speed, bool moveNode,
                             bool gravity, int32_t endMode, bool bounce, float restitution)
{
    float time = 0.0f;
    if (TimeFromSpeed(agent, target, speed, time))
        MoveAgentThroughByTime(agent, target, time, moveNode, gravity, endMode, bounce, restitution);
}

// ---- Stopping and asking ----

void StopMovingAgent(const Ptr<Agent>& agent, bool callDone)
{
    if (!agent)
        return;
    const int index = FindMovingAgent(agent.Get());
    if (index < 0)
        return;
    if (callDone && GetState(*agent) != nullptr)
        CallDoneCallbacks(agent->mName);
    // The callbacks may have stopped it already.
    const int again = FindMovingAgent(agent.Get());
    if (again >= 0)
        gPhysicsMovingAgents.RemoveElement(again);
    RemoveState(*agent);
}

void StopAllMovingAgents(bool callDone)
{
    // Only the movements under way now: one that a done callback starts goes on.
    const DCArray<Ptr<Agent>> moving = gPhysicsMovingAgents;
    for (int i = moving.GetSize() - 1; i >= 0; --i) {
        const Ptr<Agent>& agent = moving[i];
        if (FindMovingAgent(agent.Get()) < 0)
            continue;
        if (agent && callDone && GetState(*agent) != nullptr)
            CallDoneCallbacks(agent->mName);
        const int index = FindMovingAgent(agent.Get());
        if (index < 0)
            continue;
        gPhysicsMovingAgents.RemoveElement(index);
        if (agent)
            RemoveState(*agent);
    }
}

Vector3 GetMovingAgentPos(const Ptr<Agent>& agent)
{
    if (!agent)
        return Vector3(0.0f, 0.0f, 0.0f);
    if (State* state = GetState(*agent))
        return state->mPos;
    ConsoleLine(0, nullptr) << "Warning, unable to locate physics positions for agent: " << agent->mName << "\n";
    return Vector3(0.0f, 0.0f, 0.0f);
}

void AddDoneCallback(FunctionBase* callback)
{
    if (callback != nullptr)
        gPhysicsDoneCallbacks.PushBack(callback);
}

void CallDoneCallbacks(const String& agentName)
{
    String name = agentName;
    for (FunctionBase* callback = gPhysicsDoneCallbacks.GetHead(); callback != nullptr;) {
        FunctionBase* next = gPhysicsDoneCallbacks.Next(callback);
        callback->Call(&name, GetMetaClassDescription<String>());
        callback = next;
    }
}

} // namespace Physics
