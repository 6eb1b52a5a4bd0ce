#pragma once
// A fixed-size pool for one record type T: entries are carved from chunks of the engine heap and
// a freed entry is reused before any new chunk is made. A free entry keeps the link to the next
// free entry of its chunk in its first word and the guard 0x12345678 in the word after it; there
// is no per-entry header. Entries never handed out are not threaded onto the list: each chunk
// hands them out in address order after its list runs dry, which is the order a fully threaded
// list gives, so a large first chunk costs no memory until it is used.
//
// The chunk list belongs to the class, not to the pool object, and is constant-initialised, so
// Alloc and Free work even before the class's one static pool object has been constructed.
// N1 is the size of the chunk the pool object makes, N2 of every chunk added when all are full;
// K only tells pool classes apart.

#include "foundation/ConsoleReport.h"
#include "foundation/GPoolBase.h"
#include "foundation/Heap.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

constexpr uint32_t kGPoolGuard = 0x12345678u;

template <class T, int N1, int N2, int K>
class GPool : public GPoolBase {
    static_assert(sizeof(T) >= sizeof(void*) + sizeof(uint32_t), "a pool entry holds a link and a guard word");
    static_assert(N1 > 0 && N2 > 0, "chunks hold at least one entry");

public:
    struct Chunk {
        Chunk* mpPrev;
        Chunk* mpNext;
        unsigned char* mpFreeHead;
        uint8_t mbOwnsStorage;
        int32_t mOperationCount;  // entries handed out, taken back and put back; statistics only
        int32_t mEntryCount;
        int32_t mFreeCount;
        unsigned char* mpStorage;
        int32_t mHighWaterMark;  // most entries in use at once; statistics only
        uint32_t mSerial;        // creation order: a larger serial is nearer the head
        int32_t mUntouched;      // entries from this index on were never handed out (and are free)

        bool Holds(const void* p) const
        {
            const auto a = reinterpret_cast<uintptr_t>(p);
            const auto begin = reinterpret_cast<uintptr_t>(mpStorage);
            return a >= begin && a < begin + uintptr_t(mEntryCount) * sizeof(T);
        }
        const unsigned char* UntouchedStart() const { return mpStorage + size_t(mUntouched) * sizeof(T); }
        // For an address this chunk holds: whether it is where an entry starts.
        bool StartsEntry(const void* p) const
        {
            return (reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(mpStorage)) % sizeof(T) == 0;
        }
        // For an entry of this chunk: never handed out, or given back.
        bool IsFree(const unsigned char* entry) const { return entry >= UntouchedStart() || Guard(entry) == kGPoolGuard; }
        void InitChunk(int count);
        int ReleaseAllEntries();
    };

    GPool()
    {
        MakeChunk(N1);
    }

    ~GPool() override
    {
        while (sChunks.mpHead != nullptr) {
            Chunk* chunk = sChunks.mpHead;
            Unlink(chunk);
            DestroyChunk(chunk);
        }
        if (sChunks.mpByAddress != nullptr)
            GetHeap().Free(sChunks.mpByAddress);
        sChunks.mpByAddress = nullptr;
        sChunks.mByAddressCapacity = 0;
    }

    // Null when every chunk is full and no new one can be had (the heap reports that). With
    // construct set the entry is value-initialised; otherwise it keeps its old contents except
    // the guard word.
    static T* Alloc(bool construct = false);
    // False, and nothing changes, for null, a pointer no chunk of this class holds, or an entry
    // that is already free.
    static bool Free(T* entry, int ignored = 0);

    int GetReserved() const override { return 0; }
    int GetFirstSize() const override { return N1; }
    int GetSecondSize() const override { return N2; }
    int GetNumChunks() const override { return sChunks.mCount; }
    uint32_t GetAllocatedBytes() const override
    {
        uint32_t bytes = 0;
        for (const Chunk* c = sChunks.mpHead; c != nullptr; c = c->mpNext)
            bytes += uint32_t(c->mEntryCount) * sizeof(T);
        return bytes;
    }
    uint32_t GetUsedBytes() const override
    {
        uint32_t bytes = 0;
        for (const Chunk* c = sChunks.mpHead; c != nullptr; c = c->mpNext)
            bytes += uint32_t(c->mEntryCount - c->mFreeCount) * sizeof(T);
        return bytes;
    }
    void FreeEmptyChunks() override;

