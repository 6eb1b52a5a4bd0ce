/*
 * Checks the bookkeeping around performance counters. Constructing a counter puts it at the tail
 * of one shared list, while the root array is separate and takes a counter when AddRoot is called.
 * Destroying a counter takes it out of both.
 */
#include "foundation/PerfCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(PerfCounter, CountersJoinTheListInConstructionOrderAndLeaveIt)
{
    using Counters = LinkedList<PerfCounter, 0>;
    const Counters& list = PerfCounter::GetList();
    // The list is shared by the whole process and may already hold counters, so later counts are
    // compared with this one.
    const int before = list.GetCount();
    auto first = std::make_unique<PerfCounter>(String("Rendering"));
    auto twin = std::make_unique<PerfCounter>(String("Rendering"));  // same name, own entry
    EXPECT_EQ(list.GetCount(), before + 2);
    EXPECT_EQ(list.GetTail(), twin.get());
    EXPECT_EQ(Counters::Prev(twin.get()), first.get());
    EXPECT_EQ(first->GetName(), "Rendering");
    EXPECT_TRUE(first->GetChildCalls().empty());
    first.reset();
    EXPECT_EQ(list.GetCount(), before + 1);
    EXPECT_EQ(list.GetTail(), twin.get());
}

TEST(PerfCounter, RootArrayGrowsPastItsFirstEightAndForgetsDestroyedRoots)
{
    PerfCounter& top = PerfCounter::GetTop();
    EXPECT_EQ(&PerfCounter::GetTop(), &top);
    EXPECT_EQ(top.GetName(), "top");
    const uint32_t before = PerfCounter::GetRootCount();
    ASSERT_GE(before, 1u);
    EXPECT_EQ(PerfCounter::GetRoot(0), &top);

    std::vector<std::unique_ptr<PerfCounter>> roots;
    for (int i = 0; i < 20; ++i) {
        roots.push_back(std::make_unique<PerfCounter>(String::ConstructFromInt(i)));
        PerfCounter::AddRoot(roots.back().get());
    }
    ASSERT_EQ(PerfCounter::GetRootCount(), before + 20);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(PerfCounter::GetRoot(before + i), roots[i].get());
    EXPECT_EQ(PerfCounter::GetRoot(before + 20), nullptr);

    // Removing a root closes its gap: the counter at before + 4 moves down to before + 3, so an
    // index is not a lasting handle.
    roots[3].reset();
    EXPECT_EQ(PerfCounter::GetRoot(before + 3), roots[4].get());
    roots.clear();
    EXPECT_EQ(PerfCounter::GetRootCount(), before);
}
