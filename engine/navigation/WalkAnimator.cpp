/*
 * Plays an agent's idle, face, eye, talking and forward animations, each on a looping controller
 * of its own, and paces the forward one by how far the agent's node really moved. SetAgent
 * registers a callback for the property keys and fires them at once, so property values start,
 * swap and end the controllers from then on. UpdateAll steps the animators on the shared list once
 * per call; each Update measures movement against the position the previous one stored, so that
 * position has to be seeded before the first step. The agent is never moved from here, since the
 * forward animation is bound with its mover flag masked off.
 */
#include "navigation/WalkAnimator.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "app/GameEngineState.h"
#include "app/preferences/PreferenceSet.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "foundation/Map.h"
#include "foundation/Method1.h"
#include "foundation/Random.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

#include <cmath>
#include <new>

namespace {

namespace Keys {
// Describe writes the defaults under these names and RegisterCallbacks listens under the same
// ones. A renamed string stays consistent in this code, but property sets saved with the old name
// would no longer reach the setters.
const char* const kForward = "Walk Animation - Forward";
const char* const kIdleScaleRange = "Idle Scale Range";
const char* const kIdleForceStart = "Idle Force Start";
const char* const kEyeLookAtProperties = "Eye Look-At Properties";
const char* const kShadowProperties = "Shadow Properties";
const char* const kAnimationSet = "Walk Animation - Animation Set";
const char* const kIdle = "Walk Animation - Idle";
const char* const kIdleFace = "Walk Animation - Idle Face";
const char* const kEyes = "Walk Animation - Eyes";
const char* const kTalkingIdle = "Talking Idle";
const char* const kTalking = "Talking";
const char* const kBlendAnimations = "Walk Animation - Blend Animations";
const char* const kFadeInTime = "Walk Animation - Fade In Time";
const char* const kFadeOutTime = "Walk Animation - Fade Out Time";
const char* const kWalkBoxes = "Walk Animator - Walk Boxes";
const char* const kLookAtTargetNodeName = "Look-at Target Node Name";
const char* const kLookAtTargetNodePosition = "Look-at Target Node Position";
const char* const kLookAtTargetNodeOffset = "Look-at Target Node Offset";
const char* const kTurnDampen = "Turn Dampen";
const char* const kEyeLookAtPosition = "Eye Look-At Position";
const char* const kUseForwardScaleMinClamp = "Use Forward Scale Min Clamp";
const char* const kForwardScaleMinClamp = "Forward Scale Min Clamp";
} // namespace Keys

const char* const kTransitionTimePref = "Talking Idle Transition Time";
constexpr float kDefaultTransitionTime = 0.1f;
// In units per second; at or below this the agent counts as standing and the forward animation
// fades out.
constexpr float kMovingSpeed = 0.0001f;
// A forward scale of this size or less is ignored and the clip advances at its normal rate, so
// near-sideways movement does not freeze it.
constexpr float kSmallestScale = 0.001f;
// 0.85 to 1.15, as single-precision arithmetic gives the width.
constexpr float kIdleScaleMin = 0.85f;
// Used for the face, eye and talking controllers; the idle slot draws from mIdleScaleRange
// instead.
constexpr float kIdleScaleWidth = 0.29999995f;

// The animated value that holds the forward clip's own velocity. The symbol is built once, on
// first use.
const Symbol& RelativeNodeName()
{
    static const Symbol sName("relativeNode");
    return sName;
}

// Turns a raw draw into a fraction: 32767 gives exactly 1 and 16384 about 0.5. The callers use it
// as a share of a scale range or of a clip's length.
float Draw()
{
    return float(double(Random::Draw()) / 32767.0);
}

// Read afresh for each fade, so a changed preference applies from the next one; without
// preferences the default of 0.1 is used.
float TransitionTime()
{
    const PreferenceSet* prefs = GameEngineState::GetPrefs();
    return prefs != nullptr ? prefs->Get<float>(kTransitionTimePref, kDefaultTransitionTime) : kDefaultTransitionTime;
}

// Each default has the type that the key's callback takes in RegisterCallbacks; change the two
// together. The look-at node's name and offset and the eye look-at position get a default but no
// callback there.
void Describe(PropertySet& set)
{
    using namespace Keys;
    set.SetKeyValue(Symbol(kIdle), AnimOrChore());
    set.SetKeyValue(Symbol(kIdleFace), AnimOrChore());
    set.SetKeyValue(Symbol(kForward), AnimOrChore());
    set.SetKeyValue(Symbol(kEyes), AnimOrChore());
    set.SetKeyValue(Symbol(kTalkingIdle), AnimOrChore());
    set.SetKeyValue(Symbol(kTalking), false);
    set.SetKeyValue(Symbol(kBlendAnimations), true);
    set.SetKeyValue(Symbol(kFadeInTime), 0.1f);
    set.SetKeyValue(Symbol(kFadeOutTime), 0.1f);
    set.SetKeyValue(Symbol(kAnimationSet), Set<String>());
    set.SetKeyValue(Symbol(kLookAtTargetNodeName), String("LookHere"));
    set.SetKeyValue(Symbol(kLookAtTargetNodePosition), Vector3(0.0f, 1.5f, 0.0f));
    set.SetKeyValue(Symbol(kLookAtTargetNodeOffset), Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue(Symbol(kWalkBoxes), Handle<WalkBoxes>());
    set.SetKeyValue(Symbol(kShadowProperties), Handle<PropertySet>());
    set.SetKeyValue(Symbol(kTurnDampen), 12.5f);
    set.SetKeyValue(Symbol(kIdleScaleRange), TRange<float>(0.85f, 1.15f));
    // Negative lets SetSlot pick a random start and scale; zero or more fixes the start.
    set.SetKeyValue(Symbol(kIdleForceStart), -1.0f);
    set.SetKeyValue(Symbol(kEyeLookAtProperties), Handle<PropertySet>());
    set.SetKeyValue(Symbol(kEyeLookAtPosition), Vector3(0.0f, 1.5f, 1.5f));
    set.SetKeyValue(Symbol(kUseForwardScaleMinClamp), false);
    set.SetKeyValue(Symbol(kForwardScaleMinClamp), 1.0f);
}

// Ends (its end callbacks run) and completes the controller, and lets go of it.
void EndController(Ptr<PlaybackController>& controller)
{
    if (!controller)
        return;
    // The caller's pointer is emptied before Kill, so an end callback that comes back to this
    // animator finds the slot free and cannot end the same controller twice. The local pointer
    // keeps the controller alive until Kill returns.
    Ptr<PlaybackController> doomed = controller;
    controller = nullptr;
    doomed->Kill();
}

void* NewWalkAnimator() { return new (std::nothrow) WalkAnimator(); }
void DeleteWalkAnimator(void* object) { delete static_cast<WalkAnimator*>(object); }
// Builds in memory the caller provides; DestroyWalkAnimator is its counterpart and runs the
// destructor without freeing that memory.
void ConstructWalkAnimator(void* memory) { new (memory) WalkAnimator(); }
void CopyConstructWalkAnimator(void* memory, const void* source)
{
    new (memory) WalkAnimator(*static_cast<const WalkAnimator*>(source));
}
void DestroyWalkAnimator(void* object) { static_cast<WalkAnimator*>(object)->~WalkAnimator(); }

void RegisterWalkAnimatorTypes()
{
    GetMetaClassDescription<WalkAnimator>();
}

MetaTypeRegistration sWalkAnimatorTypes(MetaTypeGroup::Further, &RegisterWalkAnimatorTypes);

} // namespace

// Bits that select the current or the old priorities in SetSlot; 0 selects the old ones. They are
// read when a slot starts, so a change does not touch controllers already playing.
uint32_t WalkAnimator::sPriorityFlags = 0;
// Both constructors add to this list and the destructor removes, so it also holds animators
// without an agent; Update returns early for those.
WalkAnimator::List WalkAnimator::sList;

// ---- Life ----

WalkAnimator::WalkAnimator()
    : mPrevPos(0.0f, 0.0f, 0.0f), mPrevQuat(0.0f, 0.0f, 0.0f, 1.0f)
{
    sList.PushBack(this);
}

// The copy knows the agent but has no callbacks on its properties, so key changes reach it only
// after a SetAgent of its own. The cached forward animation is not taken over either.
WalkAnimator::WalkAnimator(const WalkAnimator& other)
    : ListNode<WalkAnimator, 0>(), mpAgent(other.mpAgent), mIdleAnim(other.mIdleAnim),
      mFaceIdleAnim(other.mFaceIdleAnim), mForwardAnim(other.mForwardAnim), mEyeAnim(other.mEyeAnim),
      mTalkAnim(other.mTalkAnim), mhWalkBoxes(other.mhWalkBoxes), mbSkipNextMove(other.mbSkipNextMove),
      mPrevPos(other.mPrevPos), mPrevQuat(other.mPrevQuat), mbBlendAnimations(other.mbBlendAnimations),
      mbSavedForwardActive(other.mbSavedForwardActive), mSavedForwardContribution(other.mSavedForwardContribution),
      mbUseForwardScaleMinClamp(other.mbUseForwardScaleMinClamp),
      mForwardScaleMinClamp(other.mForwardScaleMinClamp), mTurnDampen(other.mTurnDampen),
      mIdleScaleRange(other.mIdleScaleRange), mFadeInTime(other.mFadeInTime), mFadeOutTime(other.mFadeOutTime),
      mIdleForceStart(other.mIdleForceStart)
{
    // Its own element of the list: sharing the original's links would corrupt it. The
    // controllers stay the original's alone, or the copy's end would end them.
    sList.PushBack(this);
}

WalkAnimator::~WalkAnimator()
{
    sList.Remove(this);
    // The controllers end while the agent and the clips are still held; the clips are released
    // further down, once nothing here plays them.
    StopAllControllers();
    // Takes the callbacks off the agent's properties. They are bound to this object, and a later
    // key change would otherwise call into a destroyed animator.
    ClearAgent();
    mhWalkBoxes.Detach();
    mIdleAnim.Clear();
    mFaceIdleAnim.Clear();
    mForwardAnim.Clear();
    mEyeAnim.Clear();
    mTalkAnim.Clear();
    mpForwardAnimation = nullptr;
    mpRelativeNodeValue = nullptr;
}

// Ends everything at once, talking included, without the fade that SetTalking(false) gives it.
void WalkAnimator::StopAllControllers()
{
    EndController(mpEyeController);
    EndController(mpIdleController);
    EndController(mpFaceIdleController);
    EndController(mpForwardController);
    EndController(mpTalkController);
}

void WalkAnimator::SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // Only agents whose runtime properties inherit from the module's properties get an animator,
    // and a node is needed to attach it to.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* module = new (std::nothrow) WalkAnimator();
    if (module == nullptr)
        return;
    // Attached before SetAgent, because SetAgent fires the property callbacks immediately and
    // GetForAgent should already find the animator by then. The default Symbol is the same one
    // GetForAgent looks up.
    agent.mpNode->AddObject<WalkAnimator>(module, Symbol());
    module->SetAgent(Ptr<Agent>(&agent));
}

