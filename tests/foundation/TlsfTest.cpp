/*
 * Tests a pool allocator that keeps its control data and its blocks inside one caller-supplied
 * region. Most checks compare lists of blocks taken by walking the heap before and after an
 * operation, then run tlsf_check for internal consistency. A pool whose blocks have been freed
 * must return to a single free block covering the usable size, which shows that nothing leaked and
 * that neighbours merged. The closing tests drive long pseudo-random sequences and verify the
 * stored data as well.
 */
#include "foundation/Tlsf.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One block as the heap walk reports it. The defaulted comparison lets whole snapshots be
// compared, so a failed call can be shown to have changed no address, size or state.
struct BlockInfo {
    void* ptr;
    size_t size;
    bool used;
    bool operator==(const BlockInfo&) const = default;
};

std::vector<BlockInfo> Blocks(tlsf_pool pool)
{
    std::vector<BlockInfo> blocks;
    // The lambda captures nothing, as it must to convert to the plain function pointer the walker
    // takes; the vector travels through the user pointer instead.
    tlsf_walk_heap(
        pool,
        [](void* ptr, size_t size, int used, void* user) {
            static_cast<std::vector<BlockInfo>*>(user)->push_back({ptr, size, used != 0});
        },
        &blocks);
    return blocks;
}

// A region on the engine's alignment with a pool over it.
class Pool {
public:
    // The vector of 64-bit words gives eight-byte alignment, and the extra word covers sizes that
    // are not a multiple of eight. The pool handle points into this storage, so a copied Pool
    // would still refer to the original's memory.
    explicit Pool(size_t bytes) : mMemory(bytes / 8 + 1), mBytes(bytes)
    {
        mPool = tlsf_create(mMemory.data(), bytes);
    }
    tlsf_pool Get() const { return mPool; }
    char* Region() { return reinterpret_cast<char*>(mMemory.data()); }
    // The size of the one free block in an empty pool: the region rounded down to four, less the
    // fixed overhead. For 4096 bytes this is 4096 - 3180 = 916.
    size_t Usable() const { return (mBytes & ~size_t(3)) - tlsf_size(); }

private:
    std::vector<uint64_t> mMemory;
    size_t mBytes;
    tlsf_pool mPool;
};

constexpr size_t kTwoMegabytes = 0x200000;

} // namespace

TEST(Tlsf, TwoMegabyteRegionGivesOneFreeBlockAfterTheControlArea)
{
    EXPECT_EQ(tlsf_size(), 3180u);
    Pool pool(kTwoMegabytes);
    ASSERT_EQ(pool.Get(), static_cast<void*>(pool.Region()));
    const auto blocks = Blocks(pool.Get());
    ASSERT_EQ(blocks.size(), 1u);
    // 2097152 - 3180 = 2093972. With the data starting at offset 3176 it ends at 2097148, leaving
    // four bytes for the sentinel.
    EXPECT_EQ(blocks[0].size, 2093972u);
    EXPECT_FALSE(blocks[0].used);
    // The free block's size word follows the control area; its data ends where the sentinel's
    // size word ends the region.
    EXPECT_EQ(static_cast<char*>(blocks[0].ptr) - pool.Region(), 3176);
    EXPECT_EQ(tlsf_check(pool.Get()), 0);
}

TEST(Tlsf, RegionSizeLimits)
{
    struct Case { size_t bytes; bool ok; size_t block; };
    // The limits follow from the overhead of 3180: 3192 leaves the minimum block of 12, and 3195
    // is rounded down to the same. 1073745004 leaves exactly 0x40000000, so the next multiple of
    // four is refused.
    const Case cases[] = {
        {3191, false, 0}, {3192, true, 12}, {3195, true, 12}, {3196, true, 16},
        {1073745008, false, 0}, {size_t(1) << 33, false, 0},
    };
    std::vector<uint64_t> memory(4096);
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // Sizes beyond the buffer fail before anything is written.
        tlsf_pool pool = tlsf_create(memory.data(), c.bytes);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.ok) {
            ASSERT_NE(pool, nullptr) << c.bytes;
            EXPECT_EQ(out, "");
            const auto blocks = Blocks(pool);
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].size, c.block);
        } else {
            EXPECT_EQ(pool, nullptr) << c.bytes;
            EXPECT_EQ(out, "tlsf_create: Pool size must be between 3192 and 1073745004 bytes.\n");
        }
    }
}

