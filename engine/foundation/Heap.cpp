#include "foundation/Heap.h"

#include <cstdlib>

namespace {
// Requests this close to 4 GB fail, as they do on the engine's original 32-bit run-time heap.
constexpr uint32_t kLargestRequest = 0xFFFFFFE0u;
}

Heap& GetHeap()
{
    // A function-local object is constructed on first use, which is before any global that
    // allocates in its own constructor can need it; it has no state to destroy.
    static Heap heap;
    return heap;
}

void* Heap::Alloc(uint32_t size)
{
    if (size > kLargestRequest)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* Heap::AllocInHeap(int /*heapId*/, uint32_t size)
{
    return Alloc(size);
}

void* Heap::Realloc(void* block, uint32_t size)
{
    if (block == nullptr)
        return Alloc(size);
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    if (size > kLargestRequest)
        return nullptr;
    return std::realloc(block, size);
}

void Heap::Free(void* block)
{
    std::free(block);
}

void* HeapNewArray(uint32_t size)
{
    return GetHeap().Alloc(size);
}

void HeapDeleteArray(void* block)
{
    GetHeap().Free(block);
}

extern "C" {
namespace {
// A product that wraps would hand the library a smaller block than it asked for.
void* AllocItems(unsigned items, unsigned size)
{
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    return GetHeap().Alloc(uint32_t(bytes));
}
}

void* ZlibAlloc(void* /*opaque*/, unsigned items, unsigned size)
{
    return AllocItems(items, size);
}

void ZlibFree(void* /*opaque*/, void* block)
{
    if (block != nullptr)
        GetHeap().Free(block);
}

void* ZipAlloc(void* /*opaque*/, unsigned items, unsigned size)
{
    return AllocItems(items, size);
}

void ZipFree(void* /*opaque*/, void* block)
{
    GetHeap().Free(block);
}
}
