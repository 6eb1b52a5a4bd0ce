// The newest "anm" layout read from memory in one go: the values section is read where a file in
// memory holds it, or else taken whole into the stream's copy of the file, and each value whose
// type has a direct form is made in place by its own class and filled from the bytes, where the
// member-wise reader constructs every value through its description and reads it a field group at
// a time. The keys of all compressed tracks share the animation's one key buffer. Every count and
// length is checked against what is left of the section before it is used. Anything the direct
// forms do not cover, and any fault before the first value is made, is left to the member-wise
// reader, which reads the file from the same position and says what is wrong.
#include "animation/Animation.h"

#include "animation/AnimationLoad.h"
#include "animation/CompressedKeys.h"
#include "animation/SingleValue.h"
#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"
#include "foundation/Heap.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/ScratchBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

bool gBulkRead = true;
uint32_t gBulkReads = 0;

// The bytes of the section not read yet.
struct Cursor {
    const uint8_t* mpAt;
    const uint8_t* mpEnd;
    bool mbDebugStrings;

    size_t Left() const { return size_t(mpEnd - mpAt); }
    bool U16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        value = LoadU16LE(mpAt);
        mpAt += 2;
        return true;
    }
    bool U32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        value = LoadU32LE(mpAt);
        mpAt += 4;
        return true;
    }
    // A stored Symbol: its checksum, then its text when the file carries them (dropped).
    bool ReadSymbol(Symbol& symbol)
    {
        if (Left() < 8)
            return false;
        symbol = Symbol::FromCrc64(LoadU64LE(mpAt));
        mpAt += 8;
        uint32_t length = 0;
        if (!mbDebugStrings)
            return true;
        if (!U32(length) || length > Left())
            return false;
        mpAt += length;
        return true;
    }
};

// Where one load puts its values: the next place in the value block, the next slot of the
// animation's pointer array (which has room for every value of the file) and what is left of the
// key buffer, whose pieces each start on a word.
struct Output {
    uint8_t* mpAt;
    Ptr<AnimationValueInterfaceBase>* mpSlot;
    uint8_t* mpKeys;
    uint32_t mKeysLeft;
};

// Makes count values of one class one after the other and fills them from the cursor; each has a
// slot as soon as it is an object to destroy. False when the bytes do not hold one. Every maker
// works on copies of the output and the cursor and gives them back at its end, so that the stores
// into the values do not make the compiler read them again from memory.
using MakeValues = bool (*)(Output& out, uint32_t count, Cursor& in);

// Splits n stored keys into their values and times. The key buffer never overlaps the file's
// bytes, so the compiler need not check for it.
template <class T>
void SplitKeys(const uint8_t* __restrict from, uint8_t* __restrict values, float* __restrict times, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k, from += sizeof(T) + 4) {
        std::memcpy(values + size_t(k) * sizeof(T), from, sizeof(T));
        times[k] = LoadFloatLE(from + sizeof(T));
    }
}

template <class T>
bool MakeCompressedKeys(Output& out, uint32_t count, Cursor& in)
{
    static_assert(kCompressedKeysInScratch<T> && std::is_trivially_copyable_v<T> && alignof(T) <= 4);
    using Value = CompressedKeys<T>;
    // A stored key is the value's image and its time; the modes follow, two bits a key.
    constexpr size_t kRecord = sizeof(T) + 4;
    uint8_t* at = out.mpAt;
    Ptr<AnimationValueInterfaceBase>* slot = out.mpSlot;
    uint8_t* keys = out.mpKeys;
    uint32_t keysLeft = out.mKeysLeft;
    const uint8_t* record = in.mpAt;
    const uint8_t* const end = in.mpEnd;
    bool read = true;
    for (uint32_t i = 0; i < count; ++i) {
        auto* value = ::new (static_cast<void*>(at)) Value();
        at += sizeof(Value);
        ::new (static_cast<void*>(slot++)) Ptr<AnimationValueInterfaceBase>(value);
        if (end - record < 2) {
            read = false;
            break;
        }
        const uint32_t n = LoadU16LE(record);
        record += 2;
        if (n == 0)
            continue;
        // The three pieces as the member-wise reader carves them: the values and the times each
        // rounded up to a word, the modes last (the buffer may end inside their rounding).
        const uint32_t modeBytes = (n + 3) / 4;
        const uint32_t valueBytes = (n * uint32_t(sizeof(T)) + 3) & ~3u;
        const uint32_t keyBytes = valueBytes + n * 4;
        if (n * kRecord + modeBytes > size_t(end - record) || uint64_t(keyBytes) + modeBytes > keysLeft) {
            read = false;
            break;
        }
        auto* times = reinterpret_cast<float*>(keys + valueBytes);
        uint8_t* modes = keys + keyBytes;
        SplitKeys<T>(record, keys, times, n);
        record += n * kRecord;
        const uint32_t rest = keysLeft - keyBytes;
        const uint32_t modesUsed = std::min((modeBytes + 3) & ~3u, rest);
        // Tracks of up to 16 keys have one word of modes: copied as a word (its rounding lies in
        // the buffer and in the section), not through a call.
        if (modeBytes <= 4 && modesUsed == 4 && end - record >= 4)
            std::memcpy(modes, record, 4);
        else
            std::memcpy(modes, record, modeBytes);
        record += modeBytes;
        value->mValues = reinterpret_cast<T*>(keys);
        value->mTimes = times;
        value->mModes = modes;
        value->mKeyCount = uint16_t(n);
        keys += keyBytes + modesUsed;
        keysLeft = rest - modesUsed;
    }
    out = {at, slot, keys, keysLeft};
    in.mpAt = record;
    return read;
}

