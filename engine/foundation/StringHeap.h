#pragma once
// The heap of String buffers: a 2 MB region taken once from the engine heap and run as a TLSF pool,
// so that the engine's many short texts do not fragment the engine heap. When the pool cannot
// supply a block, the engine heap does; Free tells the two apart by address.

#include <cstdint>

class StringHeap {
public:
    static constexpr uint32_t kRegionSize = 0x200000;

    static void* Allocate(uint32_t bytes);
    // The byte count is not needed; callers pass what they asked for.
    static void Free(void* block, uint32_t bytes);

    // True when block lies inside the pool's region (for diagnostics and tests).
    static bool InRegion(const void* block);
};
