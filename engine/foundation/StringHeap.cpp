#include "foundation/StringHeap.h"

#include "foundation/Heap.h"
#include "foundation/Tlsf.h"

#include <atomic>
#include <cstring>

// The pool belongs to the thread that made it (the game thread, which makes the first String):
// only that thread ever calls into it, so its calls need no lock. Any other thread (the sound
// thread) takes its buffers from the engine heap, which serialises itself, and a pool block that
// another thread lets go of is pushed onto a lock-free list that the owner empties into the pool
// on its next call. A lock around every pool call costs a third more on short appends.

namespace {

struct Region {
    char* memory = nullptr;
    tlsf_pool pool = nullptr;
};

thread_local bool tOwnsPool = false;
// Pool blocks freed by other threads, linked through their first bytes.
std::atomic<void*> sReturned{nullptr};
bool sUnguarded = false;

Region MakeRegion()
{
    Region r;
    r.memory = static_cast<char*>(GetHeap().Alloc(StringHeap::kRegionSize));
    if (r.memory != nullptr)
        r.pool = tlsf_create(r.memory, StringHeap::kRegionSize);
    tOwnsPool = true;
    return r;
}

// Made once, by the first thread that asks (under the local static's own guard); never released
// while the process runs, since strings may outlive every other global.
const Region& TheRegion()
{
    static const Region region = MakeRegion();
    return region;
}

void* Link(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof next);  // pool blocks are only 4-byte aligned
    return next;
}

void TakeBackReturned(tlsf_pool pool)
{
    for (void* block = sReturned.exchange(nullptr, std::memory_order_acquire); block != nullptr;) {
        void* next = Link(block);
        tlsf_free(pool, block);
        block = next;
    }
}

void Return(void* block)
{
    void* head = sReturned.load(std::memory_order_relaxed);
    do {
        std::memcpy(block, &head, sizeof head);
    } while (!sReturned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

bool UsesPool()
{
    return tOwnsPool || sUnguarded;
}

} // namespace

void* StringHeap::Allocate(uint32_t bytes)
{
    const Region& r = TheRegion();
    if (r.pool != nullptr && UsesPool()) {
        if (sReturned.load(std::memory_order_relaxed) != nullptr)
            TakeBackReturned(r.pool);
        // Room for the link a block carries once another thread returns it; the pool refuses 0.
        const uint32_t asked = bytes != 0 && bytes < sizeof(void*) ? uint32_t(sizeof(void*)) : bytes;
        if (void* block = tlsf_malloc(r.pool, asked))
            return block;
    }
    return GetHeap().Alloc(bytes);
}

void StringHeap::Free(void* block, uint32_t /*bytes*/)
{
    if (block == nullptr)
        return;
    if (!InRegion(block)) {
        GetHeap().Free(block);
        return;
    }
    if (UsesPool())
        tlsf_free(TheRegion().pool, block);
    else
        Return(block);
}

bool StringHeap::InRegion(const void* block)
{
    const Region& r = TheRegion();
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(r.memory);
    return r.pool != nullptr && p >= start && p - start < kRegionSize;
}

bool StringHeap::IsPoolThread()
{
    TheRegion();
    return tOwnsPool;
}

void StringHeap::SetUnguardedForBenchmark(bool unguarded)
{
    sUnguarded = unguarded;
}
