#include "foundation/Heap.h"

#include "foundation/ConsoleLine.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Requests this close to 4 GB fail, as they do on a 32-bit run-time heap.
constexpr uint32_t kLargestRequest = 0xFFFFFFE0u;

#if defined(__GLIBC__)
// Blocks from this size up are mapped on their own and returned when freed; free memory at the
// top of the heap beyond the trim size goes back to the system.
constexpr int kMapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;
#endif

// Freed memory stays with the process for the next load instead of going back to the system
// after every large free: a scene or resource loaded after another was dropped would otherwise
// fault in each fresh page again, which costs far more than the allocations themselves. Fixing
// the thresholds also stops the C run-time from moving them on its own.
Heap MakeHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
    return Heap();
}

// Reporting must not allocate its way back in here: ConsoleLine takes no memory itself, and a
// listener or console that does is cut off by this flag while the report is being written.
thread_local bool tReporting = false;

void ReportFailure(const char* what, uint32_t size)
{
    if (tReporting)
        return;
    tReporting = true;
    ConsoleLine(0, nullptr) << "Heap: " << what << " of " << size << " bytes failed";
    tReporting = false;
}
}

Heap& GetHeap()
{
    // A function-local object is constructed on first use, which is before any global that
    // allocates in its own constructor can need it; it has no state to destroy.
    static Heap heap = MakeHeap();
    return heap;
}

void* Heap::Alloc(uint32_t size)
{
    void* block = size > kLargestRequest ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        ReportFailure("allocation", size);
    return block;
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
    void* moved = size > kLargestRequest ? nullptr : std::realloc(block, size);
    if (moved == nullptr)
        ReportFailure("reallocation", size);
    return moved;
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
    if (bytes > 0xFFFFFFFFu) {
        ConsoleLine(0, nullptr) << "Heap: " << items << " items of " << size << " bytes overflow the size";
        return nullptr;
    }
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