    // The newest chunk; for statistics and tests.
    static const Chunk* GetHeadChunk() { return sChunks.mpHead; }
    static bool IsFreeEntry(const T* entry)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry);
        const Chunk* c = ChunkHolding(entry);
        return c != nullptr ? c->IsFree(bytes) : Guard(bytes) == kGPoolGuard;
    }
    // Whether the address is an entry of this pool that is handed out now: where an entry of one
    // of its chunks starts, and neither free nor never used. One search for the chunk answers all
    // three, so a caller that checks pointers it was handed pays for one.
    static bool IsLiveEntry(const void* p)
    {
        const Chunk* c = FindChunk(p);
        return c != nullptr && c->StartsEntry(p) && !c->IsFree(static_cast<const unsigned char*>(p));
    }
    // The chunk whose storage holds the address, or null: a binary search over the chunks by
    // address, so asking costs the same with one chunk or thousands.
    static const Chunk* ChunkHolding(const void* p) { return FindChunk(p); }

private:
    struct ChunkList {
        int32_t mCount;
        Chunk* mpHead;
        Chunk* mpTail;
        // First chunk, in list order, that has a free entry; every chunk before it is full.
        Chunk* mpAvailable;
        uint32_t mNextSerial;
        // Every chunk, ordered by storage address; engine heap memory.
        Chunk** mpByAddress;
        int32_t mByAddressCapacity;
    };

    // Where a chunk with this storage goes in (or is found in) the address order.
    static int32_t AddressSlot(uintptr_t storage)
    {
        int32_t low = 0, high = sChunks.mCount;
        while (low < high) {
            const int32_t mid = low + (high - low) / 2;
            if (reinterpret_cast<uintptr_t>(sChunks.mpByAddress[mid]->mpStorage) < storage)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    static Chunk* FindChunk(const void* p)
    {
        // Entries made together are mostly asked about together: the chunk found last answers
        // most questions without a search.
        if (sLastFound != nullptr && sLastFound->Holds(p))
            return sLastFound;
        const auto a = reinterpret_cast<uintptr_t>(p);
        // The last chunk starting at or before the address is the only one that can hold it.
        int32_t at = AddressSlot(a);
        Chunk* chunk = nullptr;
        if (at < sChunks.mCount && reinterpret_cast<uintptr_t>(sChunks.mpByAddress[at]->mpStorage) == a)
            chunk = sChunks.mpByAddress[at];
        else if (at > 0 && sChunks.mpByAddress[at - 1]->Holds(p))
            chunk = sChunks.mpByAddress[at - 1];
        if (chunk != nullptr)
            sLastFound = chunk;
        return chunk;
    }
    // False, with nothing changed, when the order's array cannot grow.
    static bool AddToAddressOrder(Chunk* chunk)
    {
        if (sChunks.mCount == sChunks.mByAddressCapacity) {
            const int32_t capacity = sChunks.mByAddressCapacity == 0 ? 16 : sChunks.mByAddressCapacity * 2;
            auto* grown = static_cast<Chunk**>(GetHeap().Alloc(uint32_t(capacity) * sizeof(Chunk*)));
            if (grown == nullptr)
                return false;
            if (sChunks.mCount > 0)
                std::memcpy(grown, sChunks.mpByAddress, size_t(sChunks.mCount) * sizeof(Chunk*));
            if (sChunks.mpByAddress != nullptr)
                GetHeap().Free(sChunks.mpByAddress);
            sChunks.mpByAddress = grown;
            sChunks.mByAddressCapacity = capacity;
        }
        const int32_t at = AddressSlot(reinterpret_cast<uintptr_t>(chunk->mpStorage));
        std::memmove(sChunks.mpByAddress + at + 1, sChunks.mpByAddress + at, size_t(sChunks.mCount - at) * sizeof(Chunk*));
        sChunks.mpByAddress[at] = chunk;
        return true;
    }
    static void RemoveFromAddressOrder(Chunk* chunk)
    {
        const int32_t at = AddressSlot(reinterpret_cast<uintptr_t>(chunk->mpStorage));
        if (at >= sChunks.mCount || sChunks.mpByAddress[at] != chunk)
            return;
        std::memmove(sChunks.mpByAddress + at, sChunks.mpByAddress + at + 1, size_t(sChunks.mCount - at - 1) * sizeof(Chunk*));
    }

    static unsigned char* Link(const unsigned char* entry)
    {
        unsigned char* next;
        std::memcpy(&next, entry, sizeof next);
        return next;
    }
    static void SetLink(unsigned char* entry, unsigned char* next) { std::memcpy(entry, &next, sizeof next); }
    static uint32_t Guard(const unsigned char* entry)
    {
        uint32_t guard;
        std::memcpy(&guard, entry + sizeof(void*), sizeof guard);
        return guard;
    }
    static void SetGuard(unsigned char* entry, uint32_t guard) { std::memcpy(entry + sizeof(void*), &guard, sizeof guard); }

    static void PushFree(Chunk* chunk, unsigned char* entry)
    {
        SetLink(entry, chunk->mpFreeHead);
        SetGuard(entry, kGPoolGuard);
        chunk->mpFreeHead = entry;
        ++chunk->mFreeCount;
        ++chunk->mOperationCount;
    }

    static Chunk* MakeChunk(int count);
    static void Unlink(Chunk* chunk);
    static void DestroyChunk(Chunk* chunk);
    static void FindAvailableFrom(Chunk* chunk)
    {
        while (chunk != nullptr && chunk->mFreeCount == 0)
            chunk = chunk->mpNext;
        sChunks.mpAvailable = chunk;
    }

    static constinit inline ChunkList sChunks{};
    static constinit inline Chunk* sLastFreed = nullptr;
    static constinit inline Chunk* sLastFound = nullptr;
};

template <class T, int N1, int N2, int K>
void GPool<T, N1, N2, K>::Chunk::InitChunk(int count)
{
    mEntryCount = count;
    mUntouched = 0;
    mpFreeHead = nullptr;
    mFreeCount = count;
}

template <class T, int N1, int N2, int K>
int GPool<T, N1, N2, K>::Chunk::ReleaseAllEntries()
{
    int released = 0;
    for (int i = 0; i < mUntouched; ++i) {
        unsigned char* entry = mpStorage + size_t(i) * sizeof(T);
        if (Guard(entry) != kGPoolGuard) {
            PushFree(this, entry);
            ++released;
        }
    }
    return released;
}

template <class T, int N1, int N2, int K>
typename GPool<T, N1, N2, K>::Chunk* GPool<T, N1, N2, K>::MakeChunk(int count)
{
    // A size past what the heap can be asked for is asked for as the largest request, which the
    // heap refuses and reports like any other failure.
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    auto* storage = static_cast<unsigned char*>(GetHeap().Alloc(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes)));
    if (storage == nullptr)
        return nullptr;
    auto* chunk = static_cast<Chunk*>(GetHeap().Alloc(sizeof(Chunk)));
    if (chunk == nullptr) {
        GetHeap().Free(storage);
        return nullptr;
    }
    std::memset(static_cast<void*>(chunk), 0, sizeof(Chunk));
    chunk->mpStorage = storage;
    chunk->mbOwnsStorage = 1;
    if (!AddToAddressOrder(chunk)) {
        GetHeap().Free(chunk);
        GetHeap().Free(storage);
        return nullptr;
    }
    chunk->mSerial = ++sChunks.mNextSerial;
    // Newest first: the chunk goes to the head, so allocation prefers it.
    chunk->mpNext = sChunks.mpHead;
    if (sChunks.mpHead != nullptr)
        sChunks.mpHead->mpPrev = chunk;
    else
        sChunks.mpTail = chunk;
    sChunks.mpHead = chunk;
    ++sChunks.mCount;
    chunk->InitChunk(count);
    sChunks.mpAvailable = chunk;
    return chunk;
}

