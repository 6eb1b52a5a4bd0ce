/*
 * Plays looping idle chores per slot and moves from one to the next by cut or fade. A starting
 * idle gets its own playback controller and waits in the fading-in list while the current one
 * plays on; when its fade ends, a callback makes it current and stops the rest. Leaving idles move
 * to a fading-out list until their own callback drops them. The callbacks hold references to the
 * instance, which in turn holds the controllers, so they must be removed before idles are stopped
 * or dropped. The group maps slots to instances and passes group-wide calls on to them.
 */
#include "dialog/graph_runtime/DlgIdleGroup.h"

#include "animation/PlaybackController.h"
#include "app/preferences/IdlePreferences.h"
#include "chore/ChoreInst.h"
#include "chore/IdleManager.h"
#include "foundation/Method1.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

using FadeHook = Method1<IdleInstance, PlaybackController, Ptr<IdleInstance>>;

constexpr float kBuiltInTime = 0.25f;
constexpr int32_t kBuiltInStyle = IdleInstance::eStyleEased;
constexpr int32_t kBuiltInPriority = 100;
// Marks a time as not given. Zero is a real value and means at once.
constexpr float kUnsetTime = -1.0f;
constexpr int32_t kUnsetPriority = -99999;
constexpr float kTimeEpsilon = 0.000001f;

bool IsSetTime(float time)
{
    // An exact comparison is enough for stored settings, as -1 has an exact float form.
    return time != kUnsetTime;
}

bool IsSetStyle(int32_t style)
{
    return style != IdleInstance::eStyleDefault;
}

int32_t FadeMode(int32_t style)
{
    return style == IdleInstance::eStyleEased ? PlaybackController::eFadeEased : PlaybackController::eFadeLinear;
}

const IdleSlotDefaults* PreferredSlotDefaults(int slot)
{
    return IdlePreferences::GetIdleSlotDefaults(slot);
}

// One source shared by all instances, asked anew at each lookup, so a change of defaults shows at
// the next transition.
IdleInstance::SlotDefaultsSource gSlotDefaults = &PreferredSlotDefaults;

} // namespace

// ---- IdleInstance ----

IdleInstance::IdleInstance(int32_t slot) : mSlot(slot)
{
    mNextPriority = GetBasePriority();
}

IdleInstance::~IdleInstance()
{
    StopAll();
}

void PtrModifyRefCount(IdleInstance* instance, int delta)
{
    if (instance != nullptr)
        instance->ModifyRefCount(delta);
}

// Not inlined: where a Ptr's release is inlined next to a later use, the compiler takes the
// delete for a use after free.
[[gnu::noinline]] void IdleInstance::ModifyRefCount(int delta)
{
    mRefCount += delta;
    // A change of zero on a fresh instance, whose count is still 0, must not delete it.
    if (mRefCount == 0 && delta != 0)
        delete this;
}

void IdleInstance::SetSlotDefaultsSourceForTest(SlotDefaultsSource source)
{
    gSlotDefaults = source != nullptr ? source : &PreferredSlotDefaults;
}


const IdleSlotDefaults* IdleInstance::GetSlotDefaults() const
{
    return gSlotDefaults(mSlot);
}

float IdleInstance::ResolveTime(IdleTransitionSettings IdleSlotDefaults::*which) const
{
    // The member pointer picks the in, between or out settings, and the same pick is used on the
    // instance and on the slot. With own time -1 and slot time 0.5 the answer is 0.5; with both at
    // -1 it is 0.25; an own time of 0 is returned as it is.
    const float own = (mSettings.*which).mTransitionTime;
    if (IsSetTime(own))
        return own;
    const IdleSlotDefaults* slot = GetSlotDefaults();
    if (slot != nullptr && IsSetTime((slot->*which).mTransitionTime))
        return (slot->*which).mTransitionTime;
    return kBuiltInTime;
}

