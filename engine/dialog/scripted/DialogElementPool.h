#pragma once
// Where the elements of scripted dialogs live: a resource makes and frees them by the thousand
// when it loads or goes, so each kind takes its objects from a fixed-size pool of its own (chunks
// of the engine heap, a freed entry reused before a new chunk is made). That spares the heap a
// request per element and keeps a resource's elements together in memory. Who owns an element
// does not change: the resource (or whoever made it) deletes it as before, wherever it moved.
//
// Main thread only, as the elements are.

#include <cstddef>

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
