/*
 * Loads, stores, copies and samples a track kept as three parallel arrays: values, times and mode
 * bytes, with the modes of four keys to a byte. Serialize either writes the track or drops the old
 * keys and has Read allocate the arrays and ReadKeys fill in values and times. Arrays come from
 * the heap or from the allocator passed to Serialize, and the flags in mOwnedArrays record which
 * ones Release must free. ComputeValue searches the times and leaves its result in mCurrent, which
 * the returned pointer refers to.
 */
#pragma once
// Member definitions of CompressedKeys<T> (see CompressedKeys.h).

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimatedValueTraits.h"
#include "animation/CompressedKeys.h"
#include "animation/LinearAllocator.h"
#include "animation/StreamWords.h"
#include "foundation/FloatBytes.h"
#include "foundation/Heap.h"
#include "meta/MetaStream.h"

#include <cstring>
#include <new>

namespace CompressedKeysDetail {

// Whether the stream can hold count keys whose values take at least minValueBytes each, with
// their times and mode bytes; when not, the stream is marked unusable with a console line.
bool CheckKeyCount(MetaStream& stream, uint32_t count, uint32_t minValueBytes);
// The console line of a scratch block without room for a track's keys.
void ReportNoRoom(MetaStream& stream, uint32_t count);
// Reads count stored keys whose values are valueSize-byte memory images, in a few large reads.
bool ReadImageKeys(MetaStream& stream, void* values, uint32_t valueSize, float* times, uint32_t count);
using StreamWords::ReadU16;
using StreamWords::WriteU16;
bool WriteF32(MetaStream& stream, float value);
bool ReadF32(MetaStream& stream, float& value);

} // namespace CompressedKeysDetail

template <class T>
MetaClassDescription* CompressedKeys<T>::GetValueClassDescription() const
{
    // The leading :: is needed, since the member function of the same name would hide the global
    // template.
    return ::GetMetaClassDescription<T>();
}

template <class T>
MetaClassDescription* CompressedKeys<T>::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<CompressedKeys<T>>();
}

// Puts its arrays on the heap, so the copy does not depend on a scratch block that holds the
// source's arrays. The current value is copied in any case; when a source array is missing or an
// allocation fails, the copy takes no keys.
template <class T>
CompressedKeys<T>::CompressedKeys(const CompressedKeys& other)
    : AnimationValueInterfaceBase(other), mCurrent(other.mCurrent)
{
    const uint32_t n = other.mKeyCount;
    if (n == 0 || other.mValues == nullptr || other.mTimes == nullptr || other.mModes == nullptr)
        return;
    const uint32_t modeBytes = (n + 3) / 4;
    auto* values = static_cast<T*>(GetHeap().Alloc(uint32_t(n * sizeof(T))));
    auto* times = static_cast<float*>(GetHeap().Alloc(n * 4));
    auto* modes = static_cast<uint8_t*>(GetHeap().Alloc(modeBytes));
    if (values == nullptr || times == nullptr || modes == nullptr) {
        GetHeap().Free(values);
        GetHeap().Free(times);
        GetHeap().Free(modes);
        return;
    }
    // The allocated memory is raw, so each value is copy-constructed in place; times and mode
    // bytes are plain data and go over as bytes.
    for (uint32_t i = 0; i < n; ++i)
        ::new (static_cast<void*>(values + i)) T(other.mValues[i]);
    std::memcpy(times, other.mTimes, n * 4);
    std::memcpy(modes, other.mModes, modeBytes);
    mValues = values;
    mTimes = times;
    mModes = modes;
    mKeyCount = uint16_t(n);
    mOwnedArrays = eOwnValues | eOwnTimes | eOwnModes;
}

// Destroys the values wherever they live but frees only arrays flagged as owned. Clearing the
// pointers, count and flags afterwards makes a second call do nothing.
template <class T>
void CompressedKeys<T>::Release()
{
    if (mValues != nullptr) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = 0; i < mKeyCount; ++i)
                mValues[i].~T();
        }
        if (mOwnedArrays & eOwnValues)
            GetHeap().Free(mValues);
    }
    if (mOwnedArrays & eOwnTimes)
        GetHeap().Free(mTimes);
    if (mOwnedArrays & eOwnModes)
        GetHeap().Free(mModes);
    mValues = nullptr;
    mTimes = nullptr;
    mModes = nullptr;
    mKeyCount = 0;
    mOwnedArrays = 0;
}

template <class T>
bool CompressedKeys<T>::Serialize(LinearAllocator& context, int /*group*/)
{
    if (context.mpStream == nullptr)
        return false;
    MetaStream& stream = *context.mpStream;
    if (stream.GetMode() != MetaStream::eMode_Read)
        return Write(stream);
    // Read overwrites the array pointers, so owned arrays have to be freed before it runs.
    Release();
    if (Read(context, stream))
        return true;
    // Read can fail with arrays allocated and partly filled; this leaves a track without keys
    // instead.
    Release();
    stream.SetErrorFlags(MetaStream::kErrorUnusable);
    return false;
}