int32_t IdleInstance::ResolveStyle(IdleTransitionSettings IdleSlotDefaults::*which) const
{
    // Goes down the same ladder as the time. Since the last step is the eased style, the answer is
    // never the default style, and callers need not resolve it again.
    const int32_t own = (mSettings.*which).mTransitionKind;
    if (IsSetStyle(own))
        return own;
    const IdleSlotDefaults* slot = GetSlotDefaults();
    if (slot != nullptr && IsSetStyle((slot->*which).mTransitionKind))
        return (slot->*which).mTransitionKind;
    return kBuiltInStyle;
}

int32_t IdleInstance::GetBasePriority() const
{
    if (mSettings.mBasePriority != kUnsetPriority)
        return mSettings.mBasePriority;
    const IdleSlotDefaults* slot = GetSlotDefaults();
    if (slot != nullptr && slot->mBasePriority != kUnsetPriority)
        return slot->mBasePriority;
    return kBuiltInPriority;
}

bool IdleInstance::IsActive() const
{
    // Idles fading out count as well, so one that starts while the last is still leaving uses the
    // between settings and not the fade-in ones.
    return mpCurrent != nullptr || mFadingIn.GetSize() > 0 || mFadingOut.GetSize() > 0;
}

void IdleInstance::RemoveCallbacks(PlaybackController& controller)
{
    // These hooks are made only to be compared with those in the list. Each loop repeats until no
    // equal hook is left.
    const FadeHook fadeIn(this, &IdleInstance::OnFadeInFinished);
    const FadeHook fadeOut(this, &IdleInstance::OnFadeOutFinished);
    while (FunctionBase::RemoveFromList(controller.mFadeDoneCallbacks, fadeIn)) {
    }
    while (FunctionBase::RemoveFromList(controller.mFadeDoneCallbacks, fadeOut)) {
    }
}

Ptr<PlaybackController> IdleInstance::StartIdle(Chore& chore)
{
    Ptr<PlaybackController> controller(new PlaybackController());
    if (controller == nullptr)
        return nullptr;
    // The number is used up even when the chore cannot be played; the count starts again from the
    // base when an idle becomes current.
    const int32_t priority = mNextPriority++;
    if (chore.CreateInstance(priority, nullptr, controller.Get()) == nullptr)
        return nullptr;
    return controller;
}

void IdleInstance::Play(const Handle<Chore>& idle, int32_t style, float time)
{
    Chore* chore = idle.GetObject();
    if (chore == nullptr) {
        TransitionOut(style, time);
        return;
    }
    // Taken before the new idle is started, which would itself make the instance active and hide
    // that nothing was playing.
    const bool playing = IsActive();
    if (style == eStyleDefault)
        style = playing ? GetTransitionStyle() : GetTransitionInStyle();
    // A time of zero turns every style into a cut, including one that came from the defaults.
    if (std::fabs(time) <= kTimeEpsilon)
        style = eStyleCut;
    if (std::fabs(time - kUnsetTime) <= kTimeEpsilon)
        time = playing ? GetTransitionTime() : GetTransitionInTime();
    // Idles still fading in will not take over by themselves any more.
    for (int i = 0; i < mFadingIn.GetSize(); ++i)
        RemoveCallbacks(*mFadingIn[i]);

    if (style == eStyleDefault || style == eStyleCut) {
        Ptr<PlaybackController> controller = StartIdle(*chore);
        if (controller == nullptr)
            return;
        controller->Play();
        controller->mFlags.Set(PlaybackController::eLooping);
        // A cut has no fade to wait for, so the end of the fade is called directly and does the
        // whole takeover: the old idles stop and this one becomes current.
        OnFadeInFinished(*controller);
    } else if (style == eStyleLinear || style == eStyleEased) {
        Ptr<PlaybackController> controller = StartIdle(*chore);
        if (controller == nullptr)
            return;
        // The current idle and the earlier ones in this list keep playing underneath until this
        // one has arrived. Having lost their callbacks, they can no longer become current.
        mFadingIn.AppendElement(controller);
        // The hook is in place before the fade starts, so that even a fade ending at once would be
        // noticed.
        if (FunctionBase* hook = new FadeHook(this, &IdleInstance::OnFadeInFinished))
            controller->mFadeDoneCallbacks.PushBack(hook);
        controller->FadeIn(time, FadeMode(style));
        controller->mFlags.Set(PlaybackController::eLooping);
    }
}

