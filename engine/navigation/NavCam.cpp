/*
 * Ties a navigation camera to an agent and keeps its settings in step with the agent's keys. The
 * camera is itself an Animation with three values, position, rotation and field of view, which
 * SetAgent applies to the agent under a controller of its own. SetAgent also registers one
 * callback per key and runs them, so the mode, target, orbit and animation settings arrive through
 * the setters. SetAnimation binds a plain animation or an agent's part of a chore and looks up its
 * tracks. The constructors enter each camera in a shared list, which ResetAll walks.
 */
#include "navigation/NavCam.h"

#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "app/window/RenderControl.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "foundation/ConsoleLine.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/SingleContributionValue.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"

#include <new>

namespace {

// Used in two places: as the name of the camera's own position and rotation values, and to find
// the matching tracks in a bound animation.
const char* const kAbsoluteNode = "absoluteNode";
const char* const kFieldOfView = "Field of View";

// These strings must match the property data and the names the script functions write; a key
// spelled differently would never reach its callback.
const char* const kMode = "NavCam - Mode";
const char* const kHomePosition = "NavCam - Home Position";
const char* const kTriggerHorizontal = "NavCam - Trigger Horizontal Percentage";
const char* const kTriggerVertical = "NavCam - Trigger Vertical Percentage";
const char* const kTargetAgent = "NavCam - Target Agent";
const char* const kTargetAgentNode = "NavCam - Target Agent Node";
const char* const kTargetOffset = "NavCam - Target Offset";
const char* const kOrbitOffset = "NavCam - Orbit Offset";
const char* const kOrbitMin = "NavCam - Orbit Min";
const char* const kOrbitMax = "NavCam - Orbit Max";
const char* const kAnimation = "NavCam - Animation";
const char* const kAnimationTime = "NavCam - Animation Time";
const char* const kDampen = "NavCam - Dampen";
const char* const kInterestingAgents = "NavCam - Interesting Agents";
const char* const kResetOnActivate = "NavCam - Reset on Activate";
const char* const kOrbitRelative = "NavCam - Orbit Relative";
const char* const kDynamicAgent = "NavCam - Dynamic Conversation Reference Agent";
const char* const kDynamicDistance = "NavCam - Dynamic Conversation Distance";
const char* const kAlwaysActive = "NavCam - Always Active";

// The lower bound is tested first, so it wins for a value below it even if the bounds are
// reversed. A NaN fails both comparisons and comes back unchanged.
float FloatClamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// The kind byte of values that the agent's mover applies to its node.
constexpr int kAgentNodeKind = AnimationValueInterfaceBase::eKindAgentNode;

NavCam::List& CameraList()
{
    // Built on first use, so a camera constructed during static initialization still finds a
    // working list.
    static NavCam::List sList;
    return sList;
}

// The module file's keys and defaults, in the order the file holds them.
void FillDefaults(PropertySet& set)
{
    NavCam::EnumMode mode;
    mode.mVal = NavCam::eLookAt;
    set.SetKeyValue(Symbol(kMode), mode);
    set.SetKeyValue(Symbol(kHomePosition), Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(Symbol(kTriggerHorizontal), 0.4f);
    set.SetKeyValue(Symbol(kTriggerVertical), 0.4f);
    set.SetKeyValue(Symbol(kTargetAgent), String());
    set.SetKeyValue(Symbol(kTargetAgentNode), String("LookHere"));
    // Comes to (0, 0, 0.5).
    set.SetKeyValue(Symbol(kTargetOffset), Vector3(0.0f, 0.0f, 1.0f) * 0.5f);
    set.SetKeyValue(Symbol(kOrbitOffset), Polar(1.0f, 0.0f, 0.0f));
    // The small positive radius keeps a clamped orbit from collapsing onto its centre, while the
    // wide angle limits leave ordinary angles alone.
    set.SetKeyValue(Symbol(kOrbitMin), Polar(0.0001f, -99999.0f, -99999.0f));
    set.SetKeyValue(Symbol(kOrbitMax), Polar(9999.0f, 99999.0f, 99999.0f));
    set.SetKeyValue(Symbol(kAnimation), AnimOrChore());
    set.SetKeyValue(Symbol(kAnimationTime), 0.0f);
    set.SetKeyValue(Symbol(kDampen), 5.0f);
    set.SetKeyValue(Symbol(kInterestingAgents), DCArray<String>());
    set.SetKeyValue(Symbol(kResetOnActivate), true);
    set.SetKeyValue(Symbol(kOrbitRelative), false);
    set.SetKeyValue(Symbol(kDynamicAgent), String("cam_nav"));
    set.SetKeyValue(Symbol(kDynamicDistance), 2.0f);
    set.SetKeyValue(Symbol(kAlwaysActive), false);
}

// The setter's parameter decides which of the two overloads applies, by value here and by const
// reference below. Both create the callback for the plain type T, which is the type of the key's
// value.
template <class T>
void AddHook(PropertySet& props, const char* key, NavCam* camera, void (NavCam::*fn)(T))
{
    props.AddKeyCallback(Symbol(key), new Method1<NavCam, T>(camera, fn));
}
template <class T>
void AddHook(PropertySet& props, const char* key, NavCam* camera, void (NavCam::*fn)(const T&))
{
    props.AddKeyCallback(Symbol(key), new Method1<NavCam, T>(camera, fn));
}

// New pairs with Delete, and the two Construct functions pair with Destroy in memory the caller
// provides. A camera built in place joins the shared list as well, so its memory must not be
// reused before DestroyNavCam has taken it off.
void* NewNavCam() { return new NavCam(); }
void DeleteNavCam(void* object) { delete static_cast<NavCam*>(object); }
void ConstructNavCam(void* memory) { new (memory) NavCam(); }
void CopyConstructNavCam(void* memory, const void* source) { new (memory) NavCam(*static_cast<const NavCam*>(source)); }
void DestroyNavCam(void* object) { static_cast<NavCam*>(object)->~NavCam(); }

void RegisterNavCamTypes()
{
    GetMetaClassDescription<NavCam::EnumMode>();
    GetMetaClassDescription<WeakPtr<Agent>>();
    GetMetaClassDescription<SingleContributionValue<float>>();
    GetMetaClassDescription<NavCam>();
}

MetaTypeRegistration sNavCamTypes(MetaTypeGroup::Further, &RegisterNavCamTypes);

} // namespace

// ---- Life ----

NavCam::NavCam()
{
    mMode.mVal = eLookAt;
    // SetAgent and SetAnimation write through the value pointers without testing them, so the
    // values have to exist from construction on.
    MakeValues();
    CameraList().PushBack(this);
}

NavCam::NavCam(const NavCam& other)
    : Animation(), ObjOwner(), ListNode<NavCam, 0>(other), mpAgent(other.mpAgent), mMode(other.mMode),
      mHomePos(other.mHomePos), mbTargetResolved(other.mbTargetResolved), mTargetAgentName(other.mTargetAgentName),
      mTargetNodeName(other.mTargetNodeName), mpTarget(other.mpTarget), mTargetOffset(other.mTargetOffset),
      mpCamera(other.mpCamera), mInterestingAgents(other.mInterestingAgents), mbAlwaysActive(other.mbAlwaysActive),
      mbResetOnActivate(other.mbResetOnActivate), mbResetPending(other.mbResetPending), mbMoving(other.mbMoving),
      mhNavCamAnim(other.mhNavCamAnim), mAnimationTime(other.mAnimationTime),
      mHorizontalTriggerPercentage(other.mHorizontalTriggerPercentage),
      mVerticalTriggerPercentage(other.mVerticalTriggerPercentage), mDampenValue(other.mDampenValue),
      mMinMoveAmount(other.mMinMoveAmount), mMinRotateAmount(other.mMinRotateAmount), mOrbitPos(other.mOrbitPos),
      mOrbitMax(other.mOrbitMax), mOrbitMin(other.mOrbitMin), mbOrbitRelative(other.mbOrbitRelative),
      mDynamicConversationAgent(other.mDynamicConversationAgent),
      mDynamicConversationDistance(other.mDynamicConversationDistance), mOrbitLimitFlags(other.mOrbitLimitFlags),
      mPendingOrbitOffset(other.mPendingOrbitOffset)
{
    mName = other.mName;
    mLength = other.mLength;
    // Values, controller and chore instance each have one owner: the copy makes its own values
    // and binds no animation of its own until it is given one.
    MakeValues();
    // Has to follow MakeValues, which creates fresh values and sets the field-of-view contribution
    // to 0.
    mpPositionValue->mValue = other.mpPositionValue->mValue;
    mpRotationValue->mValue = other.mpRotationValue->mValue;
    mpFovValue->mValue = other.mpFovValue->mValue;
    mpFovValue->mContribution = other.mpFovValue->mContribution;
    CameraList().PushBack(this);
}

NavCam::~NavCam()
{
    mpTarget.Reset();
    // Releases the binding while the controller still exists, since a chore instance was created
    // with that controller. SetAgent(nullptr) then ends the controller and removes the key
    // callbacks.
    SetAnimation(AnimOrChore());
    SetAgent(nullptr);
    List& list = CameraList();
    // ResetListForTests may already have taken this camera off the list.
    if (list.Contains(this))
        list.Remove(this);
}

void NavCam::MakeValues()
{
    mpPositionValue = new SingleValue<Vector3>();
    mpRotationValue = new SingleValue<Quaternion>();
    mpFovValue = new SingleContributionValue<float>();
    // Position and rotation share one name and are told apart by their value type, just as
    // SetAnimation looks up the tracks by name and type.
    mpPositionValue->mName = Symbol(kAbsoluteNode);
    mpPositionValue->SetKind(kAgentNodeKind);
    mpRotationValue->mName = Symbol(kAbsoluteNode);
    mpRotationValue->SetKind(kAgentNodeKind);
    mpFovValue->mName = Symbol(kFieldOfView);
    mpFovValue->mFlags |= AnimationValueInterfaceBase::eValueProperty;
    // At zero the camera's field of view is left alone; SetAnimation raises this to 1 once an
    // animation brings a track for it.
    mpFovValue->mContribution = 0.0f;
    AddAnimatedValue(mpPositionValue);
    AddAnimatedValue(mpRotationValue);
    AddAnimatedValue(mpFovValue);
}

// The leading :: is required, because inside the class this method's name hides the global
// function template.
MetaClassDescription* NavCam::GetMetaClassDescription() const { return ::GetMetaClassDescription<NavCam>(); }

const NavCam::List& NavCam::GetList() { return CameraList(); }

// Empties the list without destroying the cameras; their owners still have to do that.
void NavCam::ResetListForTests()
{
    List& list = CameraList();
    while (NavCam* camera = list.GetHead())
        list.Remove(camera);
}

// Uses the averaged frame time instead of the last one, so a single long frame has less effect on
// the easing.
float NavCam::GetEasingFrameTime() { return GameClock::AverageFrameTime(); }

// ---- Attachment ----

void NavCam::SetAgent(Ptr<Agent> agent)
{
    // Forgets that limits were received, so the new agent's orbit offset waits until both of its
    // own limits have arrived.
    mOrbitLimitFlags = 0;
    // The local pointer keeps the controller alive while the member is already null, so an end
    // callback that reaches this camera does not find the dying controller in it.
    if (Ptr<PlaybackController> controller = mpController) {
        mpController = nullptr;
        controller->CallEndCallbacks();
        controller->Complete();
    }
    if (mpAgent) {
        // Must happen while mpAgent still names the old agent, or its properties would go on
        // calling this camera.
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = agent;
    mpCamera = nullptr;
    // Without a node the camera only remembers the agent: it has no controller, listens to no keys
    // and is not applied.
    if (!mpAgent || !mpAgent->mpNode)
        return;
    Node& node = *mpAgent->mpNode;
    mpCamera = node.GetObject<Camera>(Symbol(), false);

    // Created before the callbacks run, because SetAnimation needs it for the length and for a
    // chore instance, and SetAnimationTime sets its time.
    mpController = new PlaybackController();
    if (mpController) {
        String name = mpAgent->mName;
        name.Append(" - Internal NavCam conroller");
        mpController->SetName(Symbol(name));
        mpController->SetPriority(-1000);
        // A provisional length; SetAnimation replaces it with that of the bound animation.
        mpController->SetLength(1.0f);
        mpController->mFlags.Set(PlaybackController::eLooping);
        mpController->Stop();
    }

    const Transform& world = node.GetWorldTransform();
    // Starts from where the node stands now, so that applying the camera below does not throw the
    // agent to the default position of a new value.
    mpPositionValue->mValue = world.mTrans;
    mpRotationValue->mValue = world.mRot;
    if (mpFovTrack != nullptr && mpCamera != nullptr)
        mpFovValue->mValue = mpCamera->GetHFOV();

    if (PropertySet* props = mpAgent->GetRuntimeProps()) {
        // The order of these hooks is the order of the first calls. The animation precedes its
        // time, so the time is set on a controller that already has the right length. The orbit
        // offset precedes its limits and is therefore held back on this first pass.
        AddHook<EnumMode>(*props, kMode, this, &NavCam::SetMode);
        AddHook<Vector3>(*props, kHomePosition, this, &NavCam::SetHomePosition);
        AddHook<float>(*props, kTriggerHorizontal, this, &NavCam::SetHorizontalTrigger);
        AddHook<float>(*props, kTriggerVertical, this, &NavCam::SetVerticalTrigger);
        AddHook<String>(*props, kTargetAgent, this, &NavCam::SetTargetAgent);
        AddHook<String>(*props, kTargetAgentNode, this, &NavCam::SetTargetAgentNode);
        AddHook<Vector3>(*props, kTargetOffset, this, &NavCam::SetTargetOffset);
        AddHook<AnimOrChore>(*props, kAnimation, this, &NavCam::SetAnimationKey);
        AddHook<float>(*props, kAnimationTime, this, &NavCam::SetAnimationTime);
        AddHook<float>(*props, kDampen, this, &NavCam::SetDampen);
        AddHook<DCArray<String>>(*props, kInterestingAgents, this, &NavCam::SetInterestingAgents);
        AddHook<bool>(*props, kResetOnActivate, this, &NavCam::SetResetOnActivate);
        AddHook<bool>(*props, kOrbitRelative, this, &NavCam::SetOrbitRelative);
        AddHook<String>(*props, kDynamicAgent, this, &NavCam::SetDynamicConversationAgent);
        AddHook<float>(*props, kDynamicDistance, this, &NavCam::SetDynamicConversationDistance);
        AddHook<bool>(*props, kAlwaysActive, this, &NavCam::SetAlwaysActive);
        AddHook<Polar>(*props, kOrbitOffset, this, &NavCam::SetOrbitOffset);
        AddHook<Polar>(*props, kOrbitMin, this, &NavCam::SetOrbitMin);
        AddHook<Polar>(*props, kOrbitMax, this, &NavCam::SetOrbitMax);
        props->CallCallbacksOfOwner(this);
    }

    // Done last, when values and settings are ready. The mover flag covers position and rotation,
    // the properties flag covers the field of view. This also happens for an agent without
    // properties.
    if (AnimationManager* manager = AnimationManager::GetForAgent(mpAgent.Get(), true))
        manager->ApplyAnimation(mpController, Ptr<Animation>(this),
                                AnimationManager::eApplyMover | AnimationManager::eApplyProperties);
}

void NavCam::SetupAgentModule(Agent& agent, const Handle<PropertySet>& module)
{
    SetupAgent(Ptr<Agent>(&agent), module);
}

void NavCam::SetupAgent(Ptr<Agent> agent, const Handle<PropertySet>& module)
{
    if (!agent || !agent->mpNode)
        return;
    PropertySet* props = agent->GetRuntimeProps();
    // Both parents are required: the navigation module and the camera module. An agent with only
    // one of them gets no navigation camera.
    if (props == nullptr || !props->HasParent(module, true) ||
        !props->HasParent(AgentModules::GetModuleProps(AgentModules::eCamera), true))
        return;
    Node& node = *agent->mpNode;
    // Creates the mover if the node has none, since the position and rotation values reach the
    // node through it.
    node.GetObject<Mover>(Symbol(), true);
    AnimationManager::GetForAgent(agent.Get(), true);
    auto* camera = new NavCam();
    if (camera == nullptr)
        return;
    // The camera is on its node before SetAgent runs the key callbacks, so a search of the node
    // already finds it during those calls.
    node.AddObjData<NavCam>(camera, Symbol());
    camera->SetAgent(agent);
}

void NavCam::ReleaseAnimation()
{
    // The three tracks were looked up in this animation and mean nothing without it, so they are
    // cleared along with it. The chore instance, if one was made, is then taken off this camera.
    // The handles in mhNavCamAnim are left to SetAnimation.
    mpAnimation = nullptr;
    mbAnimationThroughChore = false;
    mpPositionTrack = mpRotationTrack = mpFovTrack = nullptr;
    RemoveObjData(Symbol(), ::GetMetaClassDescription<ChoreAgentInst>());
}

void NavCam::SetAnimation(const AnimOrChore& animation)
{
    // The value may be our own binding; work from a copy.
    const AnimOrChore incoming(animation);
    ReleaseAnimation();
    mhNavCamAnim.Clear();
    mhNavCamAnim.mhAnim = incoming.mhAnim;
    mhNavCamAnim.mhChore = incoming.mhChore;
    // An empty value just unbinds, and mbMoving keeps its earlier state.
    if (incoming.IsEmpty())
        return;
    // Our own lock, whatever the source held: the flag says what this binding must give back.
    mhNavCamAnim.Lock();
    // The animation handle is tried first, and the chore counts only if that yields nothing. An
    // animation is used directly, whereas a chore needs an instance made for this agent.
    if (Animation* loaded = mhNavCamAnim.mhAnim.GetObject()) {
        mpAnimation = loaded;
    } else if (Chore* chore = mhNavCamAnim.mhChore.GetObject()) {
        // The chore must contain an agent of the same name. If it does not, or if there is no
        // controller yet, nothing is bound although the handle is kept.
        const int index = mpAgent ? chore->FindAgent(mpAgent->mName) : -1;
        if (index >= 0 && mpController) {
            ChoreAgentInst* inst = chore->CreateChoreAgentInst(chore->GetAgent(index), mpAgent.Get(), mpController.Get());
            // The instance is stored on the camera under the empty name, where ReleaseAnimation
            // looks for it. It is used only if that storing worked.
            if (inst != nullptr && AddObjData<ChoreAgentInst>(inst, Symbol()) != nullptr) {
                mpAnimation = inst;
                mbAnimationThroughChore = true;
            }
        }
    }
    if (mpAnimation) {
        if (mpController)
            mpController->SetLength(mpAnimation->mLength);
        mpPositionTrack = mpAnimation->FindAnimatedValue(Symbol(kAbsoluteNode), ::GetMetaClassDescription<Vector3>(), 0).Get();
        mpRotationTrack =
            mpAnimation->FindAnimatedValue(Symbol(kAbsoluteNode), ::GetMetaClassDescription<Quaternion>(), 0).Get();
        mpFovTrack = mpAnimation->FindAnimatedValue(Symbol(kFieldOfView), ::GetMetaClassDescription<float>(), 0).Get();
        // Only reported: the animation stays bound, so either track pointer may be null and has to
        // be tested before use.
        if (mpPositionTrack == nullptr || mpRotationTrack == nullptr)
            ConsoleLine(0, nullptr) << "NavCam::SetAnimation" << ":\"" << mhNavCamAnim.GetName()
                                    << "\" does not have absoulte position and rotations data!\n";
        if (mpFovTrack != nullptr) {
            // Begins with the camera's present angle, so that raising the contribution does not
            // bring in a stale value.
            if (mpCamera != nullptr)
                mpFovValue->mValue = mpCamera->GetHFOV();
            mpFovValue->mContribution = 1.0f;
        } else {
            mpFovValue->mContribution = 0.0f;
        }
    }
    // Set even when nothing could be bound, so CameraGetSettled reports false after any value that
    // was not empty.
    mbMoving = true;
}

// ---- Key callbacks ----

void NavCam::SetMode(EnumMode mode) { mMode = mode; }
void NavCam::SetHomePosition(const Vector3& position) { mHomePos = position; }
void NavCam::SetHorizontalTrigger(float percentage) { mHorizontalTriggerPercentage = percentage; }
void NavCam::SetVerticalTrigger(float percentage) { mVerticalTriggerPercentage = percentage; }

void NavCam::SetTargetAgent(const String& name)
{
    mTargetAgentName = name;
    // Requests a new lookup by name. mpTarget is not changed here, and setting the same name again
    // also asks for a lookup.
    mbTargetResolved = false;
}

void NavCam::SetTargetAgentNode(const String& name)
{
    mTargetNodeName = name;
    mbTargetResolved = false;
}

void NavCam::SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }

// Each component is limited separately. With the default limits, an offset of (12000, 0, 0)
// becomes (9999, 0, 0) and (0, 0, 0) becomes (0.0001, 0, 0).
Polar NavCam::ClampOrbit(const Polar& offset) const
{
    return Polar(FloatClamp(offset.mR, mOrbitMin.mR, mOrbitMax.mR),
                 FloatClamp(offset.mTheta, mOrbitMin.mTheta, mOrbitMax.mTheta),
                 FloatClamp(offset.mPhi, mOrbitMin.mPhi, mOrbitMax.mPhi));
}

void NavCam::SetOrbitOffset(const Polar& offset)
{
    // An offset can be clamped only when both limits are known. Until then it is kept in
    // mPendingOrbitOffset and mOrbitPos stays as it was; once both flags are set, each new offset
    // is clamped and used straight away.
    if ((mOrbitLimitFlags & (eOrbitMinSet | eOrbitMaxSet)) == (eOrbitMinSet | eOrbitMaxSet)) {
        mOrbitPos = ClampOrbit(offset);
        mOrbitLimitFlags |= eOrbitClamped;
    } else {
        mPendingOrbitOffset = offset;
    }
}

void NavCam::SetOrbitMin(const Polar& limit)
{
    // Records the limit and the fact that it arrived. The current mOrbitPos is not clamped again
    // here, and the same holds for the maximum.
    mOrbitMin = limit;
    mOrbitLimitFlags |= eOrbitMinSet;
}

void NavCam::SetOrbitMax(const Polar& limit)
{
    mOrbitMax = limit;
    mOrbitLimitFlags |= eOrbitMaxSet;
}

void NavCam::SetAnimationTime(float seconds)
{
    mAnimationTime = seconds;
    // Without a controller the time is only remembered in mAnimationTime.
    if (mpController)
        mpController->SetTime(seconds);
}

void NavCam::SetDampen(float dampen) { mDampenValue = dampen; }

void NavCam::SetInterestingAgents(const DCArray<String>& names) { mInterestingAgents = names; }

void NavCam::SetResetOnActivate(bool reset)
{
    mbResetOnActivate = reset;
    // True also asks for a reset now, not just at the next activation, and false cancels one that
    // is still pending, including one asked for by ResetAll.
    mbResetPending = reset;
}

void NavCam::SetOrbitRelative(bool relative) { mbOrbitRelative = relative; }
void NavCam::SetDynamicConversationAgent(const String& name) { mDynamicConversationAgent = name; }
void NavCam::SetDynamicConversationDistance(float distance) { mDynamicConversationDistance = distance; }
void NavCam::SetAlwaysActive(bool active) { mbAlwaysActive = active; }

// ---- All cameras ----

void NavCam::ResetAll()
{
    // Only marks the cameras, whether or not they have an agent; no camera is moved in this loop.
    for (NavCam* camera = CameraList().GetHead(); camera != nullptr; camera = List::Next(camera))
        camera->mbResetPending = true;
    RequestFrameSkip(1);
}

bool NavCam::WriteModuleProps() { return AgentModules::WriteModuleFile("module_nav_cam.prop", &FillDefaults); }

// ---- Type descriptions ----

const MetaClassOperations* MetaType<NavCam>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewNavCam, &DeleteNavCam, &ConstructNavCam,
                                                     &CopyConstructNavCam, &DestroyNavCam, nullptr};
    return &sOperations;
}

