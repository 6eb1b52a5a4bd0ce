#include "dialog/scripted/DialogElementPool.h"

#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "foundation/GPool.h"
#include "foundation/Heap.h"

#include <sanitizer/asan_interface.h>

#include <new>

namespace {

// A pool per kind; chunks of 256 elements after a small first one, so a program that never
// loads a dialog keeps little.
template <class T>
using ElementPool = GPool<T, 8, 256, -4>;

// The pool keeps its free list in the first words of a free entry; the rest is poisoned while the
// entry is free, so that AddressSanitizer still reports a use of a deleted element.
constexpr std::size_t kPoolWords = 16;

template <class Pool>
struct PoolObject {
    // Built in place and never destroyed, so the pool outlives every element freed at exit.
    alignas(Pool) static inline unsigned char sBytes[sizeof(Pool)];
    static inline Pool& sPool = *::new (static_cast<void*>(sBytes)) Pool;
};

// Serves blocks of up to the pool's entry size from the pool, larger ones from the heap.
template <class Pool, class Entry>
void* TakeBlock(std::size_t size) noexcept
{
    static_assert(sizeof(Entry) > kPoolWords, "a pooled block is larger than the pool's link words");
    if (size > sizeof(Entry))
        return GetHeap().Alloc(uint32_t(size));
    (void)PoolObject<Pool>::sPool;
    Entry* entry = Pool::Alloc();
    if (entry != nullptr)
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<unsigned char*>(entry) + kPoolWords, sizeof(Entry) - kPoolWords);
    return entry;
}

template <class Pool, class Entry>
void GiveBlock(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size > sizeof(Entry)) {
        GetHeap().Free(block);
        return;
    }
    if (Pool::Free(static_cast<Entry*>(block)))
        ASAN_POISON_MEMORY_REGION(static_cast<unsigned char*>(block) + kPoolWords, sizeof(Entry) - kPoolWords);
}

// A map node of an int key and a counted pointer, with the tree's three links and colour.
struct alignas(std::max_align_t) NodeBlock {
    unsigned char mBytes[48];
};
// Large chunks: a resource's maps hold thousands of nodes, and a free looks for its chunk.
using NodePool = GPool<NodeBlock, 64, 1024, -5>;

}  // namespace

template <class T>
void* DialogElementPool<T>::Alloc(std::size_t size) noexcept
{
    // A class derived from the kind is larger and goes to the heap.
    if (size != sizeof(T))
        return GetHeap().Alloc(uint32_t(size));
    return TakeBlock<ElementPool<T>, T>(size);
}

template <class T>
void DialogElementPool<T>::Free(void* block, std::size_t size) noexcept
{
    if (block != nullptr && size != sizeof(T)) {
        GetHeap().Free(block);
        return;
    }
    GiveBlock<ElementPool<T>, T>(block, size);
}

void* DialogNodePool::Alloc(std::size_t size) noexcept { return TakeBlock<NodePool, NodeBlock>(size); }

void DialogNodePool::Free(void* block, std::size_t size) noexcept { GiveBlock<NodePool, NodeBlock>(block, size); }

template struct DialogElementPool<DialogDialog>;
template struct DialogElementPool<DialogBranch>;
template struct DialogElementPool<DialogItem>;
template struct DialogElementPool<DialogExchange>;
template struct DialogElementPool<DialogLine>;
template struct DialogElementPool<DialogText>;
