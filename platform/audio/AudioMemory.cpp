/*
 * Hands out blocks from the installed callbacks or the C heap, and keeps the current total, the
 * peak and the number of live blocks. Each block has an 8-byte header holding the size asked for,
 * and callers get the address just past it, so a pointer from here must come back through
 * MemoryRealloc or MemoryFree. The totals include the headers. Callbacks can change only while no
 * block is alive, because a block must return to the allocator that made it.
 */
#include "audio/AudioMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace audio {

// Defined with the systems, which own the out-of-memory callbacks.
void NotifyOutOfMemory();

namespace {

// Each block starts with its size, so that frees and reallocations keep the count exact.
constexpr uint32_t kHeader = 8;

std::atomic<MemoryAllocCallback> gAlloc{nullptr};
std::atomic<MemoryReallocCallback> gRealloc{nullptr};
std::atomic<MemoryFreeCallback> gFree{nullptr};
std::atomic<int64_t> gCurrent{0};
std::atomic<int64_t> gMax{0};
std::atomic<int64_t> gBlocks{0};

void* RawAlloc(uint32_t size)
{
    MemoryAllocCallback alloc = gAlloc.load();
    return alloc ? alloc(size) : std::malloc(size);
}

void* RawRealloc(void* block, uint32_t size)
{
    MemoryReallocCallback realloc = gRealloc.load();
    return realloc ? realloc(block, size) : std::realloc(block, size);
}

void RawFree(void* block)
{
    MemoryFreeCallback free = gFree.load();
    if (free)
        free(block);
    else
        std::free(block);
}

void Count(int64_t delta)
{
    const int64_t now = gCurrent.fetch_add(delta) + delta;
    int64_t seen = gMax.load();
    // A failed exchange reloads seen, so the loop stops as soon as another thread has stored a
    // peak at least as high.
    while (now > seen && !gMax.compare_exchange_weak(seen, now)) {
    }
}

uint32_t StoredSize(void* block)
{
    uint32_t size;
    std::memcpy(&size, static_cast<char*>(block) - kHeader, sizeof(size));
    return size;
}

} // namespace

Result MemoryInitialize(void* poolMemory, int32_t poolLength, MemoryAllocCallback alloc,
                        MemoryReallocCallback realloc, MemoryFreeCallback free)
{
    // All three callbacks are required together, so that blocks never pass between the caller's
    // allocator and the C heap.
    if (poolMemory != nullptr || poolLength != 0 || !alloc || !realloc || !free)
        return Result::kErrInvalidParam;
    if (gBlocks.load() != 0)
        return Result::kErrNotReady;
    gAlloc = alloc;
    gRealloc = realloc;
    gFree = free;
    // The peak starts afresh from what is held now.
    gMax = gCurrent.load();
    return Result::kOk;
}

Result MemoryGetStats(int32_t* currentAllocated, int32_t* maxAllocated)
{
    // The counters are 64-bit but the results are not: 3 GB reports as INT32_MAX rather than a
    // negative number.
    auto clamp = [](int64_t v) { return int32_t(v > INT32_MAX ? INT32_MAX : v); };
    if (currentAllocated)
        *currentAllocated = clamp(gCurrent.load());
    if (maxAllocated)
        *maxAllocated = clamp(gMax.load());
    return Result::kOk;
}

void* MemoryAlloc(uint32_t size)
{
    // Adding the header would wrap: 0xFFFFFFFC + 8 is 4, a block too small for its own header.
    if (size > UINT32_MAX - kHeader) {
        NotifyOutOfMemory();
        return nullptr;
    }
    char* raw = static_cast<char*>(RawAlloc(size + kHeader));
    if (!raw) {
        NotifyOutOfMemory();
        return nullptr;
    }
    std::memcpy(raw, &size, sizeof(size));
    ++gBlocks;
    Count(int64_t(size) + kHeader);
    return raw + kHeader;
}

void* MemoryRealloc(void* block, uint32_t size)
{
    if (!block)
        return MemoryAlloc(size);
    if (size == 0) {
        MemoryFree(block);
        return nullptr;
    }
    // Read before the reallocation, which may move the block and release the old header.
    const uint32_t old = StoredSize(block);
    if (size > UINT32_MAX - kHeader) {
        NotifyOutOfMemory();
        return nullptr;
    }
    char* raw = static_cast<char*>(RawRealloc(static_cast<char*>(block) - kHeader, size + kHeader));
    // The counts are untouched here; with the C heap, the old block is still valid and still the
    // caller's.
    if (!raw) {
        NotifyOutOfMemory();
        return nullptr;
    }
    std::memcpy(raw, &size, sizeof(size));
    // The header was counted at allocation, so only the difference is added: 100 to 300 bytes adds
    // 200. The number of blocks stays the same.
    Count(int64_t(size) - int64_t(old));
    return raw + kHeader;
}

void MemoryFree(void* block)
{
    if (!block)
        return;
    // The size must be read before the block is released.
    Count(-(int64_t(StoredSize(block)) + kHeader));
    --gBlocks;
    RawFree(static_cast<char*>(block) - kHeader);
}

} // namespace audio
