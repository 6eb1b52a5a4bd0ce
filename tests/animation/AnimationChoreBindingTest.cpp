/*
 * Checks how an animation hands its values to a chore resource through the eMetaOp_AddToChoreInst
 * operation. A fixture animation with three values is bound to a fake binding, which supplies the
 * controller, flags and time blocks and records each value it is given. The tests then compare
 * that record: the time range, the values left out, and the result when there is no controller.
 * One test also follows the lock that binding places on the animation's cache entry until the
 * controller releases it.
 */
#include "AnimationFixtures.h"
#include "ControllerTestUtil.h"

#include "animation/Animation.h"
#include "animation/ChoreResourceBinding.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

namespace {

using controllertest::ControllerTest;
using controllertest::MakeController;

// Records what the animation hands over.
class FakeBinding : public ChoreResourceBinding {
public:
    // One AddResourceValue call. The value pointer is borrowed from the fixture, so a record must
    // not outlive the ThreeValues it came from.
    struct Added {
        AnimationValueInterfaceBase* value;
        float start;
        float end;
    };

    Agent* GetAgent() const override { return nullptr; }
    PlaybackController* GetResourceController() const override { return mpController; }
    int32_t GetResourceFlags() const override { return mResourceFlags; }
    int GetResourceBlockCount() const override { return int(mBlocks.size()); }
    // The index is not range-checked, so callers must stay below GetResourceBlockCount().
    void GetResourceBlock(int index, float& start, float& end) const override
    {
        start = mBlocks[size_t(index)].first;
        end = mBlocks[size_t(index)].second;
    }
    bool AddResourceValue(PlaybackController* controller, AnimationValueInterfaceBase* value, float start,
                          float end) override
    {
        // The controller handed back must be the one GetResourceController() gave out; a mismatch
        // is reported, but the value is still recorded.
        EXPECT_EQ(controller, mpController);
        mAdded.push_back({value, start, end});
        return true;
    }

    // Stays null unless a test sets it, which is the case NothingIsBoundWithoutAController relies
    // on.
    PlaybackController* mpController = nullptr;
    int32_t mResourceFlags = 0;
    std::vector<std::pair<float, float>> mBlocks;
    // Kept in call order, so tests can check the order of binding as well as its content.
    std::vector<Added> mAdded;
};

// A two-key bone track, a constant of the agent's own node and a keyframed node track.
struct ThreeValues {
    Animation animation;
    KeyframedValue<float> bone;
    SingleValue<float> nodeConstant;
    KeyframedValue<float> nodeTrack;