TEST(Tlsf, LargestRegionHoldsItsOneGigabyteBlock)
{
    // The block of exactly 1 GB lies one size class beyond the table; it must still be listed,
    // found and coalesced without touching memory outside the control area.
    const size_t bytes = 1073745004;
    // Reserves address space without committing a gigabyte; pages get memory when they are first
    // touched.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    tlsf_pool pool = tlsf_create(memory, bytes);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Blocks(pool)[0].size, 0x40000000u);
    EXPECT_EQ(tlsf_check(pool), 0);

    void* whole = tlsf_malloc(pool, 0x3FFFFFFC);
    ASSERT_NE(whole, nullptr);
    // The request is four bytes short of the block. That remainder is too small to form a block of
    // its own, so the caller receives the full size.
    EXPECT_EQ(tlsf_block_size(whole), 0x40000000u);
    tlsf_free(pool, whole);

    void* a = tlsf_malloc(pool, 100);
    void* b = tlsf_malloc(pool, 0x3F800000);  // beyond the rounded classes; the big block fits
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tlsf_check(pool), 0);
    // Of the gigabyte, roughly 8 MB remain beside a and b.
    EXPECT_EQ(tlsf_malloc(pool, 0x3FFFFFFC), nullptr);  // the rest is too small
    tlsf_free(pool, a);
    tlsf_free(pool, b);
    // Freeing a and then b must merge three pieces back into the original block, the one size that
    // lies past the table.
    const auto blocks = Blocks(pool);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 0x40000000u);
    EXPECT_EQ(tlsf_check(pool), 0);
    munmap(memory, bytes);
}

TEST(Tlsf, RequestsAreRoundedToFourWithATwelveByteMinimum)
{
    Pool pool(kTwoMegabytes);
    struct Case { size_t request; size_t block; };
    // Rounding goes to the next multiple of four, not to a size class: 17 gives 20, and 1000 stays
    // 1000. Below 12 the minimum applies.
    const Case cases[] = {{1, 12}, {4, 12}, {12, 12}, {13, 16}, {16, 16}, {17, 20}, {127, 128}, {1000, 1000}};
    for (const Case& c : cases) {
        void* p = tlsf_malloc(pool.Get(), c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tlsf_block_size(p), c.block) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
        tlsf_free(pool.Get(), p);
    }
    EXPECT_EQ(tlsf_block_size(nullptr), 0u);
    EXPECT_EQ(tlsf_check(pool.Get()), 0);
}

TEST(Tlsf, ImpossibleRequestsGiveNullAndLeaveThePoolUnchanged)
{
    Pool pool(kTwoMegabytes);
    // Holds part of the pool, so the last request below, which equals the whole usable size, can
    // no longer fit.
    void* kept = tlsf_malloc(pool.Get(), 64);
    const auto before = Blocks(pool.Get());
    // Zero, the one-gigabyte limit itself, one byte above it, a size wider than 32 bits, and a
    // valid size the pool cannot supply.
    const size_t requests[] = {0, 0x40000000, 0x40000001, size_t(1) << 40, 2093972};
    for (size_t r : requests) {
        EXPECT_EQ(tlsf_malloc(pool.Get(), r), nullptr) << r;
        EXPECT_EQ(tlsf_memalign(pool.Get(), 16, r), nullptr) << r;
        EXPECT_EQ(Blocks(pool.Get()), before) << r;
    }
    // Alignments that are not powers of two, or too large to leave room, fail the same way.
    EXPECT_EQ(tlsf_memalign(pool.Get(), 24, 16), nullptr);
    EXPECT_EQ(tlsf_memalign(pool.Get(), 0x40000000, 16), nullptr);
    EXPECT_EQ(Blocks(pool.Get()), before);
    tlsf_free(pool.Get(), kept);
    EXPECT_EQ(tlsf_check(pool.Get()), 0);
}

TEST(Tlsf, FreeingInAnyOrderCoalescesToOneBlock)
{
    // Must start sorted, since next_permutation stops after the last ordering; from here it visits
    // all six.
    std::array<int, 3> order{0, 1, 2};
    do {
        Pool pool(kTwoMegabytes);
        // Braced initialisers are evaluated left to right, so the three blocks are carved in index
        // order. Freeing 0, 2, 1 then makes the middle block merge with both sides at once.
        void* blocks[3] = {tlsf_malloc(pool.Get(), 100), tlsf_malloc(pool.Get(), 200), tlsf_malloc(pool.Get(), 300)};
        for (int i : order) {
            tlsf_free(pool.Get(), blocks[i]);
            ASSERT_EQ(tlsf_check(pool.Get()), 0);
        }
        const auto after = Blocks(pool.Get());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].size, pool.Usable());
        EXPECT_FALSE(after[0].used);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Tlsf, FreeOfNullOrOfAFreeBlockDoesNothing)
{
    Pool pool(kTwoMegabytes);
    void* a = tlsf_malloc(pool.Get(), 40);
    // Separates a from the free remainder, so a stays a block of its own after it is freed and the
    // second free meets a valid free block.
    void* b = tlsf_malloc(pool.Get(), 40);
    tlsf_free(pool.Get(), nullptr);
    tlsf_free(pool.Get(), a);
    const auto before = Blocks(pool.Get());
    tlsf_free(pool.Get(), a);
    EXPECT_EQ(Blocks(pool.Get()), before);
    EXPECT_EQ(tlsf_check(pool.Get()), 0);
    tlsf_free(pool.Get(), b);
    EXPECT_EQ(Blocks(pool.Get()).size(), 1u);
}