void MetaType<NavCam>::InitMetaDescription(MetaClassDescription& d)
{
    using C = NavCam;
    // The size has to equal the number of member calls below, 17, because the index is not checked
    // against the array.
    static MetaMemberDescription sMembers[17];
    int i = 0;
    auto member = [&](const char* name, size_t offset, MetaClassDescriptionGetter getter) {
        Meta::InitMember(sMembers[i++], name, offset, 0, getter);
    };
    member("mpAgent", Meta::OffsetInStorage(&C::mpAgent), &GetMetaClassDescription<Ptr<PtrBase>>);
    member("mMode", Meta::OffsetInStorage(&C::mMode), &GetMetaClassDescription<NavCam::EnumMode>);
    member("mHomePos", Meta::OffsetInStorage(&C::mHomePos), &GetMetaClassDescription<Vector3>);
    member("mpTarget", Meta::OffsetInStorage(&C::mpTarget), &GetMetaClassDescription<WeakPtr<Agent>>);
    member("mTargetOffset", Meta::OffsetInStorage(&C::mTargetOffset), &GetMetaClassDescription<Vector3>);
    member("mbMoving", Meta::OffsetInStorage(&C::mbMoving), &GetMetaClassDescription<bool>);
    member("mhNavCamAnim", Meta::OffsetInStorage(&C::mhNavCamAnim), &GetMetaClassDescription<AnimOrChore>);
    member("mAnimationTime", Meta::OffsetInStorage(&C::mAnimationTime), &GetMetaClassDescription<float>);
    member("mHorizontalTriggerPercentage", Meta::OffsetInStorage(&C::mHorizontalTriggerPercentage),
           &GetMetaClassDescription<float>);
    member("mVerticalTriggerPercentage", Meta::OffsetInStorage(&C::mVerticalTriggerPercentage),
           &GetMetaClassDescription<float>);
    member("mDampenValue", Meta::OffsetInStorage(&C::mDampenValue), &GetMetaClassDescription<float>);
    member("mOrbitPos", Meta::OffsetInStorage(&C::mOrbitPos), &GetMetaClassDescription<Polar>);
    member("mOrbitMax", Meta::OffsetInStorage(&C::mOrbitMax), &GetMetaClassDescription<Polar>);
    member("mOrbitMin", Meta::OffsetInStorage(&C::mOrbitMin), &GetMetaClassDescription<Polar>);
    member("mMinMoveAmount", Meta::OffsetInStorage(&C::mMinMoveAmount), &GetMetaClassDescription<float>);
    member("mMinRotateAmount", Meta::OffsetInStorage(&C::mMinRotateAmount), &GetMetaClassDescription<float>);
    member("mbOrbitRelative", Meta::OffsetInStorage(&C::mbOrbitRelative), &GetMetaClassDescription<bool>);
    Meta::LinkMembers(d, sMembers);
}
