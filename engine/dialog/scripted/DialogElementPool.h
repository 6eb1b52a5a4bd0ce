#pragma once
// Where the elements of scripted dialogs live: a resource makes and frees them by the thousand
// when it loads or goes, so each kind takes its objects from a fixed-size pool of its own (chunks
// of the engine heap, a freed entry reused before a new chunk is made). That spares the heap a
// request per element and keeps a resource's elements together in memory. Who owns an element
// does not change: the resource (or whoever made it) deletes it as before, wherever it moved.
//
// Main thread only, as the elements are.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <class T>
struct DialogElementPool {
    // Null when no memory can be had. A size other than the kind's own (a class derived from it)
    // is served by the engine heap.
    static void* Alloc(std::size_t size) noexcept;
    static void Free(void* block, std::size_t size) noexcept;
};

// Inside an element class: its objects come from and go back to the pool of that class.
#define ZARN_DIALOG_ELEMENT_ALLOCATION(Type)                                                        \
    static void* operator new(std::size_t size) noexcept { return DialogElementPool<Type>::Alloc(size); } \
    static void operator delete(void* block, std::size_t size) noexcept { DialogElementPool<Type>::Free(block, size); }

// The nodes of the resource's element maps, made and freed with the elements: one pool serves
// every node of a small size (whatever the map), the engine heap any other block.
struct DialogNodePool {
    static void* Alloc(std::size_t size) noexcept;
    static void Free(void* block, std::size_t size) noexcept;
};

template <class T>
class DialogNodeAllocator {
public:
    using value_type = T;

    DialogNodeAllocator() noexcept = default;
    template <class U>
    DialogNodeAllocator(const DialogNodeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        void* p = n <= 0xFFFFFFFFu / sizeof(T) ? DialogNodePool::Alloc(n * sizeof(T)) : nullptr;
        // As with the heap's allocator: a map cannot be told that a node could not be had.
        if (p == nullptr)
            std::abort();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { DialogNodePool::Free(p, n * sizeof(T)); }
    std::size_t max_size() const noexcept { return 0xFFFFFFFFu / sizeof(T); }

    template <class U>
    bool operator==(const DialogNodeAllocator<U>&) const noexcept { return true; }
};