WalkAnimator* WalkAnimator::GetForAgent(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<WalkAnimator>(Symbol(), false) : nullptr;
}

bool WalkAnimator::AgentHasForwardAnimation(Agent& agent)
{
    const WalkAnimator* walker = GetForAgent(agent);
    return walker != nullptr && walker->GetForwardAnimation() != nullptr;
}

void WalkAnimator::SkipNextMoveForAgent(Agent& agent)
{
    if (WalkAnimator* walker = GetForAgent(agent))
        walker->SkipNextMove();
}

bool WalkAnimator::WriteDefaultModuleProps()
{
    return AgentModules::WriteModuleFile("module_walk_animator.prop", &Describe);
}

void WalkAnimator::SetHiddenForAgent(Agent& agent, bool hidden)
{
    if (WalkAnimator* walker = GetForAgent(agent))
        walker->SetHidden(hidden);
}

// Reads the agent's property rather than a live animator, so it works without one. The result is
// the z of the clip's velocity at time 0. It is 0 when the key, the clip or the velocity value is
// missing, and also when the key holds just a chore.
float WalkAnimator::GetForwardAnimVelocity(Agent& agent)
{
    PropertySet* props = agent.GetRuntimeProps();
    AnimOrChore forward;
    if (props == nullptr || !props->GetKeyValue(Symbol(Keys::kForward), forward))
        return 0.0f;
    Animation* animation = forward.mhAnim.GetObject();
    if (animation == nullptr)
        return 0.0f;
    Ptr<AnimationValueInterfaceBase> value =
        animation->FindAnimatedValue(RelativeNodeName(), GetMetaClassDescription<Vector3>(), 0);
    if (!value)
        return 0.0f;
    const ComputedValue computed = value->ComputeValue(0.0f, 1.0f);
    return computed.mpValue != nullptr ? static_cast<const Vector3*>(computed.mpValue)->z : 0.0f;
}

