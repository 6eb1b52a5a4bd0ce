// The registry of descriptions: one list through mpNext, newest or most recently found first,
// with an index by symbol beside it so that a lookup costs no walk. Where two records share a
// symbol the one nearer the head wins; the list is in falling order of mFrontStamp, so the index
// picks the candidate with the highest stamp and answers as the walk would.
#include "meta/MetaClassDescription.h"

#include "foundation/Heap.h"

#include <cstring>

namespace {

MetaClassDescription* gHead = nullptr;
uint64_t gStampCounter = 0;

struct IndexSlot {
    uint64_t mSymbol;
    MetaClassDescription* mpDescription; // null: empty slot
};
IndexSlot* gSlots = nullptr;
uint32_t gSlotCount = 0; // a power of two, or 0
uint32_t gUsedSlots = 0;
bool gIndexIncomplete = false; // an insertion found no memory: lookups walk the list instead

inline uint32_t SlotOf(uint64_t symbol, uint32_t mask)
{
    // The symbols are CRCs already; a multiply spreads the low bits over the table.
    return uint32_t((symbol * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

void InsertSlot(IndexSlot* slots, uint32_t count, uint64_t symbol, MetaClassDescription* description)
{
    uint32_t i = SlotOf(symbol, count - 1);
    while (slots[i].mpDescription != nullptr) {
        if (slots[i].mpDescription == description && slots[i].mSymbol == symbol)
            return;
        i = (i + 1) & (count - 1);
    }
    slots[i].mSymbol = symbol;
    slots[i].mpDescription = description;
    ++gUsedSlots;
}

bool GrowIndex()
{
    const uint32_t count = gSlotCount ? gSlotCount * 2 : 1024;
    auto* slots = static_cast<IndexSlot*>(GetHeap().Alloc(count * uint32_t(sizeof(IndexSlot))));
    if (slots == nullptr)
        return false;
    std::memset(slots, 0, count * sizeof(IndexSlot));
    gUsedSlots = 0;
    for (uint32_t i = 0; i < gSlotCount; ++i) {
        if (gSlots[i].mpDescription)
            InsertSlot(slots, count, gSlots[i].mSymbol, gSlots[i].mpDescription);
    }
    GetHeap().Free(gSlots);
    gSlots = slots;
    gSlotCount = count;
    return true;
}

void IndexSymbol(uint64_t symbol, MetaClassDescription* description)
{
    if ((gUsedSlots + 1) * 2 > gSlotCount && !GrowIndex()) {
        gIndexIncomplete = true;
        return;
    }
    InsertSlot(gSlots, gSlotCount, symbol, description);
}

void ClearIndex()
{
    GetHeap().Free(gSlots);
    gSlots = nullptr;
    gSlotCount = 0;
    gUsedSlots = 0;
    gIndexIncomplete = false;
}

void Unlink(MetaClassDescription* description)
{
    if (description->mpPrev)
        description->mpPrev->mpNext = description->mpNext;
    else if (gHead == description)
        gHead = description->mpNext;
    if (description->mpNext)
        description->mpNext->mpPrev = description->mpPrev;
    description->mpPrev = nullptr;
    description->mpNext = nullptr;
}

void PushFront(MetaClassDescription* description)
{
    description->mpPrev = nullptr;
    description->mpNext = gHead;
    if (gHead)
        gHead->mpPrev = description;
    gHead = description;
    description->mFrontStamp = ++gStampCounter;
}

void MoveToFront(MetaClassDescription* description)
{
    if (gHead == description)
        return;
    Unlink(description);
    PushFront(description);
}

// Walk of the list, for lookups made while the index could not grow.
MetaClassDescription* WalkForSymbol(Symbol symbol)
{
    for (MetaClassDescription* d = gHead; d; d = d->mpNext) {
        if (d->MatchesHash(symbol))
            return d;
    }
    return nullptr;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

constexpr const char* kSoundExtensions[] = {"wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod"};

} // namespace

void MetaClassDescription::Initialize(const char* typeInfoName)
{
    mpTypeInfoName = typeInfoName;
    mHash = Symbol(Meta::CleanTypeName(typeInfoName));
    mTypeInfoHash = Symbol(typeInfoName);
    mFlags |= MetaFlag_Initialized;
    // A record initialised twice would otherwise be linked twice and loop the list.
    if (gHead == this || mpPrev != nullptr)
        Unlink(this);
    PushFront(this);
    IndexSymbol(mHash.mCrc64, this);
    if (mTypeInfoHash.mCrc64 != mHash.mCrc64)
        IndexSymbol(mTypeInfoHash.mCrc64, this);
}

MetaClassDescription* MetaClassDescription::FindByHash(Symbol symbol)
{
    MetaClassDescription* best = nullptr;
    if (gIndexIncomplete) {
        best = WalkForSymbol(symbol);
    } else if (gSlotCount != 0) {
        const uint32_t mask = gSlotCount - 1;
        for (uint32_t i = SlotOf(symbol.mCrc64, mask); gSlots[i].mpDescription; i = (i + 1) & mask) {
            MetaClassDescription* candidate = gSlots[i].mpDescription;
            if (gSlots[i].mSymbol == symbol.mCrc64 && candidate->MatchesHash(symbol) &&
                (best == nullptr || candidate->mFrontStamp > best->mFrontStamp))
                best = candidate;
        }
    }
    if (best)
        MoveToFront(best);
    return best;
}

MetaClassDescription* MetaClassDescription::FindByExtension(const char* extension)
{
    if (extension == nullptr || extension[0] == 0)
        return nullptr;
    // Every sound file is played as sound data, also the "vox" and "aud" whose header types
    // carry those extensions for their own handles.
    for (const char* sound : kSoundExtensions) {
        if (EqualsNoCase(sound, extension)) {
            if (MetaClassDescription* soundData = FindByHash(Symbol("SoundData")))
                return soundData;
            break;
        }
    }
    for (MetaClassDescription* d = gHead; d; d = d->mpNext) {
        if (d->mpExt && EqualsNoCase(d->mpExt, extension)) {
            MoveToFront(d);
            return d;
        }
    }
    return nullptr;
}

namespace Meta {

MetaClassDescription* GetRegistryHead()
{
    return gHead;
}

void ReleaseAllDescriptions()
{
    MetaClassDescription* d = gHead;
    gHead = nullptr;
    ClearIndex();
    while (d) {
        MetaClassDescription* next = d->mpNext;
        d->Release();
        d = next;
    }
}

} // namespace Meta
