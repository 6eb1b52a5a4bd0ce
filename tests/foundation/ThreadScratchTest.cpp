/*
 * Exercises per-thread scratch memory: a large buffer that serves either one lock holder or a
 * stack of allocations, and a small buffer used as a stack. Both stacks are unwound by saving a
 * mark and setting it again. The buffers outlive a test body because they belong to the thread, so
 * the fixture releases them before and after it. Refusals are checked through the returned null,
 * the unchanged mark and the captured console text.
 */
#include "foundation/ThreadScratch.h"

#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
class ThreadScratchTest : public ::testing::Test {
protected:
    void SetUp() override { ReleaseThreadScratch(); }
    void TearDown() override { ReleaseThreadScratch(); }
    ConsoleCapture capture;
};
}

TEST_F(ThreadScratchTest, StartUpLockAndUnlockLeaveTheLargeBufferAllocated)
{
    // Start-up reserves nothing: the first lock allocates the large buffer, and unlocking keeps it
    // for the next user.
    InitMainThreadScratch();
    EXPECT_FALSE(TempBufferIsAllocated());
    ASSERT_NE(TempBufferLock(), nullptr);
    EXPECT_TRUE(TempBufferIsLocked());
    TempBufferUnlock();
    EXPECT_FALSE(TempBufferIsLocked());
    EXPECT_TRUE(TempBufferIsAllocated());
    EXPECT_EQ(TempBufferGetFree(), kTempBufferSize);
}

TEST_F(ThreadScratchTest, AllocRoundsToFourAndRefusesWhatDoesNotFit)
{
    const struct {
        uint32_t size;
        uint32_t advance;
    } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {13, 16}};
    // The cases run on without a rewind, so the mark climbs 0, 4, 8, 12, 20, 36. The pointer
    // handed out is the position before the request, even for size 0.
    for (const auto& c : cases) {
        const uint32_t before = TempBufferGetMark();
        char* current = static_cast<char*>(TempBufferGetCurrent());
        EXPECT_EQ(TempBufferAlloc(c.size), current) << c.size;
        EXPECT_EQ(TempBufferGetMark() - before, c.advance) << c.size;
    }

    TempBufferSetMark(0);
    ASSERT_NE(TempBufferAlloc(kTempBufferSize), nullptr);
    EXPECT_EQ(TempBufferGetFree(), 0u);
    EXPECT_EQ(TempBufferAlloc(1), nullptr);
    EXPECT_EQ(TempBufferGetMark(), kTempBufferSize);

    // Rounding 0xFFFFFFFF up to four in 32 bits would give 0, which would seem to fit; the mark
    // must stay at 8.
    TempBufferSetMark(8);
    EXPECT_EQ(TempBufferAlloc(0xFFFFFFFFu), nullptr);  // no wrap of the position
    EXPECT_EQ(TempBufferGetMark(), 8u);
}

TEST_F(ThreadScratchTest, MarksStackNestedUsers)
{
    void* before = TempBufferGetCurrent();
    const uint32_t mark = TempBufferGetMark();
    ASSERT_NE(TempBufferAlloc(100), nullptr);
    ASSERT_NE(TempBufferAlloc(2000), nullptr);
    // One mark drops both allocations at once, whatever their number or size.
    TempBufferSetMark(mark);
    EXPECT_EQ(TempBufferGetCurrent(), before);

    const uint32_t smallMark = TempBufferSmallGetMark();
    char* a = static_cast<char*>(TempBufferSmallAlloc(3));
    char* b = static_cast<char*>(TempBufferSmallAlloc(5));
    // The small buffer does not round: 3 bytes put the next block at offset 3, and 3 + 5 moves the
    // mark by 8.
    EXPECT_EQ(b - a, 3);
    EXPECT_EQ(TempBufferSmallGetMark(), smallMark + 8);
    TempBufferSmallSetMark(smallMark);
    EXPECT_EQ(TempBufferSmallAlloc(1), a);
}

TEST_F(ThreadScratchTest, SecondLockWhileHeldFailsClearly)
{
    char* first = static_cast<char*>(TempBufferLock());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TempBufferLock(), nullptr);
    EXPECT_TRUE(capture.Contains("TempBufferLock: the scratch buffer is already locked"));
    EXPECT_TRUE(TempBufferIsLocked());
    // Stack use would hand out the holder's bytes too; it is sent to the heap instead.
    EXPECT_EQ(TempBufferAlloc(16), nullptr);

    TempBufferUnlock();
    EXPECT_EQ(TempBufferLock(), first);
    TempBufferUnlock();
    EXPECT_EQ(TempBufferAlloc(16), first);
}

TEST_F(ThreadScratchTest, OutOfRangeRequestsAndMarksAreRefused)
{
    ASSERT_NE(TempBufferSmallAlloc(kTempBufferSmallSize - 10), nullptr);
    EXPECT_EQ(TempBufferSmallAlloc(11), nullptr);
    EXPECT_TRUE(capture.Contains("TempBufferSmallAlloc: 11 bytes do not fit"));
    // The refused 11 bytes took nothing, so the last 10 still fit exactly.
    EXPECT_NE(TempBufferSmallAlloc(10), nullptr);

    TempBufferSetMark(kTempBufferSize + 1);
    TempBufferSmallSetMark(kTempBufferSmallSize + 1);
    // A refused mark leaves the position alone: 0 in the large buffer, completely full in the
    // small one.
    EXPECT_EQ(TempBufferGetMark(), 0u);
    EXPECT_EQ(TempBufferSmallGetMark(), kTempBufferSmallSize);
    EXPECT_EQ(capture.Count("lies outside"), 2u);
}

TEST_F(ThreadScratchTest, EachThreadHasItsOwnBuffers)
{
    void* mine = TempBufferLock();
    ASSERT_NE(mine, nullptr);
    void* theirs = nullptr;
    // Starts as true so that the check below fails unless the thread really wrote its answer.
    bool theirsAllocatedAtStart = true;
    std::thread other([&] {
        theirsAllocatedAtStart = TempBufferIsAllocated();
        theirs = TempBufferLock();
        TempBufferUnlock();
    });
    // Joining first makes the thread's writes visible here and keeps the reference captures valid.
    other.join();
    EXPECT_FALSE(theirsAllocatedAtStart);
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(TempBufferIsLocked());
    TempBufferUnlock();
}