void WalkAnimator::ClearAgent()
{
    if (!mpAgent)
        return;
    // Done while mpAgent is still set, since the properties are reached through it.
    if (PropertySet* props = mpAgent->GetRuntimeProps())
        props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
}

void WalkAnimator::SetAgent(const Ptr<Agent>& agent)
{
    // Detaches from the previous agent first; a null agent therefore simply leaves the animator
    // detached.
    ClearAgent();
    mpAgent = agent;
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    RegisterCallbacks(*props);
    // In registration order: the idle's scale range and forced start are known before it starts.
    props->CallCallbacksOfOwner(this);
    // Seeds the position that Update measures from. Without it an agent standing at x = 10 would
    // seem to have travelled 10 units from the origin in its first frame.
    TakeNodePlace(true);
}

void WalkAnimator::RegisterCallbacks(PropertySet& props)
{
    using namespace Keys;
    using W = WalkAnimator;
    // Each callback is bound to this object, which is how CallCallbacksOfOwner and
    // RemoveAllCallbacks pick out this animator's callbacks from others on the same properties.
    auto add = [&](const char* key, FunctionBase* callback) { props.AddKeyCallback(Symbol(key), callback); };
    add(kForward, new Method1<W, AnimOrChore>(this, &W::SetForward));
    add(kIdleScaleRange, new Method1<W, TRange<float>>(this, &W::SetIdleScaleRange));
    add(kIdleForceStart, new Method1<W, float>(this, &W::SetIdleForceStart));
    add(kEyeLookAtProperties, new Method1<W, Handle<PropertySet>>(this, &W::SetEyeLookAtProperties));
    add(kShadowProperties, new Method1<W, Handle<PropertySet>>(this, &W::SetShadowProperties));
    add(kAnimationSet, new Method1<W, Set<String>>(this, &W::SetAnimationSet));
    add(kIdle, new Method1<W, AnimOrChore>(this, &W::SetIdle));
    add(kIdleFace, new Method1<W, AnimOrChore>(this, &W::SetFaceIdle));
    add(kEyes, new Method1<W, AnimOrChore>(this, &W::SetEyes));
    // When Talking is already true as the callbacks are first fired, this one starts the talking
    // controller itself, and the SetTalking call after it finds the controller and returns.
    add(kTalkingIdle, new Method1<W, AnimOrChore>(this, &W::SetTalkingIdle));
    add(kTalking, new Method1<W, bool>(this, &W::SetTalking));
    add(kBlendAnimations, new Method1<W, bool>(this, &W::SetBlendAnimations));
    add(kFadeInTime, new Method1<W, float>(this, &W::SetFadeInTime));
    add(kFadeOutTime, new Method1<W, float>(this, &W::SetFadeOutTime));
    add(kWalkBoxes, new Method1<W, Handle<WalkBoxes>>(this, &W::SetWalkBoxes));
    add(kLookAtTargetNodePosition, new Method1<W, Vector3>(this, &W::SetLookAtTargetNodePosition));
    add(kTurnDampen, new Method1<W, float>(this, &W::SetTurnDampen));
    add(kUseForwardScaleMinClamp, new Method1<W, bool>(this, &W::SetUseForwardScaleMinClamp));
    add(kForwardScaleMinClamp, new Method1<W, float>(this, &W::SetForwardScaleMinClamp));
}