void IdleInstance::TransitionOut(int32_t style, float time)
{
    if (style == eStyleDefault)
        style = GetTransitionOutStyle();
    if (style == eStyleCut)
        time = 0.0f;
    else if (std::fabs(time - kUnsetTime) <= kTimeEpsilon)
        time = GetTransitionOutTime();
    for (int i = 0; i < mFadingIn.GetSize(); ++i)
        RemoveCallbacks(*mFadingIn[i]);

    // Any time of zero or below ends up here. Idles already in the fading-out list are left to
    // finish on their own.
    if (time <= kTimeEpsilon) {
        if (mpCurrent != nullptr)
            mpCurrent->Stop();
        mpCurrent = nullptr;
        for (int i = 0; i < mFadingIn.GetSize(); ++i)
            mFadingIn[i]->Stop();
        mFadingIn.ClearElements();
        return;
    }
    if (style != eStyleLinear && style != eStyleEased)
        return;
    // The current idle joins those fading in, so that one loop fades them all.
    if (mpCurrent != nullptr) {
        mFadingIn.AppendElement(mpCurrent);
        mpCurrent = nullptr;
    }
    DCArray<Ptr<PlaybackController>> leaving(std::move(mFadingIn));
    for (int i = 0; i < leaving.GetSize(); ++i) {
        PlaybackController& controller = *leaving[i];
        controller.FadeOut(time, FadeMode(style));
        // An idle with nothing left to fade ends at once and will not report a fade's end.
        if (!controller.HasAny(PlaybackController::eFadingOut))
            continue;
        // Added only after FadeOut, because the flag tested above tells whether there is a fade
        // whose end can be reported.
        if (FunctionBase* hook = new FadeHook(this, &IdleInstance::OnFadeOutFinished))
            controller.mFadeDoneCallbacks.PushBack(hook);
        mFadingOut.AppendElement(leaving[i]);
    }
}

void IdleInstance::OnFadeInFinished(const PlaybackController& finished)
{
    // Removing the callback that is running lets go of its reference to this instance.
    Ptr<IdleInstance> self(this);
    auto& controller = const_cast<PlaybackController&>(finished);
    // Keeps the controller alive while the lists that held it are cleared.
    Ptr<PlaybackController> arrived(&controller);
    RemoveCallbacks(controller);
    if (mpCurrent != nullptr && mpCurrent != arrived)
        mpCurrent->Stop();
    // Every other idle in the list goes, however far its fade has come, as the new one now stands
    // alone at full strength.
    for (int i = 0; i < mFadingIn.GetSize(); ++i) {
        if (mFadingIn[i] != arrived) {
            RemoveCallbacks(*mFadingIn[i]);
            mFadingIn[i]->Stop();
        }
    }
    mFadingIn.ClearElements();
    mpCurrent = arrived;
    const int32_t base = GetBasePriority();
    // Back to the base, so that priorities do not climb with each change. With base 100, idles
    // started at 101 and 102 are fading in; when the one at 102 arrives it drops to 100, and the
    // next to start gets 101 again.
    controller.SetPriority(base);
    mNextPriority = base + 1;
}

void IdleInstance::OnFadeOutFinished(const PlaybackController& finished)
{
    Ptr<IdleInstance> self(this);
    auto& controller = const_cast<PlaybackController&>(finished);
    RemoveCallbacks(controller);
    for (int i = 0; i < mFadingOut.GetSize(); ++i) {
        if (mFadingOut[i].Get() == &controller) {
            // The list may have held the last other reference to the controller, so the loop ends
            // here and does not touch it again.
            mFadingOut.RemoveElement(i);
            break;
        }
    }
}

