#pragma once
// Per-thread scratch buffers, allocated once and reused, for work that needs a large temporary
// block for a short time.
//
// The large buffer (kTempBufferSize bytes) serves two disciplines:
//  - whole-buffer use: TempBufferLock returns the start of the free part, TempBufferGetFree its
//    size; the holder calls TempBufferUnlock when done. Only one holder at a time: a second
//    TempBufferLock before the unlock returns null (with a console line), and the caller takes a
//    heap block instead.
//  - stack use: TempBufferGetMark, TempBufferAlloc..., TempBufferSetMark(mark). A null from
//    TempBufferAlloc (no room, or the buffer is locked) means: use the engine heap.
// The small buffer (kTempBufferSmallSize bytes) is used as a stack only.
//
// Every thread has its own record; the operations act on the calling thread's.

#include <cstdint>

constexpr uint32_t kTempBufferSize = 0x102000;
constexpr uint32_t kTempBufferSmallSize = 0x4000;

struct ThreadScratch {
    char* mpLargeBuffer = nullptr;
    char* mpSmallBuffer = nullptr;
    uint32_t mLargePosition = 0;
    uint32_t mSmallPosition = 0;
    bool mbLargeInUse = false;

    ThreadScratch() = default;
    ~ThreadScratch();
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    // Returns both buffers to the engine heap and clears the record.
    void Release();
};

// The calling thread's record.
ThreadScratch& GetThreadScratch();

// Start-up, on the main thread, before any other scratch use.
void InitMainThreadScratch();
// Shutdown: gives the calling thread's buffers back; they are made again on next use.
void ReleaseThreadScratch();

bool TempBufferIsAllocated();
// Start of the free part of the large buffer (made on first use); null when it cannot be made.
void* TempBufferGetCurrent();
// As TempBufferGetCurrent, and marks the buffer in use; null while another holder has it.
void* TempBufferLock();
void TempBufferUnlock();
bool TempBufferIsLocked();
uint32_t TempBufferGetFree();
// size bytes rounded up to 4; null when they do not fit or while the buffer is locked.
void* TempBufferAlloc(uint32_t size);
uint32_t TempBufferGetMark();
void TempBufferSetMark(uint32_t mark);

// size bytes exactly (no alignment); null when they do not fit.
void* TempBufferSmallAlloc(uint32_t size);
uint32_t TempBufferSmallGetMark();
void TempBufferSmallSetMark(uint32_t mark);