// Makes the node's current world place the baseline for the next Update; without rotation
// mPrevQuat keeps its old value.
void WalkAnimator::TakeNodePlace(bool withRotation)
{
    if (!mpAgent || !mpAgent->mpNode)
        return;
    const Transform& world = mpAgent->mpNode->GetWorldTransform();
    mPrevPos = world.mTrans;
    if (withRotation)
        mPrevQuat = world.mRot;
}

// ---- Slots ----

Ptr<Animation> WalkAnimator::Bind(Ptr<PlaybackController>& controller, const AnimOrChore& value, int32_t flags,
                                  int32_t chorePriority)
{
    // Puts the value on the controller and returns the animation that drives this agent, or null
    // when there is no agent, no manager, an empty value or no chore instance. The flags matter
    // only for an animation and chorePriority only for a chore.
    if (!mpAgent)
        return nullptr;
    // An animation wins when the value resolves to both an animation and a chore.
    if (Animation* animation = value.mhAnim.GetObject()) {
        AnimationManager* manager = AnimationManager::GetForAgent(mpAgent.Get(), true);
        if (manager == nullptr)
            return nullptr;
        manager->ApplyAnimation(controller, Ptr<Animation>(animation), flags);
        return animation;
    }
    if (Chore* chore = value.mhChore.GetObject()) {
        Map<String, String> remap;
        // The chore's "default" agent is replaced by this one, so one chore can serve any agent.
        // The lookup below then asks for the instance under the agent's real name.
        remap[String("default")] = mpAgent->mName;
        Ptr<ChoreInst> instance = chore->CreateInstance(chorePriority, &remap, controller.Get());
        if (!instance)
            return nullptr;
        Ptr<ChoreAgentInst> agentInstance = instance->FindAgentInstance(mpAgent->mName);
        return Ptr<Animation>(agentInstance.Get());
    }
    return nullptr;
}

