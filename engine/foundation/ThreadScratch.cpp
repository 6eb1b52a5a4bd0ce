/*
 * Hands out temporary memory from two thread-local blocks by moving a position forward, and takes
 * it back when the position returns to an earlier mark. Each block comes from the engine heap at
 * its first use, while reading a mark or the free size allocates nothing. Locking and stack
 * allocation share the large block's position, so a lock begins where the stack stands.
 */
#include "foundation/ThreadScratch.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

namespace {
// Destroyed at thread exit, when its destructor calls GetHeap(), so the heap must still be usable
// then.
thread_local ThreadScratch tScratch;

char* LargeBuffer(ThreadScratch& s)
{
    // A failed allocation leaves the pointer null, so the next call tries again.
    if (s.mpLargeBuffer == nullptr) {
        s.mpLargeBuffer = static_cast<char*>(GetHeap().Alloc(kTempBufferSize));
        s.mLargePosition = 0;
    }
    return s.mpLargeBuffer;
}

char* SmallBuffer(ThreadScratch& s)
{
    if (s.mpSmallBuffer == nullptr) {
        s.mpSmallBuffer = static_cast<char*>(GetHeap().Alloc(kTempBufferSmallSize));
        s.mSmallPosition = 0;
    }
    return s.mpSmallBuffer;
}
}

ThreadScratch::~ThreadScratch()
{
    Release();
}

void ThreadScratch::Release()
{
    GetHeap().Free(mpLargeBuffer);
    GetHeap().Free(mpSmallBuffer);
    // Cleared so that the destructor, running after an explicit release, does not free the same
    // blocks twice.
    mpLargeBuffer = nullptr;
    mpSmallBuffer = nullptr;
    mLargePosition = 0;
    mSmallPosition = 0;
    mbLargeInUse = false;
}

ThreadScratch& GetThreadScratch()
{
    return tScratch;
}

void InitMainThreadScratch()
{
    // Each thread already owns its record; touching it here makes sure the main thread's exists
    // before the first scratch user runs.
    (void)GetThreadScratch();
}

void ReleaseThreadScratch()
{
    if (tScratch.mbLargeInUse)
        ConsoleLine(0, nullptr) << "TempBuffer: released while still locked";
    tScratch.Release();
}

bool TempBufferIsAllocated()
{
    return tScratch.mpLargeBuffer != nullptr;
}

// Neither checks the lock nor moves the position, so repeated calls give the same address.
void* TempBufferGetCurrent()
{
    char* buffer = LargeBuffer(tScratch);
    return buffer == nullptr ? nullptr : buffer + tScratch.mLargePosition;
}

void* TempBufferLock()
{
    if (tScratch.mbLargeInUse) {
        ConsoleLine(0, nullptr) << "TempBufferLock: the scratch buffer is already locked by another user";
        return nullptr;
    }
    void* current = TempBufferGetCurrent();
    if (current == nullptr) {
        ConsoleLine(0, nullptr) << "TempBufferLock: no scratch buffer could be made";
        return nullptr;
    }
    // Set only on success: a caller that got null must not unlock, or it would end another
    // holder's lock.
    tScratch.mbLargeInUse = true;
    return current;
}

void TempBufferUnlock()
{
    tScratch.mbLargeInUse = false;
}

bool TempBufferIsLocked()
{
    return tScratch.mbLargeInUse;
}

uint32_t TempBufferGetFree()
{
    // Can be 0 while a lock still succeeds, so a holder checks this before writing.
    return kTempBufferSize - tScratch.mLargePosition;
}

void* TempBufferAlloc(uint32_t size)
{
    // The holder of the lock owns everything from the position on; handing out a block there
    // would give the same bytes to two users.
    if (tScratch.mbLargeInUse)
        return nullptr;
    char* buffer = LargeBuffer(tScratch);
    if (buffer == nullptr)
        return nullptr;
    // Rounds 5 to 8; in 64 bits, 0xFFFFFFFF becomes 0x100000000 and is refused instead of wrapping
    // to 0.
    const uint64_t aligned = (uint64_t(size) + 3) & ~uint64_t(3);
    const uint64_t end = tScratch.mLargePosition + aligned;
    if (end > kTempBufferSize)
        return nullptr;
    void* block = buffer + tScratch.mLargePosition;
    tScratch.mLargePosition = uint32_t(end);
    return block;
}

uint32_t TempBufferGetMark()
{
    return tScratch.mLargePosition;
}

void TempBufferSetMark(uint32_t mark)
{
    if (mark > kTempBufferSize) {
        ConsoleLine(0, nullptr) << "TempBufferSetMark: mark " << mark << " lies outside the scratch buffer";
        return;
    }
    // Gives up every block allocated since the mark was read, so nested users restore theirs in
    // reverse order.
    tScratch.mLargePosition = mark;
}

void* TempBufferSmallAlloc(uint32_t size)
{
    char* buffer = SmallBuffer(tScratch);
    if (buffer == nullptr)
        return nullptr;
    // No rounding: after a 3-byte block the next starts at offset 3, so callers needing alignment
    // must see to it themselves.
    const uint64_t end = uint64_t(tScratch.mSmallPosition) + size;
    if (end > kTempBufferSmallSize) {
        ConsoleLine(0, nullptr) << "TempBufferSmallAlloc: " << size << " bytes do not fit the small scratch buffer ("
                                << kTempBufferSmallSize - tScratch.mSmallPosition << " free)";
        return nullptr;
    }
    void* block = buffer + tScratch.mSmallPosition;
    tScratch.mSmallPosition = uint32_t(end);
    return block;
}

uint32_t TempBufferSmallGetMark()
{
    return tScratch.mSmallPosition;
}

void TempBufferSmallSetMark(uint32_t mark)
{
    // A mark equal to the size is valid and means a full buffer.
    if (mark > kTempBufferSmallSize) {
        ConsoleLine(0, nullptr) << "TempBufferSmallSetMark: mark " << mark << " lies outside the small scratch buffer";
        return;
    }
    tScratch.mSmallPosition = mark;
}