TEST(Tlsf, ReallocGrowsAndShrinksInPlaceOnlyIntoAFreeNeighbour)
{
    Pool pool(kTwoMegabytes);
    tlsf_pool p = pool.Get();
    char* a = static_cast<char*>(tlsf_malloc(p, 64));
    std::memcpy(a, "0123456789", 10);

    // Next block free: growing and shrinking stay in place.
    EXPECT_EQ(tlsf_realloc(p, a, 500), a);
    EXPECT_EQ(tlsf_block_size(a), 500u);
    EXPECT_EQ(tlsf_realloc(p, a, 40), a);
    EXPECT_EQ(tlsf_block_size(a), 40u);
    EXPECT_EQ(std::memcmp(a, "0123456789", 10), 0);
    EXPECT_EQ(tlsf_check(p), 0);

    // Next block in use: even a shrink moves, copying the first n bytes.
    void* fence = tlsf_malloc(p, 16);
    char* moved = static_cast<char*>(tlsf_realloc(p, a, 8));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    // Eight bytes are copied, the new size and not the old block's 40.
    EXPECT_EQ(std::memcmp(moved, "01234567", 8), 0);
    EXPECT_EQ(tlsf_check(p), 0);

    // Null allocates; size 0 frees.
    void* fresh = tlsf_realloc(p, nullptr, 24);
    EXPECT_EQ(tlsf_block_size(fresh), 24u);
    EXPECT_EQ(tlsf_realloc(p, fresh, 0), nullptr);
    tlsf_free(p, fence);
    tlsf_free(p, moved);
    // One block at the end also proves that the move freed the old copy of a.
    EXPECT_EQ(Blocks(p).size(), 1u);
}

TEST(Tlsf, FailedReallocKeepsTheBlock)
{
    // The usable size is 8192 - 3180 = 5012, so the later request for 6000 is a legal size that
    // this pool can never meet.
    Pool pool(8192);
    tlsf_pool p = pool.Get();
    char* a = static_cast<char*>(tlsf_malloc(p, 100));
    std::memset(a, 'k', 100);
    const auto freeNext = Blocks(p);
    // Too large, with a free neighbour: the block must not be trimmed to nothing.
    EXPECT_EQ(tlsf_realloc(p, a, 0x40000000), nullptr);
    EXPECT_EQ(Blocks(p), freeNext);
    // Larger than the pool, with the neighbour in use.
    void* fence = tlsf_malloc(p, 16);
    const auto before = Blocks(p);
    EXPECT_EQ(tlsf_realloc(p, a, 6000), nullptr);
    EXPECT_EQ(Blocks(p), before);
    EXPECT_EQ(tlsf_block_size(a), 100u);
    // A failed call leaves the caller owning the old block, with size and contents as they were.
    EXPECT_EQ(std::count(a, a + 100, 'k'), 100);
    tlsf_free(p, fence);
    tlsf_free(p, a);
    EXPECT_EQ(tlsf_check(p), 0);
}

TEST(Tlsf, MemalignGivesAlignedBlocksAndKeepsTheGapFree)
{
    for (size_t align : {1, 2, 4, 8, 16, 32, 64, 256, 4096}) {
        Pool pool(kTwoMegabytes);
        tlsf_pool p = pool.Get();
        std::vector<void*> blocks;
        // Varying sizes shift the following blocks through every 4-byte offset.
        for (size_t size : {1, 12, 13, 20, 24, 100, 1000, 3}) {
            void* b = tlsf_memalign(p, align, size);
            ASSERT_NE(b, nullptr) << align << " " << size;
            // Alignments 1 and 2 still yield multiples of four, the pool's own granularity.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % std::max<size_t>(align, 4), 0u) << align << " " << size;
            EXPECT_GE(tlsf_block_size(b), size);
            // Fills the requested bytes, so a block that overlapped its neighbour's size word
            // would show up in the check that follows.
            std::memset(b, 0xEE, size);
            ASSERT_EQ(tlsf_check(p), 0) << align << " " << size;
            blocks.push_back(b);
        }
        for (void* b : blocks)
            tlsf_free(p, b);
        const auto after = Blocks(p);
        ASSERT_EQ(after.size(), 1u);
        // The gaps left in front of aligned blocks must merge as well, or more than one block
        // would remain.
        EXPECT_EQ(after[0].size, pool.Usable());
    }
}