void WalkAnimator::SetSlot(Slot slot, const AnimOrChore& value)
{
    // Starts out set for the idle slot; the branches below redirect everything for the face and
    // the eyes.
    Ptr<PlaybackController>* controller = &mpIdleController;
    AnimOrChore* current = &mIdleAnim;
    int32_t priority = kIdlePriority;
    int32_t chorePriority = kIdlePriority;
    if (slot == Slot::FaceIdle) {
        controller = &mpFaceIdleController;
        current = &mFaceIdleAnim;
        priority = kFaceIdlePriority;
        // Here the flag changes only the chore priority, while the controller's stays fixed. The
        // eyes work the other way round: their flag changes the controller's priority and the
        // chore's stays fixed.
        chorePriority = (sPriorityFlags & eFaceIdleCurrentPriority) ? kFaceIdlePriority : kFaceIdleChorePriorityOld;
    } else if (slot == Slot::Eyes) {
        controller = &mpEyeController;
        current = &mEyeAnim;
        priority = (sPriorityFlags & eEyesCurrentPriority) ? kEyesPriority : kEyesPriorityOld;
        chorePriority = kEyesPriority;
    }

    if (*controller) {
        // The same name keeps playing undisturbed. SetHidden fires all the callbacks again, and
        // without this test each unhide would restart the animations from a new random point.
        if (value.GetName() == current->GetName())
            return;
        EndController(*controller);
    }
    current->Clear();
    // Reached with the slot already emptied, so a value set on a hidden agent starts nothing.
    // SetHidden(false) fires the callbacks again, which fills the slot then.
    if (!mpAgent || mpAgent->mbHidden || !value.HasObject())
        return;
    *current = value;
    current->Lock();

    Ptr<PlaybackController> playing(new PlaybackController());
    if (!playing)
        return;
    *controller = playing;
    playing->SetPriority(priority);
    playing->mFlags.Set(PlaybackController::eLooping);
    const float length = value.GetLength();
    playing->SetLength(length);

    float scale = 1.0f;
    float start = 0.0f;
    if (slot == Slot::Idle) {
        // Random only with a negative forced start and a range that has width. With 0.85 to 1.15
        // and a draw of 0.5 the scale is 1.0; a second draw of 0.25 on a 4-second clip starts it
        // at 1 second. This keeps agents sharing a clip from moving in step. Otherwise the scale
        // stays 1 and the clip starts at the forced time, or at 0.
        if (mIdleForceStart < 0.0f && mIdleScaleRange.min != mIdleScaleRange.max) {
            scale = mIdleScaleRange.min + (mIdleScaleRange.max - mIdleScaleRange.min) * Draw();
            start = length * Draw();
        } else {
            start = mIdleForceStart > 0.0f ? mIdleForceStart : 0.0f;
        }
    } else {
        // The face and eyes are always varied; the idle's range and forced start do not apply to
        // them.
        scale = kIdleScaleMin + kIdleScaleWidth * Draw();
        start = length * Draw();
    }
    playing->mTimeScale = scale;
    playing->SetTime(start);

    Bind(playing, value, -1, chorePriority);
    playing->SetName(Symbol(value.GetName()));
    playing->Play();
}

void WalkAnimator::SetIdle(const AnimOrChore& value) { SetSlot(Slot::Idle, value); }
void WalkAnimator::SetFaceIdle(const AnimOrChore& value) { SetSlot(Slot::FaceIdle, value); }
void WalkAnimator::SetEyes(const AnimOrChore& value) { SetSlot(Slot::Eyes, value); }

