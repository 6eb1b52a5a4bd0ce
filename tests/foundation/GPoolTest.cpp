#include "foundation/ConsoleCapture.h"
#include "foundation/GPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace {

struct Rec {
    void* link;
    uint32_t guard;
    uint32_t value;
};

// Each test uses its own pool class (K differs), since the chunk list belongs to the class.
template <int K>
using SmallPool = GPool<Rec, 4, 2, K>;

template <int K>
std::vector<int> ChunkSizes()
{
    std::vector<int> sizes;
    for (auto* c = SmallPool<K>::GetHeadChunk(); c != nullptr; c = c->mpNext)
        sizes.push_back(c->mEntryCount);
    return sizes;
}

}  // namespace

TEST(GPool, NewPoolHasOneFirstChunkAndNothingUsed)
{
    SmallPool<-10> pool;
    EXPECT_EQ(pool.GetNumChunks(), 1);
    EXPECT_EQ(pool.GetAllocatedBytes(), 4 * sizeof(Rec));
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    EXPECT_EQ(pool.GetFirstSize(), 4);
    EXPECT_EQ(pool.GetSecondSize(), 2);
    EXPECT_EQ(pool.GetReserved(), 0);
}

TEST(GPool, GrowthAddsSecondSizeChunksAheadAndTakesFromTheNewestFirst)
{
    SmallPool<-11> pool;
    std::vector<Rec*> first;
    for (int i = 0; i < 4; ++i)
        first.push_back(pool.Alloc());
    const auto* oldChunk = pool.GetHeadChunk();
    Rec* grown = pool.Alloc();
    EXPECT_EQ((ChunkSizes<-11>()), (std::vector<int>{2, 4}));
    EXPECT_NE(pool.GetHeadChunk(), oldChunk);
    EXPECT_TRUE(pool.GetHeadChunk()->Holds(grown));
    EXPECT_EQ(pool.GetUsedBytes(), 5 * sizeof(Rec));

    // A slot freed in the old chunk is not used while the newer chunk still has room.
    ASSERT_TRUE(pool.Free(first[1]));
    Rec* next = pool.Alloc();
    EXPECT_TRUE(pool.GetHeadChunk()->Holds(next));
    // Now the newest chunk is full, so the old chunk's freed slot comes back.
    EXPECT_EQ(pool.Alloc(), first[1]);
    // Both full again: a third chunk goes to the head.
    pool.Alloc();
    EXPECT_EQ((ChunkSizes<-11>()), (std::vector<int>{2, 2, 4}));
}

TEST(GPool, FreedEntriesComeBackLastFreedFirstWithTheGuardInPlace)
{
    SmallPool<-12> pool;
    Rec* a = pool.Alloc();
    Rec* b = pool.Alloc();
    EXPECT_NE(a->guard, kGPoolGuard);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(a->guard, kGPoolGuard);
    EXPECT_EQ(b->guard, kGPoolGuard);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
}

TEST(GPool, FreeRefusesWhatIsNotAnEntryOfThisPool)
{
    SmallPool<-13> pool;
    SmallPool<-14> other;
    Rec outside{};
    Rec* mine = pool.Alloc();
    Rec* theirs = other.Alloc();
    struct Case {
        const char* what;
        Rec* ptr;
    };
    const Case cases[] = {
        {"null", nullptr},
        {"a stack object", &outside},
        {"another pool's entry", theirs},
        {"inside an entry", reinterpret_cast<Rec*>(reinterpret_cast<char*>(mine) + 4)},
    };
    ConsoleCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(pool.Free(c.ptr));
        EXPECT_EQ(pool.GetUsedBytes(), sizeof(Rec));
    }
    EXPECT_TRUE(pool.Free(mine));
    EXPECT_FALSE(pool.Free(mine)) << "a second free must not put the entry on the list twice";
    EXPECT_EQ(capture.Lines().size(), 2u) << "the misaligned and the double free are reported";
    std::set<Rec*> handedOut;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(handedOut.insert(pool.Alloc()).second);
    EXPECT_EQ(pool.GetNumChunks(), 1);
}

TEST(GPool, ChunkCountersFollowEveryHandOutAndTakeBack)
{
    SmallPool<-15> pool;
    Rec* a = pool.Alloc();
    Rec* b = pool.Alloc();
    pool.Alloc();
    pool.Free(a);
    pool.Free(b);
    pool.Alloc();
    EXPECT_EQ(pool.GetHeadChunk()->mHighWaterMark, 3);
    EXPECT_EQ(pool.GetHeadChunk()->mOperationCount, 6);
    EXPECT_EQ(pool.GetHeadChunk()->mFreeCount, 2);
}

