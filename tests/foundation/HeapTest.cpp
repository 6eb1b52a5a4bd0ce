/*
 * Checks the edge cases of the heap returned by GetHeap and of the two zlib hooks: zero sizes,
 * null pointers, requests too large to serve, and sizes that overflow. The last test, built only
 * with glibc, checks that freed blocks stay in the process.
 */
#include "foundation/Heap.h"

#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(Heap, ZeroByteAllocationIsUniqueAndFreeable)
{
    void* a = GetHeap().Alloc(0);
    void* b = GetHeap().Alloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    GetHeap().Free(a);
    GetHeap().Free(b);
}

TEST(Heap, ReallocOfNullAllocatesAndToZeroFrees)
{
    char* p = static_cast<char*>(GetHeap().Realloc(nullptr, 16));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "0123456789abcdef", 16);
    p = static_cast<char*>(GetHeap().Realloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    // Resizing to zero has already freed the block, so no Free follows.
    EXPECT_EQ(GetHeap().Realloc(p, 0), nullptr);
}

TEST(Heap, RequestsNearFourGigabytesFailWithNull)
{
    ConsoleCapture capture;
    EXPECT_EQ(GetHeap().Alloc(0xFFFFFFF0u), nullptr);
    void* p = GetHeap().Alloc(8);
    // The result is not stored in p, because after a failure p is still the only pointer to the
    // old block.
    EXPECT_EQ(GetHeap().Realloc(p, 0xFFFFFFF0u), nullptr);
    GetHeap().Free(p);  // the block survives a failed realloc
}

TEST(Heap, ReportsNoUseAndAnUnboundedTotal)
{
    EXPECT_EQ(GetHeap().GetTotalBytes() - GetHeap().GetUsedBytes(), 0xFFFFFFFFu);
    EXPECT_EQ(GetHeap().GetUsedBytesOf(-1), 0u);
}

TEST(Heap, ZlibHooksRefuseAProductThatWraps)
{
    void* p = ZlibAlloc(nullptr, 3, 7);
    ASSERT_NE(p, nullptr);
    // Writes all 3 times 7 bytes, so a block sized from just one factor would be overrun.
    std::memset(p, 0xAB, 21);
    ZlibFree(nullptr, p);
    ZlibFree(nullptr, nullptr);
    ConsoleCapture capture;
    // The product is 0x100010000, which in 32 bits wraps to 0x10000. Without the check, the caller
    // would get 65536 bytes for 65536 items.
    EXPECT_EQ(ZlibAlloc(nullptr, 0x10000, 0x10001), nullptr);
    EXPECT_TRUE(capture.Contains("65536 items of 65537 bytes overflow"));
}

#if defined(__GLIBC__)
TEST(Heap, FreedMemoryStaysWithTheProcessForTheNextLoad)
{
    // A load's worth of small blocks, all freed: the next load should find the pages already
    // there rather than fault them in again.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own memory";
#endif
    constexpr int kBlocks = 2048;
    constexpr uint32_t kBlockSize = 2000;  // past the run-time's per-thread caches
    std::vector<void*> blocks;
    // Reserving first keeps the vector from allocating in between the blocks being measured.
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(GetHeap().Alloc(kBlockSize));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        GetHeap().Free(*it);
    // The blocks add up to 4096000 bytes, and fordblks counts the free bytes the allocator still
    // holds. Memory handed back to the system would not be in that figure.
    EXPECT_GE(mallinfo2().fordblks, size_t(kBlocks) * kBlockSize);
}
#endif
