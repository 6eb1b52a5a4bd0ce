#include "foundation/DArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An array of size elements 1, 2, ... in a block of exactly capacity slots.
DArray<int> Filled(int size, int capacity)
{
    DArray<int> a;
    if (capacity > 0)
        a.Reserve(capacity);
    for (int i = 0; i < size; ++i)
        a.Add(i + 1);
    return a;
}

std::vector<int> Items(const DArray<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

TEST(DArray, AFullArrayGrowsByItsCapacityStartingAtEight)
{
    DArray<int> a;
    std::vector<int> capacities;
    for (int i = 0; i < 33; ++i) {
        ASSERT_TRUE(a.Add(i));
        if (capacities.empty() || capacities.back() != a.mCapacity)
            capacities.push_back(a.mCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 16, 32, 64}));
    EXPECT_EQ(a[32], 32);
}

TEST(DArray, CopiesKeepTheSourcesCapacityAndAnEmptySourceGivesNoBlock)
{
    const DArray<int> source = Filled(3, 20);
    const DArray<int> copy(source);
    EXPECT_EQ(Items(copy), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(copy.mCapacity, 20);
    EXPECT_NE(copy.mpStorage, source.mpStorage);

    // A capacity without elements (or a damaged negative one) makes no block.
    for (int capacity : {12, -5}) {
        DArray<int> empty;
        empty.mCapacity = capacity;
        const DArray<int> emptyCopy(empty);
        EXPECT_EQ(emptyCopy.mpStorage, nullptr);
        EXPECT_EQ(emptyCopy.mCapacity, 0);
        empty.mCapacity = 0;
    }
}

TEST(DArray, AssignmentNeverShrinksAndTheCapacityOnlyCountsABlockItHas)
{
    struct Case {
        const char* mName;
        int mTargetSize, mTargetCapacity, mSourceSize, mSourceCapacity;
        int mCapacity;       // afterwards
        bool mSameBlock;     // the target's block was kept
    };
    const Case cases[] = {
        {"larger target keeps its block", 2, 16, 3, 8, 16, true},
        {"equal capacities keep the block", 5, 8, 3, 8, 8, true},
        {"smaller target takes the source's capacity", 2, 4, 3, 16, 16, false},
        {"empty target takes a block", 0, 0, 3, 8, 8, false},
        {"empty source into a larger target", 4, 8, 0, 0, 8, true},
        // The block is given up and nothing asks for a new one: no capacity without a block.
        {"empty source with room into a smaller target", 2, 4, 0, 12, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        DArray<int> target = Filled(c.mTargetSize, c.mTargetCapacity);
        const int* block = target.mpStorage;
        DArray<int> source = Filled(c.mSourceSize, c.mSourceCapacity);
        target = source;
        EXPECT_EQ(Items(target), Items(source));
        EXPECT_EQ(target.mCapacity, c.mCapacity);
        EXPECT_EQ(target.mCapacity == 0, target.mpStorage == nullptr);
        if (c.mSameBlock) {
            EXPECT_EQ(target.mpStorage, block);
        }
        // What is left is usable: adding never writes outside the block.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(target.Add(100 + i));
        EXPECT_EQ(target[target.GetSize() - 1], 119);
    }

    DArray<int> self = Filled(3, 8);
    self = *&self;
    EXPECT_EQ(Items(self), (std::vector<int>{1, 2, 3}));
}

} // namespace
