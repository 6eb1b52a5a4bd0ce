#include "foundation/Tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kAlignSize = 4;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexCount = 24;
constexpr uint32_t kSmallBlockSize = 128;
constexpr uint32_t kBlockSizeMin = 12;
constexpr uint32_t kBlockSizeMax = 0x40000000u;
// The size word in front of every user pointer.
constexpr uint32_t kHeaderOverhead = 4;
// From the start of a block header (the previous-block word) to the user data.
constexpr uint32_t kUserOffset = 8;
// Header plus the smallest block: what a split must leave over.
constexpr uint32_t kSplitMinimum = kHeaderOverhead + kBlockSizeMin;

constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kPrevFreeBit = 2;
constexpr uint32_t kFlagBits = kFreeBit | kPrevFreeBit;

// Offset 0 is the control structure, where no block can start: it names the shared null block.
constexpr uint32_t kNullBlock = 0;

struct __attribute__((may_alias)) BlockHeader {
    uint32_t prevPhys;  // valid only while the previous physical block is free
    uint32_t size;      // usable bytes with the two flag bits
    uint32_t nextFree;  // valid only while this block is free
    uint32_t prevFree;
};

struct __attribute__((may_alias)) Control {
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    uint32_t blocks[kFlIndexCount][kSlIndexCount];
};

static_assert(sizeof(Control) == 3172);
// The first block's previous-block word is never used, so it overlaps the last list head.
constexpr uint32_t kFirstBlock = sizeof(Control) - kHeaderOverhead;
constexpr uint32_t kOverhead = sizeof(Control) + 2 * kHeaderOverhead;
static_assert(kOverhead == 3180);
constexpr uint64_t kSmallestRegion = kOverhead + kBlockSizeMin;
constexpr uint64_t kLargestRegion = kOverhead + uint64_t(kBlockSizeMax);

inline int Fls(uint32_t x) { return 31 - __builtin_clz(x); }
inline int Ffs(uint32_t x) { return __builtin_ctz(x); }

inline Control* ToControl(tlsf_pool pool) { return static_cast<Control*>(pool); }

inline BlockHeader* At(Control* c, uint32_t offset)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(c) + offset);
}

inline uint32_t OffsetOf(Control* c, const BlockHeader* b)
{
    return uint32_t(reinterpret_cast<const char*>(b) - reinterpret_cast<const char*>(c));
}

inline uint32_t SizeOf(const BlockHeader* b) { return b->size & ~kFlagBits; }
inline bool IsFree(const BlockHeader* b) { return (b->size & kFreeBit) != 0; }
inline bool IsPrevFree(const BlockHeader* b) { return (b->size & kPrevFreeBit) != 0; }
inline bool IsSentinel(const BlockHeader* b) { return SizeOf(b) == 0; }

inline BlockHeader* Next(BlockHeader* b)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) + SizeOf(b) + kHeaderOverhead);
}

inline BlockHeader* FromUser(void* ptr)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(ptr) - kUserOffset);
}

inline void* ToUser(BlockHeader* b) { return reinterpret_cast<char*>(b) + kUserOffset; }

