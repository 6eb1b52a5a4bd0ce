#pragma once
// The script heap: one 5 MB block from the engine heap run as a TLSF pool, where the script
// runtime keeps its many small blocks. It is made by the first state creation and lives until the
// process exits; closing a state gives its blocks back, never the block itself.
//
// The runtime stores doubles and pointers in its objects, so every block it gets must be 8-byte
// aligned, while the pool only promises 4. The pool's first block starts 8-aligned and each block
// is followed by a 4-byte header, so while every block size is 4 more than a multiple of 8 every
// block (used, free, split off or merged) keeps an 8-aligned start: requests are rounded to such
// sizes. The alignment is still checked; a block that missed it would be moved to one that does.
//
// The runtime frees and asks again for the same few small sizes all the time (a table and its
// array for each call, a closure, a string), so a freed block of up to kQuickLimit usable bytes
// waits in a list of its size for the next request of that size instead of being merged into the
// pool and split off again. A collection frees thousands of such blocks at once, and the next
// calls ask for as many again, so the lists have no bound of their own: waiting blocks are not
// counted as used, and the pool takes them all back (merging them) whenever it cannot serve a
// request, before it reports itself full, and when a state closes. Taking a waiting block and
// making one wait are inline, as the C heap's own fast paths are.
//
// Once full, the pool is asked again and again (every small request of a big state then goes to
// the engine heap): it remembers the smallest size it refused, and refuses that size and larger
// ones at once until a block goes back to it or waits in a list; a block can only fit where
// something was given back.

#include "foundation/Tlsf.h"

#include <cstddef>
#include <cstdint>

class ScriptHeap {
public:
    static constexpr uint32_t kSize = 5 * 1024 * 1024;
    static constexpr uint32_t kAlignment = 8;
    static constexpr uint32_t kQuickLimit = 252;

    ScriptHeap() = default;
    ~ScriptHeap();
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;

    // Takes the block and makes the pool, once; false when the engine heap cannot supply it.
    bool Create();

    // Null when the pool cannot serve the request.
    void* Allocate(size_t size)
    {
        if (void* block = TakeWaiting(KeepAligned(size)))
            return block;
        return AllocateSlowly(size);
    }
    // A block of this pool resized, moved when needed; null (the block unchanged) when it cannot.
    void* Reallocate(void* block, size_t size);
    void Free(void* block)
    {
        if (block == nullptr || mpPool == nullptr)
            return;
        const size_t usable = tlsf_block_size_inline(block);
        mUsed -= uint32_t(usable);
        if (usable <= kQuickLimit && usable % 8 == 4) {
            const int i = QuickList(usable);
            *static_cast<void**>(block) = mpWaiting[i];
            mpWaiting[i] = block;
            mWaitingLists |= 1u << i;
            return;
        }
        FreeToPool(block);
    }
    // Gives every block waiting for a request of its size back to the pool; false when none did.
    bool ReleaseWaiting();

    bool Contains(const void* address) const
    {
        const char* p = static_cast<const char*>(address);
        return mpBlock != nullptr && p >= mpBlock && p < mpBlock + mSize;
    }
    static size_t UsableSize(void* block);

    // Bytes handed out (the usable size of every live block) and the most ever handed out.
    uint32_t GetUsed() const { return mUsed; }
    uint32_t GetPeak() const { return mPeak; }
    uint32_t GetSize() const { return mSize; }

private:
    // Usable sizes are 12, 20, 28 and so on: one list for each up to kQuickLimit.
    static constexpr int kQuickLists = int(kQuickLimit - 12) / 8 + 1;
    static int QuickList(size_t usable) { return int(usable - 12) / 8; }

    // The smallest size at or above the request that is 4 more than a multiple of 8 (and at least
    // the pool's 12-byte minimum): see above for why this keeps every block 8-aligned.
    static size_t KeepAligned(size_t size)
    {
        const size_t rounded = ((size + 3) & ~size_t(7)) + 4;
        return rounded < 12 ? 12 : rounded;
    }

    // A block waiting in the list of this rounded size, taken and counted; null when none waits.
    void* TakeWaiting(size_t rounded)
    {
        if (rounded > kQuickLimit)
            return nullptr;
        const int i = QuickList(rounded);
        void* block = mpWaiting[i];
        if (block == nullptr)
            return nullptr;
        void* next = *static_cast<void**>(block);
        mpWaiting[i] = next;
        if (next == nullptr)
            mWaitingLists &= ~(1u << i);
        mUsed += uint32_t(rounded);
        if (mUsed > mPeak)
            mPeak = mUsed;
        return block;
    }

    void* AllocateSlowly(size_t size);
    void FreeToPool(void* block);
    void* AllocateFromPool(size_t rounded);
    void CountIn(void* block);
    void* Realign(void* block, size_t size);

    void* mpWaiting[kQuickLists] = {};
    uint32_t mWaitingLists = 0;  // a bit for each list that holds a block
    static_assert(kQuickLists <= 32);
    // The smallest size the pool refused since a block last went back to it (every size, before
    // the pool is made).
    size_t mRefusedFrom = 0;
    char* mpBlock = nullptr;
    void* mpPool = nullptr;
    uint32_t mSize = 0;
    uint32_t mUsed = 0;
    uint32_t mPeak = 0;
};

// Inline, so that the runtime's allocator reaches the heap without a call.
inline ScriptHeap& GetScriptHeap()
{
    static ScriptHeap heap;
    return heap;
}