template <class T>
bool CompressedKeys<T>::Read(LinearAllocator& context, MetaStream& stream)
{
    using namespace CompressedKeysDetail;
    uint16_t count = 0;
    if (!ReadU16(stream, count))
        return false;
    if (count == 0)
        return true;
    MetaClassDescription* type = ::GetMetaClassDescription<T>();
    const bool image = Meta::IsStoredAsMemoryImage(type);
    // Runs before anything is allocated for the count. Only a memory image has a known stored size
    // per value; other types pass 0 as their minimum.
    if (!CheckKeyCount(stream, count, image ? uint32_t(type->mClassSize) : 0))
        return false;

    const uint32_t n = count;
    if constexpr (kCompressedKeysInScratch<T>) {
        static_assert(alignof(T) <= 4 && std::is_trivially_destructible_v<T>,
                      "scratch pieces start on 4 bytes and are never destroyed");
        mValues = static_cast<T*>(context.Alloc(uint32_t(n * sizeof(T))));
    } else {
        mValues = static_cast<T*>(GetHeap().Alloc(uint32_t(n * sizeof(T))));
        // Flagged at once, so that the Release in Serialize frees this array if a later step
        // fails.
        if (mValues != nullptr)
            mOwnedArrays |= eOwnValues;
    }
    // Times and modes always come from the scratch block, so their ownership flags stay clear.
    mTimes = static_cast<float*>(context.Alloc(n * 4));
    mModes = static_cast<uint8_t*>(context.Alloc((n + 3) / 4));
    if (mValues == nullptr || mTimes == nullptr || mModes == nullptr) {
        ReportNoRoom(stream, n);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
        ::new (static_cast<void*>(mValues + i)) T();
    // Set only once all n values are constructed, because Release destroys as many values as this
    // count says.
    mKeyCount = count;
    if (!ReadKeys(stream, count))
        return false;
    return stream.ReadData(mModes, int((n + 3) / 4)) == int((n + 3) / 4);
}

template <class T>
bool CompressedKeys<T>::ReadKeys(MetaStream& stream, uint16_t count)
{
    MetaClassDescription* type = ::GetMetaClassDescription<T>();
    MetaOperation serialize = type->GetOperationSpecialization(eMetaOp_Serialize);
    if constexpr (std::is_trivially_copyable_v<T>) {
        // The bulk read takes each stored value as sizeof(T) bytes, so it is used only if the type
        // has the memory image operation and its described size agrees. Otherwise each value goes
        // through its own operation, followed by its time.
        if (serialize == &Meta::MetaOperation_SerializeMemoryImage && type->mClassSize == int32_t(sizeof(T)))
            return CompressedKeysDetail::ReadImageKeys(stream, mValues, sizeof(T), mTimes, count);
    }
    if (serialize == nullptr)
        serialize = &Meta::MetaOperation_SerializeDefault;
    for (uint32_t i = 0; i < count; ++i) {
        if (serialize(mValues + i, type, nullptr, &stream) == eMetaOp_Fail || stream.IsFailed() ||
            !CompressedKeysDetail::ReadF32(stream, mTimes[i]))
            return false;
    }
    return true;
}

template <class T>
bool CompressedKeys<T>::Write(MetaStream& stream) const
{
    using namespace CompressedKeysDetail;
    const bool complete = mValues != nullptr && mTimes != nullptr && mModes != nullptr;
    // A track lacking one of its arrays is written as an empty one, which Read accepts: a count of
    // 0 with nothing after it.
    const uint16_t count = complete ? mKeyCount : 0;
    if (!WriteU16(stream, count))
        return false;
    MetaClassDescription* type = ::GetMetaClassDescription<T>();
    MetaOperation serialize = type->GetOperationSpecialization(eMetaOp_Serialize);
    if (serialize == nullptr)
        serialize = &Meta::MetaOperation_SerializeDefault;
    for (uint32_t i = 0; i < count; ++i) {
        if (serialize(mValues + i, type, nullptr, &stream) == eMetaOp_Fail || !WriteF32(stream, mTimes[i]))
            return false;
    }
    // Rounds up to whole bytes: 4 keys take 1 byte, 5 keys take 2, and 0 keys take none, so the
    // write is skipped.
    const int modeBytes = (int(count) + 3) / 4;
    return modeBytes == 0 || stream.WriteData(mModes, modeBytes) == modeBytes;
}

template <class T>
ComputedValue CompressedKeys<T>::ComputeValue(float time, float /*contribution*/)
{
    const int n = mKeyCount;
    if (n == 0) {
        AnimatedValueTraits<T>::SetEmpty(mCurrent);
        return {&mCurrent, 0.0f};
    }
    // Before the first key (or at a time that is not a number) the first value holds.
    if (n == 1 || !(time >= mTimes[0])) {
        mCurrent = mValues[0];
        return {&mCurrent, 1.0f};
    }
    if (time >= mTimes[n - 1]) {
        mCurrent = mValues[n - 1];
        return {&mCurrent, 1.0f};
    }
    // Binary search that keeps mTimes[lo] <= time < mTimes[hi], which the two early returns have
    // established. With times 0, 1, 2, 3 and time 1.5, lo moves to 1, then hi to 2, and the search
    // stops. Among equal times the last one becomes lo.
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) >> 1;
        if (time >= mTimes[mid])
            lo = mid;
        else
            hi = mid;
    }
    // The gap rule of keyframed samples' reciprocals, so both forms curve alike.
    const float gap = mTimes[hi] - mTimes[lo];
    // A gap of 0.0001 or less gives u = 0 rather than a huge reciprocal. For keys at 1 and 3 and
    // time 1.5, u is 0.5 * 0.5 = 0.25.
    const float u = (gap > 0.0001f ? 1.0f / gap : 0.0f) * (time - mTimes[lo]);
    // The outer neighbours are null where the track ends: with 3 keys and lo = 0, only mValues[2]
    // is passed.
    InterpolateKeySegment(mCurrent, mValues[lo], mValues[hi], lo > 0 ? &mValues[lo - 1] : nullptr,
                          hi + 1 < n ? &mValues[hi + 1] : nullptr, GetMode(lo) + 1, GetMode(hi) + 1, u);
    return {&mCurrent, 1.0f};
}