// 0 for requests that can never be met.
inline uint32_t AdjustRequest(size_t bytes)
{
    if (bytes == 0 || bytes >= kBlockSizeMax)
        return 0;
    const uint32_t aligned = (uint32_t(bytes) + kAlignSize - 1) & ~(kAlignSize - 1);
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

#define TLSF_INLINE inline __attribute__((always_inline))

TLSF_INLINE void MappingInsert(uint32_t size, int& fl, int& sl)
{
    // Written without branches on the size: sizes are unpredictable, and a mispredicted branch
    // costs more than the arithmetic. Sizes below 128 map linearly (h is taken as 6 for them).
    const bool small = size < kSmallBlockSize;
    const int h = small ? kSlIndexCountLog2 + 1 : Fls(size);
    fl = h - (kSlIndexCountLog2 + 1);
    sl = small ? int(size / kAlignSize) : int(size >> (h - kSlIndexCountLog2)) - kSlIndexCount;
    // A block of exactly 1 GB (the largest region's single block) is one class beyond the table;
    // it joins the last list, whose other blocks it outsizes.
    if (fl >= kFlIndexCount) [[unlikely]] {
        fl = kFlIndexCount - 1;
        sl = kSlIndexCount - 1;
    }
}

// The first list whose every block holds size (rounded up to the next list boundary).
TLSF_INLINE void MappingSearch(uint32_t size, int& fl, int& sl)
{
    if (size >= (1u << kSlIndexCountLog2))
        size += (1u << (Fls(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}

TLSF_INLINE void RemoveFree(Control* c, BlockHeader* b, int fl, int sl)
{
    const uint32_t prev = b->prevFree;
    const uint32_t next = b->nextFree;
    if (next != kNullBlock)
        At(c, next)->prevFree = prev;
    if (prev != kNullBlock) {
        At(c, prev)->nextFree = next;
        return;
    }
    // Only a list's head has the null block before it.
    c->blocks[fl][sl] = next;
    if (next == kNullBlock) {
        c->slBitmap[fl] &= ~(1u << sl);
        if (c->slBitmap[fl] == 0)
            c->flBitmap &= ~(1u << fl);
    }
}

TLSF_INLINE void RemoveFree(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    RemoveFree(c, b, fl, sl);
}

TLSF_INLINE void InsertFree(Control* c, BlockHeader* b)
{
    int fl, sl;
    MappingInsert(SizeOf(b), fl, sl);
    const uint32_t offset = OffsetOf(c, b);
    const uint32_t head = c->blocks[fl][sl];
    b->nextFree = head;
    b->prevFree = kNullBlock;
    if (head != kNullBlock)
        At(c, head)->prevFree = offset;
    c->blocks[fl][sl] = offset;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

// The head of the first list whose blocks all hold size bytes, left in its list, or null.
TLSF_INLINE BlockHeader* FindFree(Control* c, uint32_t size, int& fl, int& sl)
{
    if (size == 0)
        return nullptr;
    MappingSearch(size, fl, sl);
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (slMap == 0) {
        const uint32_t flMap = c->flBitmap & (~0u << (fl + 1));
        if (flMap == 0)
            return nullptr;
        fl = Ffs(flMap);
        slMap = c->slBitmap[fl];
    }
    sl = Ffs(slMap);
    BlockHeader* b = At(c, c->blocks[fl][sl]);
    // Only the last list, which also holds the 1 GB block, can offer one that is too small.
    return SizeOf(b) < size ? nullptr : b;
}

// Removes and returns a free block of at least size bytes, or null.
TLSF_INLINE BlockHeader* LocateFree(Control* c, uint32_t size)
{
    int fl, sl;
    BlockHeader* b = FindFree(c, size, fl, sl);
    if (b != nullptr)
        RemoveFree(c, b, fl, sl);
    return b;
}

// Puts to in from's place in list (fl, sl), which must be the list of both.
TLSF_INLINE void ReplaceFree(Control* c, const BlockHeader* from, BlockHeader* to, int fl, int sl)
{
    const uint32_t offset = OffsetOf(c, to);
    const uint32_t next = from->nextFree;
    const uint32_t prev = from->prevFree;
    to->nextFree = next;
    to->prevFree = prev;
    if (next != kNullBlock)
        At(c, next)->prevFree = offset;
    if (prev != kNullBlock)
        At(c, prev)->nextFree = offset;
    else
        c->blocks[fl][sl] = offset;
}

inline bool CanSplit(const BlockHeader* b, uint32_t size) { return SizeOf(b) >= size + kSplitMinimum; }

// Cuts b to size and returns the free remainder (not yet in a list). The remainder's previous-block
// word overlaps b's last data word, so it is written only while b is free.
TLSF_INLINE BlockHeader* Split(Control* c, BlockHeader* b, uint32_t size)
{
    BlockHeader* rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(b) + size + kHeaderOverhead);
    const uint32_t restSize = SizeOf(b) - size - kHeaderOverhead;
    b->size = size | (b->size & kFlagBits);
    rest->size = restSize | kFreeBit;
    if (IsFree(b)) {
        rest->prevPhys = OffsetOf(c, b);
        rest->size |= kPrevFreeBit;
    }
    BlockHeader* after = Next(rest);
    after->prevPhys = OffsetOf(c, rest);
    after->size |= kPrevFreeBit;
    return rest;
}

// Absorbs b's free physical successor (already checked free) into b.
TLSF_INLINE void AbsorbNext(Control* c, BlockHeader* b)
{
    BlockHeader* next = Next(b);
    RemoveFree(c, next);
    b->size += SizeOf(next) + kHeaderOverhead;
    BlockHeader* after = Next(b);
    if (IsFree(b))
        after->prevPhys = OffsetOf(c, b);
}

TLSF_INLINE void MarkUsed(BlockHeader* b)
{
    Next(b)->size &= ~kPrevFreeBit;
    b->size &= ~kFreeBit;
}

// Trims a located free block to size, returns the rest to the lists and hands the block out.
TLSF_INLINE void* PrepareUsed(Control* c, BlockHeader* b, uint32_t size)
{
    if (CanSplit(b, size))
        InsertFree(c, Split(c, b, size));
    MarkUsed(b);
    return ToUser(b);
}

inline uintptr_t AlignUp(uintptr_t x, uintptr_t align) { return (x + align - 1) & ~(align - 1); }

} // namespace

size_t tlsf_size()
{
    return kOverhead;
}

tlsf_pool tlsf_create(void* mem, size_t bytes)
{
    if (mem == nullptr || reinterpret_cast<uintptr_t>(mem) % kAlignSize != 0) {
        std::printf("tlsf_create: Memory must be aligned to %u bytes.\n", unsigned(kAlignSize));
        return nullptr;
    }
    const uint64_t rounded = uint64_t(bytes) & ~uint64_t(kAlignSize - 1);
    if (rounded < kSmallestRegion || rounded > kLargestRegion) {
        std::printf("tlsf_create: Pool size must be between %d and %d bytes.\n", int(kSmallestRegion),
                    int(kLargestRegion));
        return nullptr;
    }
    const uint32_t usable = uint32_t(rounded - kOverhead);

    Control* c = static_cast<Control*>(mem);
    c->flBitmap = 0;
    std::memset(c->slBitmap, 0, sizeof(c->slBitmap));
    for (auto& row : c->blocks)
        for (uint32_t& head : row)
            head = kNullBlock;

    BlockHeader* main = At(c, kFirstBlock);
    main->size = usable | kFreeBit;
    InsertFree(c, main);

    BlockHeader* sentinel = Next(main);
    sentinel->prevPhys = kFirstBlock;
    sentinel->size = 0 | kPrevFreeBit;
    return mem;
}

// Nothing to release: the pool lives in the region its caller handed to tlsf_create and owns.
void tlsf_destroy(tlsf_pool /*pool*/)
{
}

void* tlsf_malloc(tlsf_pool pool, size_t bytes)
{
    Control* c = ToControl(pool);
    const uint32_t size = AdjustRequest(bytes);
    int fl, sl;
    BlockHeader* b = FindFree(c, size, fl, sl);
    if (b == nullptr)
        return nullptr;
    if (CanSplit(b, size)) {
        // A large block usually leaves a remainder of its own size class: it then simply takes
        // the block's place in the list, sparing a removal and an insertion.
        int restFl, restSl;
        MappingInsert(SizeOf(b) - size - kHeaderOverhead, restFl, restSl);
        if (restFl == fl && restSl == sl) {
            ReplaceFree(c, b, Split(c, b, size), fl, sl);
        } else {
            RemoveFree(c, b, fl, sl);
            InsertFree(c, Split(c, b, size));
        }
    } else {
        RemoveFree(c, b, fl, sl);
    }
    MarkUsed(b);
    return ToUser(b);
}

void* tlsf_memalign(tlsf_pool pool, size_t align, size_t bytes)
{
    Control* c = ToControl(pool);
    const uint32_t size = AdjustRequest(bytes);
    if (size == 0 || (align & (align - 1)) != 0)
        return nullptr;
    if (align <= kAlignSize)
        return tlsf_malloc(pool, bytes);

    // Room for the request, the alignment and a free block split off the front.
    const uint64_t withGap = uint64_t(size) + align + kSplitMinimum;
    if (withGap >= kBlockSizeMax)
        return nullptr;
    const uint32_t searchSize = uint32_t(AlignUp(uintptr_t(withGap), align));
    if (searchSize >= kBlockSizeMax)
        return nullptr;

    BlockHeader* b = LocateFree(c, searchSize);
    if (b == nullptr)
        return nullptr;
    const uintptr_t user = reinterpret_cast<uintptr_t>(ToUser(b));
    uintptr_t aligned = AlignUp(user, align);
    uintptr_t gap = aligned - user;
    // A gap too small to be a block of its own is widened to the next aligned address that leaves one.
    if (gap != 0 && gap < kSplitMinimum) {
        const uintptr_t offset = (kSplitMinimum - gap) > align ? kSplitMinimum - gap : align;
        aligned = AlignUp(aligned + offset, align);
        gap = aligned - user;
    }
    if (gap != 0) {
        if (!CanSplit(b, uint32_t(gap)) || SizeOf(b) - gap < size) {
            InsertFree(c, b);  // cannot happen with the search size above; keep the pool whole
            return nullptr;
        }
        BlockHeader* rest = Split(c, b, uint32_t(gap) - kHeaderOverhead);
        InsertFree(c, b);
        b = rest;
    }
    return PrepareUsed(c, b, size);
}

void tlsf_free(tlsf_pool pool, void* ptr)
{
    if (ptr == nullptr)
        return;
    Control* c = ToControl(pool);
    BlockHeader* b = FromUser(ptr);
    if (IsFree(b))
        return;
    BlockHeader* next = Next(b);
    BlockHeader* prev = IsPrevFree(b) ? At(c, b->prevPhys) : nullptr;
    const bool nextFree = IsFree(next);

    BlockHeader* merged = prev ? prev : b;
    uint32_t mergedSize = SizeOf(b);
    if (prev)
        mergedSize += SizeOf(prev) + kHeaderOverhead;
    if (nextFree)
        mergedSize += SizeOf(next) + kHeaderOverhead;
    int fl, sl;
    MappingInsert(mergedSize, fl, sl);

    // A free neighbour already in the merged block's list keeps its place there; any other leaves
    // its list.
    BlockHeader* keep = nullptr;
    int nfl, nsl;
    if (prev) {
        int pfl, psl;
        MappingInsert(SizeOf(prev), pfl, psl);
        if (pfl == fl && psl == sl)
            keep = prev;
        else
            RemoveFree(c, prev, pfl, psl);
    }
    if (nextFree) {
        MappingInsert(SizeOf(next), nfl, nsl);
        if (keep == nullptr && nfl == fl && nsl == sl)
            keep = next;
        else
            RemoveFree(c, next, nfl, nsl);
    }

    // The block before the merged one is in use (free neighbours never meet).
    merged->size = mergedSize | kFreeBit;
    BlockHeader* after = Next(merged);
    after->prevPhys = OffsetOf(c, merged);
    after->size |= kPrevFreeBit;

    if (keep == next)
        ReplaceFree(c, next, merged, fl, sl);
    else if (keep == nullptr)
        InsertFree(c, merged);
}

void* tlsf_realloc(tlsf_pool pool, void* ptr, size_t bytes)
{
    if (ptr == nullptr)
        return tlsf_malloc(pool, bytes);
    if (bytes == 0) {
        tlsf_free(pool, ptr);
        return nullptr;
    }
    Control* c = ToControl(pool);
    const uint32_t size = AdjustRequest(bytes);
    // Too large: fail and keep the block (trimming to the "size" 0 would destroy it).
    if (size == 0)
        return nullptr;

    BlockHeader* b = FromUser(ptr);
    BlockHeader* next = Next(b);
    const uint32_t current = SizeOf(b);
    const uint64_t combined = uint64_t(current) + SizeOf(next) + kHeaderOverhead;

    if (IsFree(next) && size <= combined) {
        if (size > current) {
            AbsorbNext(c, b);
            MarkUsed(b);
        }
        if (CanSplit(b, size)) {
            BlockHeader* rest = Split(c, b, size);
            if (IsFree(Next(rest)))
                AbsorbNext(c, rest);
            InsertFree(c, rest);
        }
        return ptr;
    }

    void* moved = tlsf_malloc(pool, bytes);
    if (moved != nullptr) {
        std::memcpy(moved, ptr, current < bytes ? current : bytes);
        tlsf_free(pool, ptr);
    }
    return moved;
}

size_t tlsf_block_size(void* ptr)
{
    return ptr ? SizeOf(FromUser(ptr)) : 0;
}

void tlsf_walk_heap(tlsf_pool pool, tlsf_walker walker, void* user)
{
    Control* c = ToControl(pool);
    for (BlockHeader* b = At(c, kFirstBlock); !IsSentinel(b); b = Next(b)) {
        if (walker)
            walker(ToUser(b), SizeOf(b), !IsFree(b), user);
        else
            std::printf("\t%p %s size: %x\n", ToUser(b), IsFree(b) ? "free" : "used", unsigned(SizeOf(b)));
    }
}

int tlsf_check(tlsf_pool pool)
{
    Control* c = ToControl(pool);
    int faults = 0;
    uint32_t freeBlocks = 0;
    bool prevFree = false;
    uint32_t prevOffset = 0;
    BlockHeader* b = At(c, kFirstBlock);
    for (;; b = Next(b)) {
        if (IsPrevFree(b) != prevFree)
            ++faults;
        if (prevFree && b->prevPhys != prevOffset)
            ++faults;
        if (IsSentinel(b))
            break;
        if (SizeOf(b) < kBlockSizeMin || SizeOf(b) % kAlignSize != 0)
            ++faults;
        if (IsFree(b)) {
            ++freeBlocks;
            if (prevFree)
                ++faults;  // two free neighbours should have merged
        }
        prevFree = IsFree(b);
        prevOffset = OffsetOf(c, b);
    }
    if (IsFree(b))
        ++faults;

    uint32_t listed = 0;
    for (int fl = 0; fl < kFlIndexCount; ++fl) {
        const bool flBit = (c->flBitmap >> fl) & 1;
        if (flBit != (c->slBitmap[fl] != 0))
            ++faults;
        for (int sl = 0; sl < kSlIndexCount; ++sl) {
            const bool slBit = (c->slBitmap[fl] >> sl) & 1;
            const uint32_t head = c->blocks[fl][sl];
            if (slBit != (head != kNullBlock))
                ++faults;
            uint32_t prev = kNullBlock;
            for (uint32_t off = head; off != kNullBlock; off = At(c, off)->nextFree) {
                BlockHeader* f = At(c, off);
                int mf, ms;
                MappingInsert(SizeOf(f), mf, ms);
                if (!IsFree(f) || f->prevFree != prev || mf != fl || ms != sl)
                    ++faults;
                if (++listed > freeBlocks)
                    return faults + 1;  // more listed than exist: a cycle or a stray link
                prev = off;
            }
        }
    }
    if (listed != freeBlocks)
        ++faults;
    return faults;
}
