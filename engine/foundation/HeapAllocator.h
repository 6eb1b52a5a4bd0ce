#pragma once
// A standard-library allocator over the engine heap, so that node-based containers take their
// memory where every other engine allocation does.

#include "foundation/Heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <class T>
class HeapAllocator {
public:
    using value_type = T;

    HeapAllocator() noexcept = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        void* p = bytes <= 0xFFFFFFFFu ? GetHeap().Alloc(uint32_t(bytes)) : nullptr;
        // A standard container cannot be told that a node allocation failed; with the heap unable
        // to supply a few bytes there is nothing sensible left to run.
        if (p == nullptr)
            std::abort();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { GetHeap().Free(p); }

    // The engine's element counts are 32-bit.
    std::size_t max_size() const noexcept { return 0xFFFFFFFFu / sizeof(T); }

    template <class U>
    bool operator==(const HeapAllocator<U>&) const noexcept { return true; }
};

// The name the engine's ordered containers use for it.
template <class T>
using StdAllocator = HeapAllocator<T>;
