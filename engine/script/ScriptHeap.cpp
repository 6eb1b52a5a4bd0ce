/*
 * Serves the script runtime's memory requests from a TLSF pool laid over one engine-heap block. A
 * request that no waiting block answers inline comes to AllocateSlowly, which either refuses at
 * once by mRefusedFrom or asks the pool. When the pool fails, the waiting blocks are merged back
 * and the request is tried once more. Create has to succeed before anything can be served, and
 * every path that hands out pool memory goes through CountIn.
 */
#include "script/ScriptHeap.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "foundation/Tlsf.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

inline bool IsAligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (ScriptHeap::kAlignment - 1)) == 0;
}

} // namespace

ScriptHeap::~ScriptHeap()
{
    if (mpBlock != nullptr) {
        tlsf_destroy(mpPool);
        GetHeap().Free(mpBlock);
    }
    mpPool = nullptr;
    mRefusedFrom = 0;
}

bool ScriptHeap::Create()
{
    if (mpBlock != nullptr)
        return mpPool != nullptr;
    mpBlock = static_cast<char*>(GetHeap().Alloc(kSize));
    if (mpBlock == nullptr) {
        ConsoleLine(0, "ScriptError") << "Cannot take the " << kSize << "-byte script heap";
        return false;
    }
    mSize = kSize;
    mpPool = tlsf_create(mpBlock, mSize);
    if (mpPool == nullptr) {
        GetHeap().Free(mpBlock);
        mpBlock = nullptr;
        // Clearing mpBlock and mSize leaves the heap as if Create had never run, so a later call
        // can try again.
        mSize = 0;
        return false;
    }
    // Until here the value was 0, which refuses every size; SIZE_MAX refuses none.
    mRefusedFrom = SIZE_MAX;
    return true;
}

size_t ScriptHeap::UsableSize(void* block)
{
    return tlsf_block_size(block);
}

void ScriptHeap::CountIn(void* block)
{
    mUsed += uint32_t(tlsf_block_size(block));
    if (mUsed > mPeak)
        mPeak = mUsed;
}

// A block the rounding failed to keep aligned moves to one that is; the data is kept either way.
void* ScriptHeap::Realign(void* block, size_t size)
{
    void* moved = tlsf_memalign(mpPool, kAlignment, size);
    if (moved == nullptr)
        return block;
    std::memcpy(moved, block, size);
    tlsf_free(mpPool, block);
    mRefusedFrom = SIZE_MAX;
    return moved;
}

bool ScriptHeap::ReleaseWaiting()
{
    if (mWaitingLists == 0)
        return false;
    // lists &= lists - 1 drops the lowest set bit, so 0b1010 visits list 1, then list 3. mUsed
    // stays as it is, because Free already took these blocks off the count.
    for (uint32_t lists = mWaitingLists; lists != 0; lists &= lists - 1) {
        const int i = std::countr_zero(lists);
        while (void* block = mpWaiting[i]) {
            // The link to the next block lies in the block's own first bytes, so it is read before
            // tlsf_free may reuse them.
            mpWaiting[i] = *static_cast<void**>(block);
            tlsf_free(mpPool, block);
        }
    }
    mWaitingLists = 0;
    mRefusedFrom = SIZE_MAX;
    return true;
}

void* ScriptHeap::AllocateSlowly(size_t size)
{
    const size_t rounded = KeepAligned(size);
    // Nothing went back to the pool since it refused this size or a smaller one (a heap not made
    // yet refuses everything).
    if (rounded >= mRefusedFrom && mWaitingLists == 0)
        return nullptr;
    return AllocateFromPool(rounded);
}

void* ScriptHeap::AllocateFromPool(size_t rounded)
{
    void* block = tlsf_malloc(mpPool, rounded);
    if (block == nullptr && ReleaseWaiting())
        block = tlsf_malloc(mpPool, rounded);
    if (block == nullptr) {
        // Keeps the smallest failure: after refusals of 500 and 100 bytes, 100 and above are
        // refused.
        mRefusedFrom = std::min(mRefusedFrom, rounded);
        return nullptr;
    }
    if (!IsAligned(block)) [[unlikely]]
        block = Realign(block, rounded);
    CountIn(block);
    return block;
}

void* ScriptHeap::Reallocate(void* block, size_t size)
{
    if (block == nullptr)
        return Allocate(size);
    if (mpPool == nullptr)
        return nullptr;
    // Read before the resize, since the old block may be gone afterwards.
    const uint32_t oldUsable = uint32_t(tlsf_block_size(block));
    // A size of 0 becomes 12, so tlsf_realloc is never asked for zero bytes, which would free the
    // block.
    const size_t rounded = KeepAligned(size);
    void* resized = tlsf_realloc(mpPool, block, rounded);
    if (resized == nullptr && ReleaseWaiting())
        resized = tlsf_realloc(mpPool, block, rounded);
    if (resized == nullptr)
        return nullptr;
    // A shrink, or a move, gave bytes back.
    mRefusedFrom = SIZE_MAX;
    if (!IsAligned(resized)) [[unlikely]]
        resized = Realign(resized, rounded);
    mUsed -= oldUsable;
    CountIn(resized);
    return resized;
}

void ScriptHeap::FreeToPool(void* block)
{
    tlsf_free(mpPool, block);
    mRefusedFrom = SIZE_MAX;
}
