// The built-in platform mapper: its table, the events a platform code queues, and the reverse
// lookup the input-code names use.
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A platform input code is turned into queued input events here, and an input code is looked up
// the other way. The queue and the current mapper are shared through static calls, so SetUp gives
// each test an empty queue, enabled input and a fresh default mapper, and TearDown undoes this.
// The tests read the mapper's table, queue a code and inspect the queue, or ask for the platform
// codes behind an input code.
class PlatformMapper : public ::testing::Test {
protected:
    void SetUp() override
    {
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(true);
        PlatformInputMapper::CreateDefault();
    }
    void TearDown() override
    {
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(false);
        PlatformInputMapper::Release();
    }
    // Reading takes nothing out of the queue, so a test can look at the same events again in
    // detail.
    static std::vector<int> QueuedCodes()
    {
        std::vector<int> codes;
        for (int i = 0; i < InputMapper::GetQueuedEventCount(); ++i)
            codes.push_back(InputMapper::GetQueuedEvent(i).mKey);
        return codes;
    }
};

TEST_F(PlatformMapper, TheDefaultTableHasTheControllersSixteenRowsInOrder)
{
    // Pairs are platform code, then input code. 4352 and 4353 each have two rows, and 4361 stands
    // before 4360, so sorting the table would fail the comparison.
    const std::vector<std::pair<int, int>> expected = {
        {4352, 512}, {4352, 768}, {4353, 513}, {4353, 769}, {4354, 514}, {4355, 515}, {4356, 516}, {4357, 517},
        {4361, 518}, {4360, 519}, {4362, 520}, {4363, 521}, {4364, 527}, {4365, 526}, {4366, 524}, {4367, 525},
    };
    Ptr<PlatformInputMapper> mapper = InputMapper::GetPlatformInputMapper();
    ASSERT_TRUE(mapper);
    std::vector<std::pair<int, int>> rows;
    for (const PlatformInputMapper::EventMapping& row : mapper->mMappings)
        rows.emplace_back(row.mPlatformInputCode, row.mInputCode);
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(mapper->mName.Empty());
}

TEST_F(PlatformMapper, APlatformCodeQueuesEachOfItsInputCodesInTableOrder)
{
    const struct {
        int platformCode;
        // 4368 is one past the table's highest platform code, and 512 is an input code, which must
        // not match as a platform code.
        std::vector<int> queued;
    } cases[] = {{4352, {512, 768}}, {4360, {519}}, {4620, {}}, {4368, {}}, {512, {}}};
    for (const auto& c : cases) {
        InputMapper::QueueEvent(1, 0, 0, 0, nullptr, -1, nullptr);  // a marker: the queue keeps what it had
        PlatformInputMapper::QueuePlatformEvent(c.platformCode, 1, 0.5f, 0.25f, nullptr, 0, nullptr);
        std::vector<int> expected{1};
        expected.insert(expected.end(), c.queued.begin(), c.queued.end());
        EXPECT_EQ(QueuedCodes(), expected) << c.platformCode;
        // Index 0 is the marker, which was queued with other values.
        for (int i = 1; i < InputMapper::GetQueuedEventCount(); ++i) {
            const InputMapper::RawEvent& e = InputMapper::GetQueuedEvent(i);
            EXPECT_EQ(e.mType, 1);
            EXPECT_EQ(e.mX, 0.5f);
            EXPECT_EQ(e.mY, 0.25f);
            EXPECT_EQ(e.mController, 0);
        }
        // Processing the frame empties the queue; otherwise the next case would find this one's
        // events before its marker.
        InputMapper::ProcessFrame();
    }
}

TEST_F(PlatformMapper, ReverseLookupListsEveryPlatformCodeOfAnInputCode)
{
    DArray<int32_t> codes;
    // The leftover 99 shows that a lookup replaces the array's contents, even when it finds
    // nothing, as for 65.
    codes.Add(99);
    const struct {
        int inputCode;
        std::vector<int> platformCodes;
    } cases[] = {{768, {4352}}, {525, {4367}}, {513, {4353}}, {65, {}}};
    for (const auto& c : cases) {
        PlatformInputMapper::GetPlatformCodes(c.inputCode, codes);
        EXPECT_EQ(std::vector<int>(codes.begin(), codes.end()), c.platformCodes) << c.inputCode;
    }
}

TEST_F(PlatformMapper, WithoutAMapperNothingIsQueuedOrFound)
{
    PlatformInputMapper::Release();
    EXPECT_FALSE(InputMapper::GetPlatformInputMapper());
    PlatformInputMapper::QueuePlatformEvent(4352, 0, 0, 0, nullptr, 0, nullptr);
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);
    DArray<int32_t> codes;
    PlatformInputMapper::GetPlatformCodes(768, codes);
    EXPECT_TRUE(codes.IsEmpty());

    // A new default replaces the old one; a holder keeps the old one alive.
    PlatformInputMapper::CreateDefault();
    Ptr<PlatformInputMapper> old = InputMapper::GetPlatformInputMapper();
    PlatformInputMapper::CreateDefault();
    EXPECT_NE(InputMapper::GetPlatformInputMapper().Get(), old.Get());
    // One reference is left, the one held by old, so replacing the mapper gave up its own.
    EXPECT_EQ(old->mRefCount, 1);
    EXPECT_EQ(old->mMappings.GetSize(), 16);
}

} // namespace
