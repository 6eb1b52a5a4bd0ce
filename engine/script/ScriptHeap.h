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
// pool and split off again. A list holds at most kQuickDepth blocks, so that a collection's many
// frees still go back to the pool to be merged; waiting blocks are not counted as used, and the
// pool takes them all back before it reports itself full, and when a state closes.
//
// Once full, the pool is asked again and again (every small request of a big state then goes to
// the engine heap): it remembers the smallest size it refused, and refuses that size and larger
// ones at once until a block goes back to it or waits in a list; a block can only fit where
// something was given back.

#include <cstddef>
#include <cstdint>

class ScriptHeap {
public:
    static constexpr uint32_t kSize = 5 * 1024 * 1024;
    static constexpr uint32_t kAlignment = 8;
    static constexpr uint32_t kQuickLimit = 252;
    static constexpr uint32_t kQuickDepth = 1024;

    ScriptHeap() = default;
    ~ScriptHeap();
    ScriptHeap(const ScriptHeap&) = delete;
    ScriptHeap& operator=(const ScriptHeap&) = delete;

    // Takes the block and makes the pool, once; false when the engine heap cannot supply it.
    bool Create();

    // Null when the pool cannot serve the request.
    void* Allocate(size_t size);
    // A block of this pool resized, moved when needed; null (the block unchanged) when it cannot.
    void* Reallocate(void* block, size_t size);
    void Free(void* block);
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

    void* AllocateFromPool(size_t rounded);
    void CountIn(void* block);
    void* Realign(void* block, size_t size);

    void* mpWaiting[kQuickLists] = {};
    uint32_t mWaiting[kQuickLists] = {};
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

ScriptHeap& GetScriptHeap();