void WalkAnimator::SetForward(const AnimOrChore& value)
{
    if (mpForwardController) {
        // As in SetSlot, the same name leaves the running controller, its time and its
        // contribution alone.
        if (value.GetName() == mForwardAnim.GetName())
            return;
        EndController(mpForwardController);
    }
    mForwardAnim.Clear();
    // Both cached pointers belong to the old clip and are dropped before the early return, so
    // Update cannot sample a clip that has been let go.
    mpForwardAnimation = nullptr;
    mpRelativeNodeValue = nullptr;
    if (!mpAgent || mpAgent->mbHidden || !value.HasObject())
        return;
    mForwardAnim = value;
    mForwardAnim.Lock();

    Ptr<PlaybackController> forward(new PlaybackController());
    if (!forward)
        return;
    mpForwardController = forward;
    forward->SetPriority(kForwardPriority);
    forward->mFlags.Set(PlaybackController::eLooping);
    forward->SetLength(value.GetLength());

    // Its root motion must never carry the agent: whoever walks it moves it.
    mpForwardAnimation = Bind(forward, value, -1 & ~AnimationManager::eApplyMover, kForwardPriority);
    if (!mpForwardAnimation)
        return;
    // Looked up once here and sampled in each moving frame. It is null when the clip has no such
    // value, and Update then advances the clip at its normal rate.
    mpRelativeNodeValue =
        mpForwardAnimation->FindAnimatedValue(RelativeNodeName(), GetMetaClassDescription<Vector3>(), 0).Get();
    // Starts silent and is not played: Update raises the contribution once the agent moves and
    // sets the time by hand.
    forward->SetContribution(0.0f);
    forward->SetName(Symbol(value.GetName()));
}

// ---- Talking ----

void WalkAnimator::StartTalkingIdle(const AnimOrChore& value)
{
    mTalkAnim.Clear();
    if (!value.HasObject()) {
        // Lets go of the controller without ending it, since SetTalkingIdle still holds the old
        // one and fades it out.
        mpTalkController = nullptr;
        return;
    }
    mTalkAnim = value;
    mTalkAnim.Lock();
    Ptr<PlaybackController> talk(new PlaybackController());
    mpTalkController = talk;
    if (!talk)
        return;
    talk->SetPriority(kTalkPriority);
    talk->mFlags.Set(PlaybackController::eLooping);
    const float length = value.GetLength();
    talk->SetLength(length);
    // Silent until the caller fades it in, through FadeIn in SetTalking or CrossFade in
    // SetTalkingIdle.
    talk->SetContribution(0.0f);
    talk->mTimeScale = kIdleScaleMin + kIdleScaleWidth * Draw();
    talk->SetTime(length * Draw());
    Bind(talk, value, -1, kTalkPriority);
    talk->SetName(Symbol(value.GetName()));
    talk->Play();
}

void WalkAnimator::SetTalking(bool talking)
{
    const float seconds = TransitionTime();
    if (talking) {
        // Already talking: a repeated true must not restart the animation.
        if (mpTalkController || !mpAgent)
            return;
        // Taken from the property because SetTalkingIdle ignores changes made while the agent is
        // silent. If the key is empty no controller is made, and talking shows nothing.
        AnimOrChore idle;
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->GetKeyValue(Symbol(Keys::kTalkingIdle), idle);
        StartTalkingIdle(idle);
        if (mpTalkController) {
            mpTalkController->SetContribution(1.0f);
            mpTalkController->FadeIn(seconds, PlaybackController::eFadeLinear);
        }
        return;
    }
    if (!mpTalkController)
        return;
    // The member is emptied before the fade, so a SetTalking(true) that arrives during it starts a
    // new controller instead of returning early.
    Ptr<PlaybackController> fading = mpTalkController;
    mpTalkController = nullptr;
    fading->FadeOut(seconds, PlaybackController::eFadeLinear);
}

