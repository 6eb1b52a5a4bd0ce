#pragma once
// The small record every weak pointer to one object shares. It can outlive the object while weak
// pointers hold it, and goes back to its pool exactly once.

#include "foundation/GPool.h"

#include <cstdint>

class WeakPointerID;

struct WeakPointerSlot {
    WeakPointerID* mpObject = nullptr;  // null once the target has been destroyed
    int32_t mCount = 1;                 // weak pointers holding the slot

    using Pool = GPool<WeakPointerSlot, 2048, 1024, -2>;

    // A slot bound to obj with count 1.
    static WeakPointerSlot* Take(WeakPointerID* obj);
    // Back to the pool; harmless after the pool has gone at exit.
    static void Give(WeakPointerSlot* slot);
    // Drops one holder; the last holder of an orphaned slot returns it.
    static void Release(WeakPointerSlot* slot);
};
