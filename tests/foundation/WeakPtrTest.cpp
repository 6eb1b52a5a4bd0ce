/*
 * Checks how weak pointers count their hold on an object's slot, and when that slot goes back to
 * its pool. The first pointer bound to a target attaches the slot, and later ones raise its count.
 * It is given back once the target is dead and the count is zero, whichever comes last. Pool use
 * is compared with a figure taken at a test's start, so slots already in use don't matter.
 */
#include "foundation/WeakPtr.h"

#include <gtest/gtest.h>

namespace {

struct Target : WeakPointerID {
    int value = 5;
};

int SlotsInUse()
{
    int used = 0;
    // A chunk adds its entries less its free ones: 8 entries with 5 free add 3.
    for (auto* c = WeakPointerSlot::Pool::GetHeadChunk(); c != nullptr; c = c->mpNext)
        used += c->mEntryCount - c->mFreeCount;
    return used;
}

}  // namespace

TEST(WeakPtr, WeakPointersToOneTargetShareOneCountedSlot)
{
    const int before = SlotsInUse();
    auto* target = new Target;
    EXPECT_EQ(target->mpWeakPointerSlot, nullptr);
    WeakPtr<Target> a(target);
    ASSERT_NE(target->mpWeakPointerSlot, nullptr);
    EXPECT_EQ(target->mpWeakPointerSlot->mCount, 1);
    WeakPtr<Target> b;
    b = target;
    WeakPtr<Target> c(b);
    EXPECT_EQ(a.GetSlot(), b.GetSlot());
    EXPECT_EQ(target->mpWeakPointerSlot->mCount, 3);
    a = target;  // the same target again
    EXPECT_EQ(target->mpWeakPointerSlot->mCount, 3);
    EXPECT_EQ(a->value, 5);
    EXPECT_EQ(SlotsInUse(), before + 1);
    a.Reset();
    b.Reset();
    c.Reset();
    // Idle: still attached with count 0 until the target dies.
    EXPECT_EQ(target->mpWeakPointerSlot->mCount, 0);
    EXPECT_EQ(SlotsInUse(), before + 1);
    // The count is already 0, so the target's death alone gives the slot back.
    delete target;
    EXPECT_EQ(SlotsInUse(), before);
}

TEST(WeakPtr, ReadNullOnceTheTargetDiesAndTheLastReleaseReturnsTheSlot)
{
    const int before = SlotsInUse();
    auto* target = new Target;
    WeakPtr<Target> a(target);
    WeakPtr<Target> b(a);
    delete target;
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_FALSE(b);
    a.Reset();
    EXPECT_EQ(SlotsInUse(), before + 1) << "b still holds the slot";
    b = nullptr;
    EXPECT_EQ(SlotsInUse(), before);
}

TEST(WeakPtr, RebindingMovesTheCountBetweenTargets)
{
    Target x, y;
    WeakPtr<Target> w(&x);
    WeakPtr<Target> other(&y);
    // The slot of x drops from 1 to 0 while that of y rises from 1 to 2.
    w = other;
    EXPECT_EQ(w.Get(), &y);
    EXPECT_EQ(x.mpWeakPointerSlot->mCount, 0);
    EXPECT_EQ(y.mpWeakPointerSlot->mCount, 2);
    w = w;  // self-assignment keeps the count
    EXPECT_EQ(y.mpWeakPointerSlot->mCount, 2);
}

TEST(WeakPtr, ACopiedTargetDoesNotShareTheOriginalsSlot)
{
    const int before = SlotsInUse();
    {
        // The inner scope destroys copy, w and original, in that order, before the final slot
        // count.
        Target original;
        WeakPtr<Target> w(&original);
        Target copy(original);
        EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
        copy = original;
        EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
        EXPECT_EQ(w.Get(), &original);
    }
    EXPECT_EQ(SlotsInUse(), before);
}