TEST(GPool, FreeEmptyChunksKeepsChunksInUseAndFreesEmptyOnesIncludingTheFirst)
{
    SmallPool<-16> pool;
    std::vector<Rec*> first;
    for (int i = 0; i < 4; ++i)
        first.push_back(pool.Alloc());
    Rec* grown = pool.Alloc();
    pool.FreeEmptyChunks();
    EXPECT_EQ(pool.GetNumChunks(), 2);

    for (Rec* r : first)
        pool.Free(r);
    GPoolBase::FreeEmptyChunksOfAllPools();
    EXPECT_EQ((ChunkSizes<-16>()), (std::vector<int>{2}));
    EXPECT_FALSE(pool.Free(first[0])) << "the first chunk's storage is gone";

    pool.Free(grown);
    pool.FreeEmptyChunks();
    EXPECT_EQ(pool.GetNumChunks(), 0);
    EXPECT_EQ(pool.GetAllocatedBytes(), 0u);
    // Growth after that makes chunks of the second size.
    EXPECT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ((ChunkSizes<-16>()), (std::vector<int>{2}));
}

TEST(GPool, AllocBeforeThePoolObjectExistsGrowsAndTheConstructorAddsItsChunkAhead)
{
    Rec* early = SmallPool<-17>::Alloc();
    EXPECT_EQ((ChunkSizes<-17>()), (std::vector<int>{2}));
    {
        SmallPool<-17> pool;
        EXPECT_EQ((ChunkSizes<-17>()), (std::vector<int>{4, 2}));
        EXPECT_TRUE(pool.Free(early));
    }
    // After the pool object is gone its entries are gone too; freeing is harmless.
    EXPECT_FALSE((SmallPool<-17>::Free(early)));
    EXPECT_EQ((ChunkSizes<-17>()), (std::vector<int>{}));
}

TEST(GPool, AllocWithConstructValueInitialises)
{
    SmallPool<-18> pool;
    Rec* r = pool.Alloc();
    r->value = 77;
    pool.Free(r);
    EXPECT_EQ(pool.Alloc(false)->value, 77u);
    pool.Free(r);
    Rec* c = pool.Alloc(true);
    EXPECT_EQ(c->value, 0u);
    EXPECT_EQ(c->link, nullptr);
}

TEST(GPool, PoolsJoinTheEngineWideListInOrderAndLeaveIt)
{
    auto& pools = GPoolBase::GetPoolList();
    const int before = pools.count;
    {
        SmallPool<-19> a;
        SmallPool<-20> b;
        EXPECT_EQ(pools.count, before + 2);
        EXPECT_EQ(pools.tail, &b);
        EXPECT_EQ(b.prev, &a);
    }
    EXPECT_EQ(pools.count, before);
}

TEST(GPool, AChunkTheHeapCannotGiveIsReportedOnceAndAllocGivesNull)
{
    // The second chunk would need 16 bytes times 2^28: more than any request the heap takes.
    using HugeGrowth = GPool<Rec, 1, 0x10000000, -20>;
    HugeGrowth pool;
    Rec* first = HugeGrowth::Alloc();
    ASSERT_NE(first, nullptr);
    ConsoleCapture console;
    EXPECT_EQ(HugeGrowth::Alloc(), nullptr);
    EXPECT_EQ(console.Lines().size(), 1u);
    EXPECT_TRUE(console.Contains("Heap: allocation of"));
    EXPECT_EQ(pool.GetNumChunks(), 1);
    // The pool is as it was: freeing the one entry makes it available again.
    EXPECT_TRUE(HugeGrowth::Free(first));
    EXPECT_EQ(HugeGrowth::Alloc(), first);
}

TEST(GPool, EntriesNeverHandedOutAreFreeAndComeInAddressOrderAfterTheFreedOnes)
{
    SmallPool<-21> pool;
    Rec* a = pool.Alloc();
    Rec* b = pool.Alloc();
    EXPECT_EQ(b, a + 1);
    Rec* neverUsed = b + 1;
    EXPECT_TRUE(SmallPool<-21>::IsFreeEntry(neverUsed));
    EXPECT_FALSE(SmallPool<-21>::IsFreeEntry(a));
    {
        ConsoleCapture capture;
        EXPECT_FALSE(pool.Free(neverUsed)) << "an entry never handed out is already free";
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
    EXPECT_EQ(pool.GetUsedBytes(), 2 * sizeof(Rec));
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), neverUsed);
    EXPECT_EQ(pool.Alloc(), neverUsed + 1);
    EXPECT_EQ(pool.GetHeadChunk()->mFreeCount, 0);
    EXPECT_EQ(pool.GetNumChunks(), 1);
    // The chunk is full: the next entry comes from a new one.
    Rec* grown = pool.Alloc();
    EXPECT_EQ(pool.GetNumChunks(), 2);
    EXPECT_TRUE(pool.GetHeadChunk()->Holds(grown));
}

// Resident memory of this process in pages (Linux), or -1.
long ResidentPages()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    long size = 0, resident = -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident;
}