    ThreeValues()
    {
        // Both tracks get identical keys, so tests tell them apart by address and kind, not by
        // content.
        for (KeyframedValue<float>* track : {&bone, &nodeTrack}) {
            track->mSamples.AppendElement(animtest::Key(0.0f, 0.0f, eTangentKnot));
            track->mSamples.AppendElement(animtest::Key(1.0f, 1.0f, eTangentKnot));
        }
        bone.SetKind(AnimationValueInterfaceBase::eKindSkeletonNode);
        nodeConstant.SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        nodeTrack.SetKind(AnimationValueInterfaceBase::eKindAgentNode);
        animation.mValues.AppendElement(&bone);
        animation.mValues.AppendElement(&nodeConstant);
        animation.mValues.AppendElement(&nodeTrack);
    }
    // Members are destroyed in reverse order, so animation goes last, after the values it points
    // to. Emptying the list first keeps its destructor from seeing those dead pointers.
    ~ThreeValues() { animation.mValues.mSize = 0; }  // the values are this fixture's
};

int Bind(Animation& animation, FakeBinding& binding)
{
    return Meta::PerformOperation(&animation, GetMetaClassDescription<Animation>(), nullptr, eMetaOp_AddToChoreInst,
                                  &binding);
}

class AnimationChoreBinding : public ControllerTest {};

TEST_F(AnimationChoreBinding, TheTimeRangeSpansTheResourceBlocks)
{
    struct Case {
        std::vector<std::pair<float, float>> blocks;
        float start;
        float end;
    };
    // With no blocks the range is unbounded. Otherwise it runs from the smallest start to the
    // largest end: blocks 1 to 2 and 0.5 to 1.5 give 0.5 to 2.
    const Case cases[] = {
        {{}, -FLT_MAX, FLT_MAX},
        {{{1.0f, 2.0f}, {0.5f, 1.5f}}, 0.5f, 2.0f},
        {{{3.0f, 1.0f}}, 1.0f, 3.0f},  // an end before its start is put in order
    };
    for (const Case& c : cases) {
        ThreeValues values;
        Ptr<PlaybackController> controller = MakeController(4.0f);
        FakeBinding binding;
        binding.mpController = controller.Get();
        binding.mBlocks = c.blocks;
        EXPECT_EQ(Bind(values.animation, binding), eMetaOp_Succeed);
        // Has to be an ASSERT, since the fixed indices below would read past the end of a shorter
        // list.
        ASSERT_EQ(binding.mAdded.size(), 3u);
        for (const FakeBinding::Added& added : binding.mAdded) {
            EXPECT_EQ(added.start, c.start);
            EXPECT_EQ(added.end, c.end);
        }
        EXPECT_EQ(binding.mAdded[0].value, &values.bone);
        EXPECT_EQ(binding.mAdded[2].value, &values.nodeTrack);
    }
}

TEST_F(AnimationChoreBinding, ConstantsWithoutPoseAndAgentNodeValuesAreLeftOutOnRequest)
{
    struct Case {
        bool noPose;
        int32_t resourceFlags;
        std::vector<int> bound;  // indices into bone, node constant, node track
    };
    // eNoPose drops just the constant, index 1, while the agent node track stays.
    // eResourceNoAgentNode drops both agent node values, so adding eNoPose to it changes nothing
    // and the bone track alone remains.
    const Case cases[] = {
        {false, 0, {0, 1, 2}},
        {true, 0, {0, 2}},
        {false, ChoreResourceBinding::eResourceNoAgentNode, {0}},
        {true, ChoreResourceBinding::eResourceNoAgentNode, {0}},
    };
    for (const Case& c : cases) {
        ThreeValues values;
        AnimationValueInterfaceBase* all[] = {&values.bone, &values.nodeConstant, &values.nodeTrack};
        Ptr<PlaybackController> controller = MakeController(1.0f);
        if (c.noPose)
            controller->mFlags.Set(PlaybackController::eNoPose);
        FakeBinding binding;
        binding.mpController = controller.Get();
        binding.mResourceFlags = c.resourceFlags;
        Bind(values.animation, binding);
        std::vector<AnimationValueInterfaceBase*> expected;
        for (int i : c.bound)
            expected.push_back(all[i]);
        std::vector<AnimationValueInterfaceBase*> got;
        for (const FakeBinding::Added& added : binding.mAdded)
            got.push_back(added.value);
        // Comparing whole vectors catches a missing, an extra and a reordered value alike.
        EXPECT_EQ(got, expected) << c.noPose << " " << c.resourceFlags;
    }
}

// A cached animation stays loaded while the resource's controller plays its values, voice or not.
TEST_F(AnimationChoreBinding, TheCacheEntryIsLockedUnderTheController)
{
    for (const bool voice : {false, true}) {
        ThreeValues values;
        HandleObjectInfo* entry = HandleObjectInfo::Create(String("walk.anm"), nullptr, &values.animation);
        values.animation.mpObjectInfo = entry;
        Ptr<PlaybackController> controller = MakeController(1.0f);
        if (voice)
            controller->mFlags.Set(PlaybackController::eVoice);
        FakeBinding binding;
        binding.mpController = controller.Get();
        Bind(values.animation, binding);
        // Binding takes one lock for the whole animation, not one for each of its three values.
        EXPECT_EQ(entry->GetLockCount(), 1) << voice;
        EXPECT_EQ(binding.mAdded.size(), 3u);
        // The lock is released through the controller alone, without the binding or the animation
        // taking part.
        controller->UnlockObjects();
        EXPECT_EQ(entry->GetLockCount(), 0);
        // Detaches the entry before the fixture's animation is destroyed at the end of this pass.
        values.animation.mpObjectInfo = nullptr;
    }
}

TEST_F(AnimationChoreBinding, NothingIsBoundWithoutAController)
{
    ThreeValues values;
    FakeBinding binding;
    EXPECT_EQ(Bind(values.animation, binding), eMetaOp_Fail);
    EXPECT_TRUE(binding.mAdded.empty());
}

} // namespace