template <class T>
bool MakeSingleValues(Output& out, uint32_t count, Cursor& in)
{
    static_assert(std::is_trivially_copyable_v<T>);
    using Value = SingleValue<T>;
    // A constant is its value's image alone: the whole group is checked at once, and a group the
    // bytes do not hold makes nothing.
    if (uint64_t(count) * sizeof(T) > in.Left())
        return false;
    uint8_t* at = out.mpAt;
    Ptr<AnimationValueInterfaceBase>* slot = out.mpSlot;
    const uint8_t* from = in.mpAt;
    for (uint32_t i = 0; i < count; ++i, from += sizeof(T)) {
        auto* value = ::new (static_cast<void*>(at)) Value();
        at += sizeof(Value);
        ::new (static_cast<void*>(slot++)) Ptr<AnimationValueInterfaceBase>(value);
        std::memcpy(static_cast<void*>(&value->mValue), from, sizeof(T));
    }
    out.mpAt = at;
    out.mpSlot = slot;
    in.mpAt = from;
    return true;
}

// Gives count values their flags (count words at flags) and their stored names (from at on, each
// a checksum followed by its text when the file carries them, passed over). False when the names
// bytes before end do not hold them all (at is then left where it was).
bool GiveFlagsAndNames(Ptr<AnimationValueInterfaceBase>* values, uint32_t count, const uint8_t* flags,
                       const uint8_t*& at, const uint8_t* end, bool debugStrings)
{
    const uint8_t* name = at;
    if (!debugStrings) {
        if (uint64_t(count) * 8 > size_t(end - name))
            return false;
        for (uint32_t i = 0; i < count; ++i, name += 8) {
            AnimationValueInterfaceBase* value = values[i].Get();
            value->mFlags = int32_t(LoadU32LE(flags + size_t(i) * 4));
            value->mName = Symbol::FromCrc64(LoadU64LE(name));
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (end - name < 12 || LoadU32LE(name + 8) > size_t(end - name) - 12)
                return false;
            AnimationValueInterfaceBase* value = values[i].Get();
            value->mFlags = int32_t(LoadU32LE(flags + size_t(i) * 4));
            value->mName = Symbol::FromCrc64(LoadU64LE(name));
            name += 12 + size_t(LoadU32LE(name + 8));
        }
    }
    at = name;
    return true;
}

struct DirectForm {
    MetaClassDescription* mpType = nullptr;
    MakeValues mpMake = nullptr;
};

// The value types read directly: the compressed tracks and the constants of the types stored as
// their memory image, exactly as big as the class (what the member-wise reader copies whole).
template <class T>
void AddForms(DirectForm*& out)
{
    MetaClassDescription* valueType = GetMetaClassDescription<T>();
    if (!Meta::IsStoredAsMemoryImage(valueType) || valueType->mClassSize != int32_t(sizeof(T)))
        return;
    MetaClassDescription* keys = GetMetaClassDescription<CompressedKeys<T>>();
    if (keys->mClassSize == int32_t(sizeof(CompressedKeys<T>)))
        *out++ = {keys, &MakeCompressedKeys<T>};
    MetaClassDescription* single = GetMetaClassDescription<SingleValue<T>>();
    if (single->mClassSize == int32_t(sizeof(SingleValue<T>)))
        *out++ = {single, &MakeSingleValues<T>};
}

MakeValues FindDirectForm(MetaClassDescription* type)
{
    static DirectForm sForms[12];
    static const int sCount = [] {
        DirectForm* out = sForms;
        AddForms<bool>(out);
        AddForms<int32_t>(out);
        AddForms<float>(out);
        AddForms<Vector3>(out);
        AddForms<Quaternion>(out);
        AddForms<Color>(out);
        return int(out - sForms);
    }();
    for (int i = 0; i < sCount; ++i)
        if (sForms[i].mpType == type)
            return sForms[i].mpMake;
    return nullptr;
}

