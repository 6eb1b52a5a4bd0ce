#pragma once
// The type-independent half of every mixer: the entries of one target (an agent property, a
// skeleton node's position or rotation, a mesh parameter), each an animated value played by a
// controller. Entries whose weight counts are active and kept in descending order of their
// controllers' priority, the newest first within a priority; the others wait, in order of
// arrival, until their controller's contribution brings them in. Entries move only when their
// controller tells them of a change (PlaybackController::SetMixerContribution, SetPriority).
//
// The typed half, AnimationMixer<T,N>, mixes the active entries into one value.
// Main thread only.

#include "animation/AnimationValueInterfaceBase.h"
#include "foundation/LinkedList.h"

struct AnimationMixerValueInfo;

class AnimationMixerBase : public AnimationValueInterfaceBase {
public:
    using ValueList = LinkedList<AnimationMixerValueInfo, 0>;

    AnimationMixerBase() = default;
    // A copy takes the name, flags and contribution; entries belong to one mixer and stay.
    AnimationMixerBase(const AnimationMixerBase& other);
    // Lets go of every entry; the controllers play on.
    ~AnimationMixerBase() override;

    float GetCurrentContribution(float) const override { return mCurrentContribution; }
    // One more entry for the value under the controller (which must not be null); second,
    // lower and upper are not used by mixing.
    void AddValue(PlaybackController* controller, const Ptr<AnimationValueInterfaceBase>& value, float contribution,
                  const Ptr<AnimationValueInterfaceBase>& second, float lower, float upper) override;
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value, float contribution = 1.0f);
    // Every entry the controller feeds into this mixer.
    void RemoveValue(PlaybackController* controller) override;

    // Places an entry in the active list at the front of the run of its controller's priority.
    void InsertActive(AnimationMixerValueInfo* entry);
    // Places an entry at the tail of the inactive list.
    void AppendInactive(AnimationMixerValueInfo* entry);

    ValueList mInactiveValues;
    ValueList mActiveValues;
    float mCurrentContribution = 0.0f;

private:
    [[gnu::cold]] void ReportWrongType(AnimationValueInterfaceBase* value);
    // Out of its list and its controller's, then back to the pool.
    void ReleaseEntry(AnimationMixerValueInfo* entry);
};