TEST(GPool, ALargeFirstChunkTakesNoMemoryUntilItsEntriesAreUsed)
{
    // 64 MB of entries: a pool threaded through all of them at construction would make every page
    // of it resident.
    using LargePool = GPool<Rec, 4 << 20, 2, -22>;
    const long before = ResidentPages();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/statm";
    LargePool pool;
    Rec* first = LargePool::Alloc();
    ASSERT_NE(first, nullptr);
    const long pages = ResidentPages() - before;
    EXPECT_LT(pages, 1024) << "pages made resident by a pool of 16384 pages";
    EXPECT_TRUE(LargePool::Free(first));
}

// With many chunks, each entry is found in its own chunk and nothing between or beyond them is;
// a chunk that is freed is no longer found.
TEST(GPool, ChunkHoldingFindsEveryEntrysChunkAmongManyAndNothingElse)
{
    SmallPool<-40> pool;
    std::vector<Rec*> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back(pool.Alloc());
    ASSERT_GT(pool.GetNumChunks(), 50);
    for (Rec* r : entries) {
        const auto* chunk = SmallPool<-40>::ChunkHolding(r);
        ASSERT_NE(chunk, nullptr);
        EXPECT_TRUE(chunk->Holds(r));
        EXPECT_EQ(SmallPool<-40>::ChunkHolding(reinterpret_cast<char*>(r) + 3), chunk) << "inside the entry";
    }
    Rec outside{};
    EXPECT_EQ(SmallPool<-40>::ChunkHolding(&outside), nullptr);
    EXPECT_EQ(SmallPool<-40>::ChunkHolding(nullptr), nullptr);
    for (const auto* c = SmallPool<-40>::GetHeadChunk(); c != nullptr; c = c->mpNext) {
        EXPECT_EQ(SmallPool<-40>::ChunkHolding(c->mpStorage + size_t(c->mEntryCount) * sizeof(Rec)) == c, false)
            << "one past a chunk's end is not that chunk";
        EXPECT_EQ(SmallPool<-40>::ChunkHolding(c->mpStorage - 1) == c, false);
    }

    // The first half of the entries go and the chunks left empty with them; the rest still find
    // their chunks, and once every chunk is gone nothing is found.
    for (size_t i = 0; i < entries.size() / 2; ++i)
        EXPECT_TRUE(pool.Free(entries[i]));
    pool.FreeEmptyChunks();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto* chunk = SmallPool<-40>::ChunkHolding(entries[i]);
        if (i >= entries.size() / 2) {
            ASSERT_NE(chunk, nullptr);
            EXPECT_FALSE(SmallPool<-40>::IsFreeEntry(entries[i]));
        }
    }
    for (size_t i = entries.size() / 2; i < entries.size(); ++i)
        EXPECT_TRUE(pool.Free(entries[i]));
    pool.FreeEmptyChunks();
    EXPECT_EQ(pool.GetNumChunks(), 0);
    for (Rec* r : entries)
        EXPECT_EQ(SmallPool<-40>::ChunkHolding(r), nullptr);
}

// Every kind of address a pointer handed to the pool may hold, in the first chunk and in a later
// one: only the start of an entry handed out now is live.
TEST(GPool, OnlyTheStartOfAnEntryHandedOutIsLive)
{
    SmallPool<-41> pool;
    std::vector<Rec*> entries;
    for (int i = 0; i < 42; ++i)  // every chunk full
        entries.push_back(pool.Alloc());
    ASSERT_GT(pool.GetNumChunks(), 10);
    ASSERT_TRUE(pool.Free(entries[30]));
    Rec* again = pool.Alloc();
    ASSERT_EQ(again, entries[30]);
    Rec* newest = pool.Alloc();  // from a new chunk, whose second entry is never handed out
    const auto* head = SmallPool<-41>::GetHeadChunk();
    ASSERT_TRUE(head->Holds(newest));
    const Rec* neverUsed = newest + 1;
    ASSERT_TRUE(head->Holds(neverUsed));
    Rec* freed = entries[1];
    ASSERT_TRUE(pool.Free(freed));
    Rec outside{};

    const struct {
        const char* what;
        const void* address;
        bool live;
    } cases[] = {
        {"an entry of the first chunk", entries[0], true},
        {"an entry of a later chunk", entries[20], true},
        {"an entry freed and handed out again", again, true},
        {"the newest entry", newest, true},
        {"a freed entry", freed, false},
        {"an entry never handed out", neverUsed, false},
        {"inside an entry", reinterpret_cast<const char*>(entries[20]) + 4, false},
        {"one past a chunk's end", head->mpStorage + size_t(head->mEntryCount) * sizeof(Rec), false},
        {"just before a chunk", head->mpStorage - 1, false},
        {"an object outside the pool", &outside, false},
        {"null", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SmallPool<-41>::IsLiveEntry(c.address), c.live) << c.what;
        const auto* chunk = SmallPool<-41>::ChunkHolding(c.address);
        if (chunk != nullptr && chunk->StartsEntry(c.address)) {
            EXPECT_EQ(SmallPool<-41>::IsFreeEntry(static_cast<const Rec*>(c.address)), !c.live) << c.what;
        }
    }
}
