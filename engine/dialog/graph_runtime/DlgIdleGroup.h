#pragma once
// The idle groups that the idle nodes of dialog graphs play into: a group keeps one IdleInstance
// per numbered slot, and an instance plays one looping idle chore at a time, changing from one
// idle to the next with a cut or a fade. An idle that starts while others play takes the next
// higher priority, so that it mixes above them while it fades in; it drops back to the slot's base
// priority once it is the current one.
//
// Settings left unset (-1 s, style 1, priority -99999) come from the slot defaults (the
// background slot's preference) and else from the built-in 0.25 s, eased fade, priority 100.
// Transition styles: 1 the defaults, 2 cut, 3 linear fade, 4 eased fade.
//
// The idle manager owns the groups; this runtime installs the factory that makes them. Main
// thread only.

#include "animation/IdleSlotDefaults.h"
#include "chore/Chore.h"
#include "chore/IdleGroup.h"
#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include <cstdint>

class PlaybackController;

class IdleInstance {
public:
    enum { eStyleDefault = 1, eStyleCut = 2, eStyleLinear = 3, eStyleEased = 4 };

    explicit IdleInstance(int32_t slot);
    IdleInstance(const IdleInstance&) = delete;
    IdleInstance& operator=(const IdleInstance&) = delete;
    ~IdleInstance();

    // Starts the idle over what plays; an idle that is missing or does not load transitions out.
    void Play(const Handle<Chore>& idle, int32_t style, float time);
    // Ends the current idle and those fading in; time 0 stops them at once.
    void TransitionOut(int32_t style, float time);
    bool IsActive() const;
    // Stops every idle and lets go of them (the group calls it before it drops the instance).
    void StopAll();

    // The fade-finished callbacks of the controllers this instance started.
    void OnFadeInFinished(const PlaybackController& controller);
    void OnFadeOutFinished(const PlaybackController& controller);

    // The settings in force, own values first.
    float GetTransitionInTime() const { return ResolveTime(&IdleSlotDefaults::mTransitionInDefault); }
    float GetTransitionTime() const { return ResolveTime(&IdleSlotDefaults::mTransitionDefault); }
    float GetTransitionOutTime() const { return ResolveTime(&IdleSlotDefaults::mTransitionOutDefault); }
    int32_t GetTransitionInStyle() const { return ResolveStyle(&IdleSlotDefaults::mTransitionInDefault); }
    int32_t GetTransitionStyle() const { return ResolveStyle(&IdleSlotDefaults::mTransitionDefault); }
    int32_t GetTransitionOutStyle() const { return ResolveStyle(&IdleSlotDefaults::mTransitionOutDefault); }
    int32_t GetBasePriority() const;

    void ModifyRefCount(int delta);

    // The slot defaults come from the game's preferences; a test without a running engine gives
    // defaults of its own here (null: the preferences again).
    using SlotDefaultsSource = const IdleSlotDefaults* (*)(int slot);
    static void SetSlotDefaultsSourceForTest(SlotDefaultsSource source);

    IdleSlotDefaults mSettings = IdleSlotDefaults::MakeUnset();
    Ptr<PlaybackController> mpCurrent;
    DCArray<Ptr<PlaybackController>> mFadingIn;
    DCArray<Ptr<PlaybackController>> mFadingOut;
    int32_t mNextPriority = 0;
    int32_t mSlot;
    int32_t mRefCount = 0;

private:
    // A new looping controller playing the chore at the next priority; null when it cannot play.
    Ptr<PlaybackController> StartIdle(Chore& chore);
    void RemoveCallbacks(PlaybackController& controller);
    const IdleSlotDefaults* GetSlotDefaults() const;
    float ResolveTime(IdleTransitionSettings IdleSlotDefaults::*which) const;
    int32_t ResolveStyle(IdleTransitionSettings IdleSlotDefaults::*which) const;
};

void PtrModifyRefCount(IdleInstance* instance, int delta);

class DlgIdleGroup : public IdleGroup {
public:
    DlgIdleGroup() = default;
    ~DlgIdleGroup() override;

    // The group of the name from the idle manager, made when missing and create is set; null when
    // there is none or the manager makes groups of another kind.
    static Ptr<DlgIdleGroup> Get(Symbol name, bool create);
    // TransitionOutAll on the group of the name, when it exists.
    static void TransitionOutGroup(Symbol name, int32_t style, float time);

    Ptr<IdleInstance> FindInstance(int32_t slot) const;
    // Null when the slot has an instance already.
    Ptr<IdleInstance> CreateInstance(int32_t slot);
    Ptr<IdleInstance> GetOrCreateInstance(int32_t slot);
    bool RemoveInstance(int32_t slot);
    void Clear();
    int CountActiveInstances() const;
    void TransitionOutAll(int32_t style, float time);

    int CountLiveSlots() const override { return CountActiveInstances(); }

    Map<int32_t, Ptr<IdleInstance>> mInstances;
};

// A new group of this kind (the idle manager makes its new groups through the wiring with this).
IdleGroup* MakeDlgIdleGroup();