void WalkAnimator::SetTalkingIdle(const AnimOrChore& value)
{
    if (!mpAgent)
        return;
    // The Talking key is asked rather than the controller, because an agent may be talking with no
    // controller when its talking idle was empty until now.
    bool talking = false;
    if (PropertySet* props = mpAgent->GetRuntimeProps())
        props->GetKeyValue(Symbol(Keys::kTalking), talking);
    if (!talking)
        return;
    if (mpTalkController && value.GetName() == mTalkAnim.GetName())
        return;
    // Held across StartTalkingIdle, which replaces the member, so both controllers are there to
    // fade between. The old one is null when nothing was playing, the new one when the value is
    // empty.
    Ptr<PlaybackController> old = mpTalkController;
    StartTalkingIdle(value);
    PlaybackController::CrossFade(old.Get(), mpTalkController.Get(), TransitionTime(), 1.0f,
                                  PlaybackController::eFadeLinear);
}

// ---- Other keys ----

void WalkAnimator::SetAnimationSet(const Set<String>& names)
{
    if (mpAgent)
        AnimationManager::SetAnimationSetPrefixes(mpAgent.Get(), names);
}

void WalkAnimator::SetWalkBoxes(const Handle<WalkBoxes>& walkBoxes)
{
    mhWalkBoxes = walkBoxes;
}

// ---- The frame ----

void WalkAnimator::UpdateAll(float frameTime)
{
    // An update may end controllers whose callbacks delete agents and their walk animators.
    List::Walk walk(sList);
    while (WalkAnimator* walker = walk.Next())
        walker->Update(frameTime);
}

void WalkAnimator::Update(float frameTime)
{
    // Also keeps the division by the frame time below valid; the negated test rejects NaN too. An
    // early return leaves mPrevPos and the skip flag as they are, so movement made in a
    // zero-length frame counts in the next real one.
    if (!mpAgent || !mpAgent->mpNode || !(frameTime > 0.0f))
        return;
    Node& node = *mpAgent->mpNode;
    const Transform& world = node.GetWorldTransform();
    const Vector3 position = world.mTrans;
    // Previous minus current, turned into the agent's own frame so that z is forward; the negative
    // factor below restores the direction. Moving ahead from z = 1 to z = 1.05 in 0.05 seconds
    // gives d.z = -0.05 and a velocity.z of 1.
    const Vector3 d = world.mRot.Conjugate() * (mPrevPos - position);
    const Vector3 velocity = d * (-1.0f / frameTime);
    float speed = velocity.Length();
    // A skipped move counts as standing still, so a jump to a new place does not show as a burst
    // of walking.
    if (mbSkipNextMove)
        speed = 0.0f;

    if (PlaybackController* forward = mpForwardController.Get()) {
        if (speed > kMovingSpeed) {
            // Paused because the time is advanced by hand below; a running controller would add
            // its own time to that.
            forward->Pause();
            float c = forward->mEffectiveContribution;
            if (c < 1.0f)
                c = mbBlendAnimations ? std::fmin(1.0f, c + frameTime / mFadeInTime) : 1.0f;
            float step = frameTime;
            if (mpRelativeNodeValue != nullptr) {
                // Full only while the velocity is sampled; the blended contribution replaces it at
                // the end of this branch.
                forward->SetContribution(1.0f);
                const ComputedValue computed = mpRelativeNodeValue->ComputeValue(forward->mTime, 1.0f);
                const float rz = computed.mpValue != nullptr ? static_cast<const Vector3*>(computed.mpValue)->z : 0.0f;
                // Ground speed over the clip's own speed, so the feet keep pace with the floor:
                // 1.5 over 1.0 turns a 0.02-second frame into a 0.03-second step. Walking
                // backwards gives a negative scale and runs the clip in reverse, unless the
                // minimum clamp lifts it.
                float scale = velocity.z / rz;
                if (mbUseForwardScaleMinClamp && scale < mForwardScaleMinClamp)
                    scale = mForwardScaleMinClamp;
                // A clip velocity of 0 makes the scale infinite or NaN; the step then stays at the
                // plain frame time.
                if (std::isfinite(scale) && std::fabs(scale) > kSmallestScale)
                    step = scale * frameTime;
            }
            forward->SetTime(forward->mTime + step);
            forward->SetContribution(c);
        } else {
            const float c = forward->mEffectiveContribution;
            // Fully faded, or told to skip: rewound and stopped, so the next walk begins at the
            // clip's start.
            if (c <= 0.0f || mbSkipNextMove) {
                forward->SetTime(0.0f);
                forward->Stop();
            } else {
                // Without blending the contribution drops to 0 now and the next standing frame
                // stops the controller. With blending, a 0.02-second frame and a fade time of 0.1
                // take 1.0 to 0.8; the inner limit caps the loss at 1 for frames longer than the
                // fade.
                float next = 0.0f;
                if (mbBlendAnimations)
                    next = std::fmax(0.0f, c - std::fmin(frameTime / mFadeOutTime, 1.0f));
                forward->SetContribution(next);
            }
        }
    }

    // Cleared even without a forward controller, so a skip lasts for one processed frame.
    mbSkipNextMove = false;
    // Tested again because the controller calls above may run callbacks that take the agent or its
    // node away.
    if (mpAgent && mpAgent->mpNode)
        mPrevPos = mpAgent->mpNode->GetWorldTransform().mTrans;
}

