// The newest "anm" layout read from memory in one go: the values section is taken whole into the
// stream's copy of the file, and each value whose type has a direct form is made in place by its
// own class and filled from the bytes, where the member-wise reader constructs every value through
// its description and reads it a field group at a time. Every count and length is checked against
// what is left of the section before it is used. Anything the direct forms do not cover, and any
// fault before the first value is made, is left to the member-wise reader, which reads the file
// from the same position and says what is wrong.
#include "animation/Animation.h"

#include "animation/AnimationLoad.h"
#include "animation/CompressedKeys.h"
#include "animation/LinearAllocator.h"
#include "animation/SingleValue.h"
#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"
#include "foundation/Heap.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "resources/ScratchBuffer.h"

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

using Values = DCArray<Ptr<AnimationValueInterfaceBase>>;

// Makes count values of one class one after the other from at on, each appended to values as soon
// as it is an object to destroy, and fills them from the cursor. False when the bytes do not hold
// one. The array has room for them all.
using MakeValues = bool (*)(uint8_t*& at, uint32_t count, Cursor& in, LinearAllocator& keys, Values& values);

template <class V, bool (*kFill)(V&, Cursor&, LinearAllocator&)>
bool MakeEach(uint8_t*& at, uint32_t count, Cursor& in, LinearAllocator& keys, Values& values)
{
    for (uint32_t i = 0; i < count; ++i) {
        V* value = ::new (static_cast<void*>(at)) V();
        at += sizeof(V);
        values.AppendElement(value);
        if (!kFill(*value, in, keys))
            return false;
    }
    return true;
}

template <class T>
bool FillCompressedKeys(CompressedKeys<T>& value, Cursor& in, LinearAllocator& keys)
{
    static_assert(kCompressedKeysInScratch<T> && std::is_trivially_copyable_v<T>);
    uint16_t count = 0;
    if (!in.U16(count))
        return false;
    if (count == 0)
        return true;
    // A stored key is the value's image and its time; the modes follow, two bits a key.
    const uint32_t n = count;
    constexpr uint32_t kRecord = sizeof(T) + 4;
    const uint32_t modeBytes = (n + 3) / 4;
    if (uint64_t(n) * kRecord + modeBytes > in.Left())
        return false;
    auto* values = static_cast<uint8_t*>(keys.Alloc(n * uint32_t(sizeof(T))));
    auto* times = static_cast<float*>(keys.Alloc(n * 4));
    auto* modes = static_cast<uint8_t*>(keys.Alloc(modeBytes));
    if (values == nullptr || times == nullptr || modes == nullptr)
        return false;
    // The pieces never overlap the file's bytes: the loops need no checks for it.
    const uint8_t* __restrict record = in.mpAt;
    uint8_t* __restrict valuesOut = values;
    float* __restrict timesOut = times;
    for (uint32_t i = 0; i < n; ++i, record += kRecord) {
        std::memcpy(valuesOut + size_t(i) * sizeof(T), record, sizeof(T));
        timesOut[i] = LoadFloatLE(record + sizeof(T));
    }
    // Most tracks have a few mode bytes: copied here rather than through a call.
    uint8_t* __restrict modesOut = modes;
    for (uint32_t i = 0; i < modeBytes; ++i)
        modesOut[i] = record[i];
    in.mpAt = record + modeBytes;
    value.mValues = reinterpret_cast<T*>(values);
    value.mTimes = times;
    value.mModes = modes;
    value.mKeyCount = count;
    return true;
}

template <class T>
bool FillSingleValue(SingleValue<T>& value, Cursor& in, LinearAllocator&)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if (in.Left() < sizeof(T))
        return false;
    std::memcpy(static_cast<void*>(&value.mValue), in.mpAt, sizeof(T));
    in.mpAt += sizeof(T);
    return true;
}

struct DirectForm {
    // ZARN_NOT_A_SEAM(DirectForm, "rows of a constant table of the value types read directly and their makers")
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
        *out++ = {keys, &MakeEach<CompressedKeys<T>, &FillCompressedKeys<T>>};
    MetaClassDescription* single = GetMetaClassDescription<SingleValue<T>>();
    if (single->mClassSize == int32_t(sizeof(SingleValue<T>)))
        *out++ = {single, &MakeEach<SingleValue<T>, &FillSingleValue<T>>};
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
    // ZARN_NOT_A_SEAM(TypeEntry, "one value type of the file being read and the maker chosen for it")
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
    int rest = 0;
    const uint8_t* start = stream.TakeRest(rest);
    if (start == nullptr || rest < section || section < 0)
        return false;
    Cursor in{start, start + section, stream.CarriesDebugStrings()};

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
    if (counted != valueCount || total > uint64_t(INT32_MAX) || uint64_t(keyBufferSize) > 4 * uint64_t(in.Left()))
        return false;

    taken = true;
    ++gBulkReads;
    if (total > 0) {
        mpValueBlock = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(total)));
        mValueBlockSize = mpValueBlock != nullptr ? int32_t(total) : 0;
    }
    if (keyBufferSize > 0)
        mpKeyBuffer = static_cast<uint8_t*>(GetHeap().Alloc(keyBufferSize));
    if ((total > 0 && mpValueBlock == nullptr) || (keyBufferSize > 0 && mpKeyBuffer == nullptr)) {
        fault.mpWhat = "there is no memory for its values";
        return false;
    }
    LinearAllocator keys;
    keys.mpStream = &stream;
    keys.mpBase = mpKeyBuffer;
    keys.mCapacity = int32_t(keyBufferSize);
    uint8_t* cursor = mpValueBlock;
    for (uint32_t t = 0; t < typeCount; ++t) {
        if (!table[t].mpMake(cursor, table[t].mCount, in, keys, mValues)) {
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
    in.mpAt += size_t(valueCount) * 4;
    const uint8_t* names = in.mpAt;
    uint16_t namesSize = 0;
    in.U16(namesSize);
    if (namesSize != 0) {
        // Coded names: the member-wise reader decodes them from the stream.
        for (uint32_t i = 0; i < valueCount; ++i)
            mValues[int(i)]->mFlags = int32_t(LoadU32LE(flags + size_t(i) * 4));
        stream.SkipPeeked(int(names - start));
        return ReadNames(stream, valueCount, fault);
    }
    for (uint32_t i = 0; i < valueCount; ++i) {
        AnimationValueInterfaceBase* value = mValues[int(i)].Get();
        value->mFlags = int32_t(LoadU32LE(flags + size_t(i) * 4));
        if (!in.ReadSymbol(value->mName)) {
            fault.mpWhat = "it ends inside its value names";
            return false;
        }
    }
    stream.SkipPeeked(int(in.mpAt - start));
    return true;
}
