#include "foundation/StringHeap.h"

#include "foundation/Heap.h"
#include "foundation/Tlsf.h"

namespace {

struct Region {
    char* memory = nullptr;
    tlsf_pool pool = nullptr;
};

// Never released while the process runs; strings may outlive every other global.
Region& TheRegion()
{
    static Region region;
    return region;
}

} // namespace

void* StringHeap::Allocate(uint32_t bytes)
{
    Region& r = TheRegion();
    if (r.pool == nullptr) {
        // Without the region every buffer simply comes from the engine heap; try again next time.
        if (r.memory == nullptr)
            r.memory = static_cast<char*>(GetHeap().Alloc(kRegionSize));
        if (r.memory != nullptr)
            r.pool = tlsf_create(r.memory, kRegionSize);
    }
    if (r.pool != nullptr) {
        if (void* block = tlsf_malloc(r.pool, bytes))
            return block;
    }
    return GetHeap().Alloc(bytes);
}

void StringHeap::Free(void* block, uint32_t /*bytes*/)
{
    if (block == nullptr)
        return;
    Region& r = TheRegion();
    if (InRegion(block))
        tlsf_free(r.pool, block);
    else
        GetHeap().Free(block);
}

bool StringHeap::InRegion(const void* block)
{
    const Region& r = TheRegion();
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(r.memory);
    return r.pool != nullptr && p >= start && p - start < kRegionSize;
}
