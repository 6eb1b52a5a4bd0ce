// The chore's records as code builds and edits them: defaults, lookups, length, removal with
// renumbering, and the counts that follow the arrays.
#include "ChoreFixtures.h"

#include "animation/KeyframedValue.h"

#include <vector>

namespace choretest {
namespace {

using Indices = std::vector<int32_t>;

// Copies the engine's array into a std::vector, so that a test can compare a whole index list,
// order and duplicates included, with one expectation.
Indices ToVector(const DCArray<int32_t>& array)
{
    return Indices(array.begin(), array.end());
}

// Pins the values a fresh record has before anything is read or set. The file tests lean on some
// of them, such as the background loop being on, so a changed default shows up here first.
TEST_F(ChoreTest, NewRecordsHoldTheirDefaults)
{
    Chore chore;
    EXPECT_TRUE(chore.mbChoreBackgroundLoop);
    EXPECT_FALSE(chore.mbChoreBackgroundFade || chore.mbEndPause || chore.mbResetNavCamsOnExit);
    EXPECT_EQ(chore.mLength, 0.0f);
    EXPECT_EQ(chore.mRenderDelay, 0);

    ChoreResource resource;
    EXPECT_EQ(resource.mResLength, 2.0f);
    EXPECT_EQ(resource.mPriority, 1);
    EXPECT_TRUE(resource.mbEnabled);
    EXPECT_TRUE(resource.mbViewEmptyGraphs);
    EXPECT_FALSE(resource.mbEmbedded || resource.mbIsAgentResource || resource.mbNoPose || resource.mbViewGraphs ||
                 resource.mbViewProperties || resource.mbViewResourceGroups);
    EXPECT_TRUE(resource.mResourceProperties.mPropertyFlags.Test(4)) << "made with property flag 4";
    // A resource made on its own belongs to no chore. The back pointer is filled in only once a
    // chore holds the resource, as the next test checks.
    EXPECT_EQ(resource.mpChore, nullptr);

    const ChoreResource::Block block;
    EXPECT_EQ(block.mScale, 1.0f);
    EXPECT_FALSE(block.mbLoopingBlock || block.mbSelected);

    const ChoreAgent agent;
    EXPECT_FALSE(agent.mAttachment.mbDoAttach);
    EXPECT_TRUE(agent.mAttachment.mbAttachPreserveWorldPos);
    EXPECT_FALSE(agent.mAttachment.mbLeaveAttachedWhenComplete);
    EXPECT_EQ(agent.mAttachment.mAttachQuat, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Chore::DefaultTransitionTime(), 0.25f);
}

TEST_F(ChoreTest, RecordsPointBackAndCountsFollowTheArrays)
{
    Chore chore;
    FillTwoResources(chore);
    EXPECT_EQ(chore.mNumResources, 2);
    EXPECT_EQ(chore.mNumAgents, 2);
    EXPECT_EQ(chore.GetResource(1)->mpChore, &chore);
    EXPECT_EQ(chore.GetAgent(1)->mpChore, &chore);
    // Removing agent 0 moves "Demo Actor" from index 1 to 0. mNumAgents is a member of its own,
    // stored in the file, so it must be brought down together with the array.
    chore.RemoveAgent(0);
    EXPECT_EQ(chore.mNumAgents, 1);
    EXPECT_EQ(chore.GetAgent(0)->mAgentName, String("Demo Actor"));
    chore.RemoveAll();
    EXPECT_EQ(chore.mNumResources, 0);
    EXPECT_EQ(chore.mNumAgents, 0);
    // Neither size can be negative, so a sum of 0 means that both arrays are empty.
    EXPECT_EQ(chore.GetNumResources() + chore.GetNumAgents(), 0);
    // An emptied chore takes records again.
    FillTwoResources(chore);
    EXPECT_EQ(chore.GetNumResources(), 2);
    EXPECT_EQ(chore.mNumAgents, 2);
    EXPECT_EQ(chore.GetResource(1)->mpChore, &chore);
}

TEST_F(ChoreTest, AgentsAndResourcesAreFoundByNameAndIndex)
{
    Chore chore;
    FillTwoResources(chore);
    struct Case {
        const char* mName;
        int mIndex;
    };
    // Names match whole and without regard to case: "GUIDE" finds agent 0, while the prefix
    // "Guid", the empty name and "Guide " with its trailing blank give -1.
    for (const Case& c : {Case{"Guide", 0}, Case{"GUIDE", 0}, Case{"guide", 0}, Case{"demo actor", 1},
                          Case{"Guid", -1}, Case{"", -1}, Case{"Guide ", -1}})
        EXPECT_EQ(chore.FindAgent(String(c.mName)), c.mIndex) << c.mName;
    // With two agents, 2 is the first index past the end. An index out of range gives null and not
    // a failure, so the result of a missed FindAgent can be passed straight to GetAgent.
    for (int index : {-1, 2, 1000})
        EXPECT_EQ(chore.GetAgent(index), nullptr) << index;
    for (int index : {-1, 2, -100000})
        EXPECT_EQ(chore.GetResource(index), nullptr) << index;
    EXPECT_EQ(chore.GetResource(1)->mResName, String("talk.chore"));

    // The list starts with an entry to show that GetAgentNames appends: "before" stays at 0 and
    // the two agents follow in their order.
    DCArray<String> names;
    names.AppendElement(String("before"));
    chore.GetAgentNames(names);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[1], String("Guide"));
    EXPECT_EQ(names[2], String("Demo Actor"));
}

TEST_F(ChoreTest, AnAgentListsAResourceOnce)
{
    ChoreAgent agent;
    // The second 2 and the second 0 are ignored, so each index keeps the place of its first
    // appearance: 2, 0, 1.
    for (int index : {2, 0, 2, 1, 0})
        agent.AddResource(index);
    EXPECT_EQ(ToVector(agent.mResources), (Indices{2, 0, 1}));
}

TEST_F(ChoreTest, RemovingAResourceRenumbersEveryAgentsList)
{
    struct Case {
        Indices mBefore;
        int mRemoved;
        Indices mAfter;
    };
    // Entries equal to the removed index go, and larger ones drop by one. Removing 1 from {2, 1,
    // 1} deletes both 1s and turns the 2 into 1. The indices 3 and -1 name no resource and change
    // nothing.
    const Case cases[] = {
        {{0, 1, 2}, 1, {0, 1}},
        {{2, 1, 1}, 1, {1}},
        {{0, 1, 2}, 0, {0, 1}},
        {{2, 0}, 2, {0}},
        {{0, 1, 2}, 3, {0, 1, 2}},
        {{0, 1, 2}, -1, {0, 1, 2}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        Chore chore;
        // The priority serves as a mark of the original position, so that the resource that moved
        // can be recognised after the removal.
        for (int i = 0; i < 3; ++i)
            chore.AddResource()->mPriority = i;
        ChoreAgent* agent = chore.AddAgent();
        // Appended to the array directly, because the agent's AddResource skips duplicates and the
        // {2, 1, 1} case needs them.
        for (int32_t index : c.mBefore)
            agent->mResources.AppendElement(index);
        chore.RemoveResource(c.mRemoved);
        EXPECT_EQ(ToVector(agent->mResources), c.mAfter) << "removing " << c.mRemoved;
        const bool removed = c.mRemoved >= 0 && c.mRemoved < 3;
        EXPECT_EQ(chore.mNumResources, removed ? 2 : 3);
        if (removed && c.mRemoved == 1) {
            EXPECT_EQ(chore.GetResource(1)->mPriority, 2) << "later resources move down in order";
        }
    }
}

TEST_F(ChoreTest, ALengthOfZeroOrLessMeasuresTheChore)
{
    using Blocks = std::vector<std::pair<float, float>>;
    struct Case {
        float mAsked;
        std::vector<Blocks> mResources;
        float mControlKeyTime;  // < 0: no control value
        float mExpected;
    };
    // Within a resource the last block in the list decides, not the latest end: {0, 3} then {1, 2}
    // measures 2. Between resources the greatest end wins, and a control value counts like a block
    // end, so 5 beats 2.75. A resource without blocks adds nothing, whatever its mResLength.
    const Case cases[] = {
        {4.5f, {{{0.0f, 9.0f}}}, -1.0f, 4.5f},
        {0.0f, {}, -1.0f, 0.0f},
        {0.0f, {{}}, -1.0f, 0.0f},
        {0.0f, {{{0.0f, 3.0f}, {1.0f, 2.0f}}}, -1.0f, 2.0f},
        {-1.0f, {{{0.0f, 1.0f}}, {{0.5f, 1.5f}}}, -1.0f, 1.5f},
        {0.0f, {{{0.0f, 1.0f}}}, 2.75f, 2.75f},
        {0.0f, {{{0.0f, 5.0f}}}, 2.75f, 5.0f},
    };
    for (const Case& c : cases) {
        Chore chore;
        // A value that no case expects, so that a SetLength which leaves the member alone cannot
        // pass, not even where 0 is expected.
        chore.mLength = 99.0f;
        for (const Blocks& blocks : c.mResources) {
            ChoreResource* resource = chore.AddResource();
            for (const auto& [start, end] : blocks)
                resource->mBlocks.AppendElement(MakeBlock(start, end));
        }
        if (c.mControlKeyTime >= 0.0f) {
            auto* value = new KeyframedValue<float>();
            value->mName = Symbol("time");
            KeyframedValueSample<float> sample;
            // One sample is enough: its time is taken as the end of the control value.
            sample.mTime = c.mControlKeyTime;
            value->mSamples.AppendElement(sample);
            chore.AddResource()->mControlAnimation.AddAnimatedValue(value);
        }
        chore.SetLength(c.mAsked);
        EXPECT_FLOAT_EQ(chore.mLength, c.mExpected) << "asked " << c.mAsked;
    }
}

TEST_F(ChoreTest, TheTypeOperationsAnswerForTheChore)
{
    Chore chore;
    FillTwoResources(chore);
    MetaClassDescription* type = GetMetaClassDescription<Chore>();
    // The last argument of PerformOperation depends on the operation: here it receives the length,
    // below it hands in the new name or collects results.
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(&chore, type, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 3.0f);
    String name("renamed.chore");
    EXPECT_EQ(Meta::PerformOperation(&chore, type, nullptr, eMetaOp_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_EQ(chore.mName, name);

    MetaObjectState before;
    Meta::PerformOperation(&chore, type, nullptr, eMetaOp_ObjectState, &before);
    // Only an agent's name changes between the two states. Agents are not among the chore's
    // described members, so the chore's own operation has to add them to the checksum.
    chore.GetAgent(1)->mAgentName = String("Someone Else");
    MetaObjectState after;
    Meta::PerformOperation(&chore, type, nullptr, eMetaOp_ObjectState, &after);
    EXPECT_NE(before.mChecksum, after.mChecksum) << "the agents' state counts";

    // The set holds plain pointers to the agents found and is not freed by itself, hence the
    // matching DeleteVoidPtrSet at the end.
    MetaCollectTyped collect = StdSet::NewVoidPtrSet(GetMetaClassDescription<ChoreAgent>());
    EXPECT_NE(Meta::PerformOperation(&chore, type, nullptr, eMetaOp_CollectTyped, &collect), eMetaOp_Fail);
    EXPECT_EQ(collect.mpObjects->size(), 2u);
    EXPECT_EQ(collect.mpObjects->count(chore.GetAgent(0).Get()), 1u);
    StdSet::DeleteVoidPtrSet(collect);
}

TEST_F(ChoreTest, ACachedChoreKeepsItsOwnEntry)
{
    // Made with New and handed to the cache, so the test must not delete it.
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    const Ptr<HandleObjectInfo> entry = mCache->AddCachedObject<Chore>(String("own.chore"), chore);
    EXPECT_EQ(chore->GetHandleObjectInfo(), entry.Get());
    // The local Ptr holds the entry without being a handle, so it does not raise this count.
    EXPECT_EQ(entry->GetHandleCount(), 2) << "the cache and the chore";
}

} // namespace
} // namespace choretest