TEST(Tlsf, NullWalkerPrintsEachBlock)
{
    Pool pool(4096);
    void* a = tlsf_malloc(pool.Get(), 20);
    testing::internal::CaptureStdout();
    tlsf_walk_heap(pool.Get(), nullptr, nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[128];
    // Sizes are printed in hexadecimal: 20 appears as 14. The free block's data starts 24 bytes
    // on, after 20 bytes of data and a four-byte size word, and its size is 916 - 24 = 892, or
    // 37c.
    std::snprintf(expected, sizeof expected, "\t%p used size: 14\n\t%p free size: %x\n", a,
                  static_cast<char*>(a) + 24, unsigned(pool.Usable() - 24));
    EXPECT_EQ(out, expected);
}

namespace {

// A fixed pseudo-random mix of operations; each live block carries a pattern that must survive,
// and the pool must check clean after every step.
void RunMixedOperations(size_t poolBytes, uint32_t largeSize, uint32_t smallSize, uint32_t seed, bool expectExhaustion)
{
    Pool pool(poolBytes);
    tlsf_pool p = pool.Get();
    struct Live { unsigned char* ptr; size_t size; unsigned char tag; };
    std::vector<Live> live;
    // A linear congruential generator that relies on unsigned wrap-around. The low eight bits are
    // dropped because they repeat after short periods. The seed is this call's own copy, so a run
    // is repeatable.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto intact = [](const Live& l) { return std::all_of(l.ptr, l.ptr + l.size, [&](unsigned char c) { return c == l.tag; }); };
    int failures = 0;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t op = next(10);
        // Of ten values, 0 to 3 allocate, 4 to 6 free and 7 to 9 reallocate. With nothing live,
        // any value allocates, which also keeps next from dividing by zero below.
        if (op < 4 || live.empty()) {
            // Adding 1 rules out size 0, which would return null here and free the block in the
            // realloc branch. One allocation in four draws from the large range.
            const size_t size = 1 + next(next(4) == 0 ? largeSize : smallSize);
            // Value 0 asks for an alignment of 8, 16 or 32.
            void* ptr = op == 0 ? tlsf_memalign(p, size_t(8) << next(3), size) : tlsf_malloc(p, size);
            if (ptr == nullptr) {
                ++failures;
                continue;
            }
            const unsigned char tag = uint8_t(step);
            std::memset(ptr, tag, size);
            live.push_back({static_cast<unsigned char*>(ptr), size, tag});
        } else if (op < 7) {
            const size_t i = next(uint32_t(live.size()));
            ASSERT_TRUE(intact(live[i])) << step;
            tlsf_free(p, live[i].ptr);
            // The order of live blocks does not matter, so the last entry fills the hole and no
            // others move.
            live[i] = live.back();
            live.pop_back();
        } else {
            Live& l = live[next(uint32_t(live.size()))];
            ASSERT_TRUE(intact(l)) << step;
            const size_t size = 1 + next(next(2) ? largeSize : smallSize);
            void* ptr = tlsf_realloc(p, l.ptr, size);
            // The old block is still valid after a failed realloc, so its entry stays in the list
            // unchanged.
            if (ptr == nullptr) {
                ++failures;
                continue;
            }
            l.ptr = static_cast<unsigned char*>(ptr);
            // Only the grown tail needs the pattern. The kept part must arrive with the old tag,
            // which is tested when the block is next picked or in the final loop.
            if (size > l.size)
                std::memset(l.ptr + l.size, l.tag, size - l.size);
            l.size = size;
        }
        ASSERT_EQ(tlsf_check(p), 0) << "step " << step;
    }
    if (expectExhaustion) {
        EXPECT_GT(failures, 0);  // the pool did run out along the way
    }
    for (const Live& l : live) {
        ASSERT_TRUE(intact(l));
        tlsf_free(p, l.ptr);
    }
    const auto after = Blocks(p);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].size, pool.Usable());
}

} // namespace

TEST(Tlsf, MixedOperationsKeepThePoolConsistentAndDataIntact)
{
    // A small pool that runs out, so that exhaustion, splitting and every kind of merge happen;
    // then a roomy one with small blocks, where remainders and merges mostly stay in their list.
    RunMixedOperations(64 * 1024, 4096, 200, 12345, true);
    RunMixedOperations(1024 * 1024, 256, 48, 777, false);
    // Blocks of up to 60000 bytes among tiny ones. Passing false does not forbid failures; it
    // merely stops requiring one.
    RunMixedOperations(1024 * 1024, 60000, 64, 4242, false);
}
