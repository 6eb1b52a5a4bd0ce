#pragma once
// The heap of String buffers: a 2 MB region taken once from the engine heap and run as a TLSF pool,
// so that the engine's many short texts do not fragment the engine heap. When the pool cannot
// supply a block, the engine heap does; Free tells the two apart by address.
//
// Safe from any thread. The pool serves the thread that made it (the game thread) without a lock;
// other threads take their buffers from the engine heap, and pool blocks they free find their way
// back to the pool through the game thread.

#include <cstdint>

class StringHeap {
public:
    static constexpr uint32_t kRegionSize = 0x200000;

    static void* Allocate(uint32_t bytes);
    // The byte count is not needed; callers pass what they asked for.
    static void Free(void* block, uint32_t bytes);

    // True when block lies inside the pool's region (for diagnostics and tests).
    static bool InRegion(const void* block);
    // True on the thread the pool serves.
    static bool IsPoolThread();

    // For the string benchmark's reference only: every thread then uses the pool as a heap
    // without thread support would. Never set while a second thread may touch a String.
    static void SetUnguardedForBenchmark(bool unguarded);
};