void IdleInstance::StopAll()
{
    // The callbacks hold this instance: they go first, so that nothing calls it back.
    Ptr<PlaybackController> current = mpCurrent;
    // The members are emptied into locals first: whatever looks at the instance while its idles
    // stop finds it inactive, and the locals keep the controllers alive until the end.
    mpCurrent = nullptr;
    DCArray<Ptr<PlaybackController>> fadingOut(std::move(mFadingOut));
    DCArray<Ptr<PlaybackController>> fadingIn(std::move(mFadingIn));
    if (current != nullptr) {
        RemoveCallbacks(*current);
        current->Stop();
    }
    for (DCArray<Ptr<PlaybackController>>* list : {&fadingOut, &fadingIn}) {
        for (int i = 0; i < list->GetSize(); ++i) {
            RemoveCallbacks(*(*list)[i]);
            (*list)[i]->Stop();
        }
    }
}

// ---- DlgIdleGroup ----

DlgIdleGroup::~DlgIdleGroup()
{
    Clear();
}

IdleGroup* MakeDlgIdleGroup()
{
    return new DlgIdleGroup();
}

Ptr<DlgIdleGroup> DlgIdleGroup::Get(Symbol name, bool create)
{
    Ptr<IdleGroup> group = IdleManager::Get().FindOrCreateGroup(name, create);
    // A group of another kind under this name gives null, so callers have to test the result even
    // when they asked for creation.
    return Ptr<DlgIdleGroup>(dynamic_cast<DlgIdleGroup*>(group.Get()));
}

void DlgIdleGroup::TransitionOutGroup(Symbol name, int32_t style, float time)
{
    // Looked up without creating: a group that does not exist has nothing to fade out.
    if (Ptr<DlgIdleGroup> group = Get(name, false))
        group->TransitionOutAll(style, time);
}

Ptr<IdleInstance> DlgIdleGroup::FindInstance(int32_t slot) const
{
    const auto found = mInstances.find(slot);
    return found != mInstances.end() ? found->second : nullptr;
}

Ptr<IdleInstance> DlgIdleGroup::CreateInstance(int32_t slot)
{
    // An occupied slot is refused, not replaced, since replacing would drop an instance that may
    // still be playing.
    if (mInstances.find(slot) != mInstances.end())
        return nullptr;
    Ptr<IdleInstance> instance(new IdleInstance(slot));
    mInstances[slot] = instance;
    return instance;
}

Ptr<IdleInstance> DlgIdleGroup::GetOrCreateInstance(int32_t slot)
{
    Ptr<IdleInstance> instance = FindInstance(slot);
    return instance != nullptr ? instance : CreateInstance(slot);
}

bool DlgIdleGroup::RemoveInstance(int32_t slot)
{
    const auto found = mInstances.find(slot);
    if (found == mInstances.end())
        return false;
    // This reference keeps the instance alive after the map entry is erased. Others who hold the
    // instance keep it too, but with its idles stopped.
    Ptr<IdleInstance> instance = found->second;
    mInstances.erase(found);
    instance->StopAll();
    return true;
}

void DlgIdleGroup::Clear()
{
    // The slots are collected first because RemoveInstance erases from the map, which must not
    // happen while it is being walked.
    std::vector<int32_t> slots;
    for (const auto& [slot, instance] : mInstances)
        slots.push_back(slot);
    for (int32_t slot : slots)
        RemoveInstance(slot);
}

int DlgIdleGroup::CountActiveInstances() const
{
    int active = 0;
    for (const auto& [slot, instance] : mInstances) {
        // Counts slots, not idles: a slot with a current idle and two fading in adds one.
        if (instance != nullptr && instance->IsActive())
            ++active;
    }
    return active;
}

void DlgIdleGroup::TransitionOutAll(int32_t style, float time)
{
    // The instances stay in the map after their idles have left, so a slot keeps its settings for
    // the next idle.
    for (const auto& [slot, instance] : mInstances) {
        if (instance != nullptr)
            instance->TransitionOut(style, time);
    }
}