struct TypeEntry {
    MakeValues mpMake;
    uint32_t mCount;
};

} // namespace

void AnimationBulkRead::SetEnabled(bool enabled) { gBulkRead = enabled; }
bool AnimationBulkRead::IsEnabled() { return gBulkRead; }
uint32_t AnimationBulkRead::GetReadCount() { return gBulkReads; }

bool Animation::ReadBulk(MetaStream& stream, uint32_t valueCount, AnimationLoadFault& fault, bool& taken)
{
    taken = false;
    const int section = stream.GetRemainingBlockBytes();
    // A file in memory is read where it lies; any other is taken whole into the stream's copy.
    int rest = 0;
    const uint8_t* start = stream.LendRest(rest);
    const bool lent = start != nullptr;
    if (!lent)
        start = stream.TakeRest(rest);
    if (start == nullptr || rest < section || section < 0)
        return false;
    Cursor in{start, start + section, stream.CarriesDebugStrings()};
    const auto moveOn = [&stream, start, lent](const uint8_t* to) {
        if (lent)
            stream.Advance(int(to - start));
        else
            stream.SkipPeeked(int(to - start));
    };

    // The type table: anything wrong with it is the member-wise reader's to say.
    uint32_t keyBufferSize = 0;
    uint32_t typeCount = 0;
    if (!in.U32(keyBufferSize) || !in.U32(typeCount))
        return false;
    const uint64_t entryBytes = (in.mbDebugStrings ? 12u : 8u) + 4;
    if (uint64_t(typeCount) * entryBytes > in.Left())
        return false;
    ScratchBuffer scratch(uint32_t(typeCount * sizeof(TypeEntry)));
    auto* table = static_cast<TypeEntry*>(scratch.Get());
    if (typeCount > 0 && table == nullptr)
        return false;
    uint64_t total = 0;
    uint64_t counted = 0;
    for (uint32_t t = 0; t < typeCount; ++t) {
        Symbol identifier;
        uint16_t count = 0;
        uint16_t word = 0;
        if (!in.ReadSymbol(identifier) || !in.U16(count) || !in.U16(word))
            return false;
        AnimationLoadFault unused;
        MetaClassDescription* type = FindAnimationValueType(identifier, unused);
        MakeValues make = type != nullptr ? FindDirectForm(type) : nullptr;
        if (make == nullptr)
            return false;
        table[t] = {make, count};
        total += uint64_t(count) * uint32_t(type->mClassSize);
        counted += count;
    }
    // The pointer array has room for valueCount more (ReadValues made it).
    if (counted != valueCount || total > uint64_t(INT32_MAX) || uint64_t(keyBufferSize) > 4 * uint64_t(in.Left()) ||
        mValues.mCapacity - mValues.mSize < int64_t(valueCount))
        return false;

    taken = true;
    ++gBulkReads;
    if (!AllocateBlocks(total, keyBufferSize, fault))
        return false;
    Ptr<AnimationValueInterfaceBase>* const first = mValues.begin();
    Output out{mpValueBlock, first, mpKeyBuffer, mpKeyBuffer != nullptr ? keyBufferSize : 0};
    for (uint32_t t = 0; t < typeCount; ++t) {
        const bool made = table[t].mpMake(out, table[t].mCount, in);
        // Every value made so far is the animation's to destroy, whether or not the group was read.
        mValues.mSize = int32_t(out.mpSlot - first);
        if (!made) {
            fault.mpWhat = "a value cannot be read";
            return false;
        }
    }

    // The flags, then the names: plain ones are given with the flags, in one pass over the values.
    if (uint64_t(valueCount) * 4 + 2 > in.Left()) {
        fault.mpWhat = "it ends inside its value flags";
        return false;
    }
    const uint8_t* flags = in.mpAt;
    const uint8_t* at = flags + size_t(valueCount) * 4;
    const uint16_t namesSize = LoadU16LE(at);
    if (namesSize != 0) {
        // Coded names: the member-wise reader decodes them from the stream.
        for (uint32_t i = 0; i < valueCount; ++i)
            first[i]->mFlags = int32_t(LoadU32LE(flags + size_t(i) * 4));
        moveOn(at);
        return ReadNames(stream, valueCount, fault);
    }
    at += 2;
    if (!GiveFlagsAndNames(first, valueCount, flags, at, in.mpEnd, in.mbDebugStrings)) {
        fault.mpWhat = "it ends inside its value names";
        return false;
    }
    moveOn(at);
    return true;
}
