#pragma once
// One entry of a mixer: an animated value played by a controller, with a weight of its own. An
// entry sits in two lists at once: its mixer's active or inactive list (first links) and its
// controller's mMixerEntries (second links), so a controller reaches every entry it feeds when
// its contribution or priority changes, without searching mixers.
//
// The entry holds one count on its controller; the value reference does not count, so whoever
// owns the value removes the entry before the value goes. Entries come from one process-wide
// pool and are made and returned only by AnimationMixerBase.

#include "animation/PlaybackController.h"
#include "foundation/ListNode.h"
#include "foundation/Ptr.h"

#include <cstdint>

class AnimationMixerBase;
class AnimationValueInterfaceBase;
class GPoolBase;

struct AnimationMixerValueInfo : ListNode<AnimationMixerValueInfo, 0>, ListNode<AnimationMixerValueInfo, 1> {
    // Weights below this keep an entry inactive; a weight that is not a number is below it.
    static constexpr float kMinWeight = 0.00001f;

    static bool IsActiveWeight(float weight) { return weight >= kMinWeight; }

    // The entry's weight under its controller's present mixer contribution.
    float GetWeight() const { return mEntryContribution * mpController->mMixerContribution; }

    // Told by the controller, for each of its entries head to tail, after the value changed.
    void OnControllerContributionChanged(float oldContribution, float newContribution);
    void OnControllerPriorityChanged(int32_t oldPriority, int32_t newPriority);

    // A cleared entry from the pool (null when the pool cannot grow), and its return.
    static AnimationMixerValueInfo* Create();
    static void Destroy(AnimationMixerValueInfo* entry);
    // The entry pool, built on first use with room for 20480 entries, growing by 4096.
    static GPoolBase& GetPool();

    AnimationMixerBase* mpMixer = nullptr;
    Ptr<PlaybackController> mpController;
    Ptr<AnimationValueInterfaceBase> mpValue;
    float mEntryContribution = 0.0f;
    // Which of its mixer's lists holds the entry.
    bool mbActive = false;
};
