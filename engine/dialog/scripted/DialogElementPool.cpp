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

template <class T>
struct PoolObject {
    // Built in place and never destroyed, so the pool outlives every element freed at exit.
    alignas(ElementPool<T>) static inline unsigned char sBytes[sizeof(ElementPool<T>)];
    static inline ElementPool<T>& sPool = *::new (static_cast<void*>(sBytes)) ElementPool<T>;
};

}  // namespace

template <class T>
void* DialogElementPool<T>::Alloc(std::size_t size) noexcept
{
    static_assert(sizeof(T) > kPoolWords, "an element is larger than the pool's link words");
    if (size != sizeof(T))
        return GetHeap().Alloc(uint32_t(size));
    (void)PoolObject<T>::sPool;
    T* entry = ElementPool<T>::Alloc();
    if (entry != nullptr)
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<unsigned char*>(entry) + kPoolWords, sizeof(T) - kPoolWords);
    return entry;
}

template <class T>
void DialogElementPool<T>::Free(void* block, std::size_t size) noexcept
{
    if (block == nullptr)
        return;
    if (size != sizeof(T)) {
        GetHeap().Free(block);
        return;
    }
    if (ElementPool<T>::Free(static_cast<T*>(block)))
        ASAN_POISON_MEMORY_REGION(static_cast<unsigned char*>(block) + kPoolWords, sizeof(T) - kPoolWords);
}

template struct DialogElementPool<DialogDialog>;
template struct DialogElementPool<DialogBranch>;
template struct DialogElementPool<DialogItem>;
template struct DialogElementPool<DialogExchange>;
template struct DialogElementPool<DialogLine>;
template struct DialogElementPool<DialogText>;
