#pragma once
// The engine heap: one stateless facade over the C run-time heap through which the engine's
// classes, containers and linked libraries take memory. It keeps no statistics; it reports no use
// and an unbounded total, so callers that measure memory pressure never see any.

#include <cstdint>

class Heap {
public:
    void* Alloc(uint32_t size);
    // The heap identifier names a heap in the engine's interface (-1 all, -3 the script allocator);
    // this heap has only one and ignores it.
    // AllocInHeap stays with the rest of this interface, though nothing in the engine calls it.
    void* AllocInHeap(int heapId, uint32_t size);
    // realloc semantics: null allocates, size 0 frees and returns null, failure leaves the block.
    void* Realloc(void* block, uint32_t size);
    void Free(void* block);

    uint32_t GetUsedBytes() const { return 0; }
    uint32_t GetUsedBytesOf(int /*heapId*/) const { return 0; }
    uint32_t GetTotalBytes() const { return 0xFFFFFFFFu; }
};

// The one engine heap; constructed before any other engine global that allocates.
Heap& GetHeap();

void* HeapNewArray(uint32_t size);
void HeapDeleteArray(void* block);

// Allocation hooks handed to zlib and the zip reader.
extern "C" {
void* ZlibAlloc(void* opaque, unsigned items, unsigned size);
void ZlibFree(void* opaque, void* block);
// ZipAlloc and ZipFree stay with the rest of this interface, though nothing in the engine calls them.
void* ZipAlloc(void* opaque, unsigned items, unsigned size);
void ZipFree(void* opaque, void* block);
}