template <class T, int N1, int N2, int K>
void GPool<T, N1, N2, K>::Unlink(Chunk* chunk)
{
    RemoveFromAddressOrder(chunk);  // before the count drops: the search reads it
    if (chunk->mpPrev != nullptr)
        chunk->mpPrev->mpNext = chunk->mpNext;
    else
        sChunks.mpHead = chunk->mpNext;
    if (chunk->mpNext != nullptr)
        chunk->mpNext->mpPrev = chunk->mpPrev;
    else
        sChunks.mpTail = chunk->mpPrev;
    if (sChunks.mpAvailable == chunk)
        FindAvailableFrom(chunk->mpNext);
    if (sLastFreed == chunk)
        sLastFreed = nullptr;
    if (sLastFound == chunk)
        sLastFound = nullptr;
    chunk->mpPrev = nullptr;
    chunk->mpNext = nullptr;
    --sChunks.mCount;
}

template <class T, int N1, int N2, int K>
void GPool<T, N1, N2, K>::DestroyChunk(Chunk* chunk)
{
    chunk->ReleaseAllEntries();
    if (chunk->mbOwnsStorage)
        GetHeap().Free(chunk->mpStorage);
    GetHeap().Free(chunk);
}

template <class T, int N1, int N2, int K>
T* GPool<T, N1, N2, K>::Alloc(bool construct)
{
    Chunk* chunk = sChunks.mpAvailable;
    if (chunk == nullptr)
        chunk = MakeChunk(N2);  // growth is silent; only a failure is reported, by the heap
    if (chunk == nullptr)
        return nullptr;
    unsigned char* entry = chunk->mpFreeHead;
    if (entry != nullptr)
        chunk->mpFreeHead = Link(entry);
    else
        entry = chunk->mpStorage + size_t(chunk->mUntouched++) * sizeof(T);
    SetGuard(entry, 0);
    --chunk->mFreeCount;
    ++chunk->mOperationCount;
    const int32_t inUse = chunk->mEntryCount - chunk->mFreeCount;
    if (inUse > chunk->mHighWaterMark)
        chunk->mHighWaterMark = inUse;
    if (chunk->mFreeCount == 0)
        FindAvailableFrom(chunk->mpNext);
    if constexpr (std::is_default_constructible_v<T>) {
        if (construct)
            return ::new (static_cast<void*>(entry)) T();
    }
    return reinterpret_cast<T*>(entry);
}