void WalkAnimator::ForceForwardActive(bool active)
{
    PlaybackController* forward = mpForwardController.Get();
    if (forward == nullptr)
        return;
    // Calls must come in pairs. A second true in a row would save the forced state itself, and the
    // false after it would then restore a contribution of 1 instead of the original one.
    if (active) {
        mbSavedForwardActive = forward->IsActive();
        mSavedForwardContribution = forward->mEffectiveContribution;
        forward->SetActiveIfChanged(true);
        forward->SetContribution(1.0f);
    } else {
        forward->SetActiveIfChanged(mbSavedForwardActive);
        forward->SetContribution(mSavedForwardContribution);
    }
}

void WalkAnimator::SetHidden(bool hidden)
{
    if (Ptr<Agent> shadow = GetShadowAgent())
        shadow->SetVisible(!hidden);
    if (hidden) {
        // Only the standing animations stop; the forward and talking controllers are left as they
        // are.
        for (Ptr<PlaybackController>* c : {&mpEyeController, &mpIdleController, &mpFaceIdleController}) {
            if (*c)
                (*c)->Stop();
        }
        return;
    }
    // Restarts slots that were given a value while hidden. The setters refuse a hidden agent, so
    // its mbHidden must already be false when this runs.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->CallCallbacksOfOwner(this);
    }
    // Still needed after the callbacks: a slot whose name did not change kept its stopped
    // controller, and the setter returned without playing it.
    for (Ptr<PlaybackController>* c : {&mpEyeController, &mpIdleController, &mpFaceIdleController}) {
        if (*c)
            (*c)->Play();
    }
}

// ---- Type description ----

const MetaClassOperations* MetaType<WalkAnimator>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewWalkAnimator, &DeleteWalkAnimator, &ConstructWalkAnimator,
                                                     &CopyConstructWalkAnimator, &DestroyWalkAnimator, nullptr};
    return &sOperations;
}

void MetaType<WalkAnimator>::InitMetaDescription(MetaClassDescription& d)
{
    using W = WalkAnimator;
    // Static because the description stays linked to these entries after the call returns. The
    // array size has to grow with each member added.
    static MetaMemberDescription sMembers[10];
    Meta::InitMember(sMembers[0], "mpAgent", Meta::OffsetIn(&W::mpAgent), 0, &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::InitMember(sMembers[1], "mpIdleController", Meta::OffsetIn(&W::mpIdleController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[2], "mpFaceIdleController", Meta::OffsetIn(&W::mpFaceIdleController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[3], "mpEyeController", Meta::OffsetIn(&W::mpEyeController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[4], "mpTalkController", Meta::OffsetIn(&W::mpTalkController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[5], "mpForwardController", Meta::OffsetIn(&W::mpForwardController), 0,
                     &GetMetaClassDescription<Ptr<PlaybackController>>);
    Meta::InitMember(sMembers[6], "mPrevPos", Meta::OffsetIn(&W::mPrevPos), 0, &GetMetaClassDescription<Vector3>);
    Meta::InitMember(sMembers[7], "mPrevQuat", Meta::OffsetIn(&W::mPrevQuat), 0,
                     &GetMetaClassDescription<Quaternion>);
    Meta::InitMember(sMembers[8], "mIdleScaleRange", Meta::OffsetIn(&W::mIdleScaleRange), 0,
                     &GetMetaClassDescription<TRange<float>>);
    Meta::InitMember(sMembers[9], "mIdleForceStart", Meta::OffsetIn(&W::mIdleForceStart), 0,
                     &GetMetaClassDescription<float>);
    Meta::LinkMembers(d, sMembers);
}