template <class T, int N1, int N2, int K>
bool GPool<T, N1, N2, K>::Free(T* entry, int /*ignored*/)
{
    if (entry == nullptr)
        return false;
    Chunk* chunk = sLastFreed;
    if (chunk == nullptr || !chunk->Holds(entry)) {
        chunk = FindChunk(entry);
        if (chunk == nullptr)
            return false;
    }
    auto* bytes = reinterpret_cast<unsigned char*>(entry);
    if (!chunk->StartsEntry(bytes)) {
        ConsoleReport(nullptr, "GPool: %p is inside a pool chunk but not at an entry; not freed", static_cast<void*>(entry));
        return false;
    }
    // A second free would put the entry on the list twice and hand it out twice later.
    if (chunk->IsFree(bytes)) {
        ConsoleReport(nullptr, "GPool: entry %p is already free; not freed again", static_cast<void*>(entry));
        return false;
    }
    PushFree(chunk, bytes);
    sLastFreed = chunk;
    if (sChunks.mpAvailable == nullptr || chunk->mSerial > sChunks.mpAvailable->mSerial)
        sChunks.mpAvailable = chunk;
    return true;
}

template <class T, int N1, int N2, int K>
void GPool<T, N1, N2, K>::FreeEmptyChunks()
{
    Chunk* chunk = sChunks.mpHead;
    while (chunk != nullptr) {
        Chunk* next = chunk->mpNext;
        if (chunk->mFreeCount == chunk->mEntryCount) {
            Unlink(chunk);
            DestroyChunk(chunk);
        }
        chunk = next;
    }
}
