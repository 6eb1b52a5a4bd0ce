// Keyframed tracks in streams: the Sample descriptions that steer the member-wise writer, and the
// reader of our own layout that takes a track's bytes without a lookup per member.
#include "animation/AnimatedValueMeta.h"
#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"
#include "meta/MetaEnum.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <cstddef>

namespace {

// Member flag 0x20 travels with the unstored reciprocal; nothing reads it.
constexpr uint32_t kReciprocalMemberFlags = MemberFlag_NotSerialized | 0x20;

// A short read counts as failure, so no caller goes on to decode a buffer that was filled only in
// part.
bool ReadBytes(MetaStream& stream, uint8_t* bytes, int count)
{
    return stream.ReadData(bytes, count) == count;
}

// A section size the reader does not need: the layout says where everything ends.
bool SkipSectionSize(MetaStream& stream)
{
    // The size is read to move the stream past it and is then dropped; since nothing compares it
    // with the bytes really consumed, the reading order below must match the stored layout
    // exactly.
    uint8_t bytes[4];
    return ReadBytes(stream, bytes, 4);
}

// Reads one value through an operation that ReadOwnLayout looked up once for the whole track,
// which spares a lookup per sample. The minimum, the maximum and every sample's value come through
// here.
bool ReadValue(void* value, MetaClassDescription* type, MetaOperation serialize, bool sectioned, MetaStream& stream)
{
    if (sectioned && !SkipSectionSize(stream))
        return false;
    // Both answers count: an operation may report success although the stream failed underneath
    // it.
    return serialize(value, type, nullptr, &stream) != eMetaOp_Fail && !stream.IsFailed();
}

// The fewest bytes one stored sample can take: time, interpolate byte, tangent mode, the value's
// section size and a value stored as its memory image.
int64_t MinimumSampleBytes(MetaClassDescription* valueType, bool sectioned)
{
    // Nine bytes are 4 for the time, 1 for the interpolate byte and 4 for the tangent mode. A
    // 12-byte value stored as its memory image, in a stream with section sizes, gives 9 + 4 + 12 =
    // 25.
    int64_t bytes = 9 + (sectioned ? 4 : 0);
    if (Meta::IsStoredAsMemoryImage(valueType))
        bytes += valueType->mClassSize;
    // A type in another stored form adds nothing for its value, so the result stays a lower bound
    // and cannot turn away a sound stream.
    return bytes;
}

// The two parameters track and samples are views of the same array: samples resizes it without
// knowing the value type, and track then gives the address of each new element.
bool ReadSamples(KeyframedValueInterface& track, ContainerInterface& samples, MetaClassDescription* valueType,
                 MetaOperation serialize, bool valueSections, MetaStream& stream)
{
    uint8_t bytes[4];
    if (!ReadBytes(stream, bytes, 4))
        return false;
    // The count is signed; a negative one is treated like 0 and leaves the array as it was.
    const int32_t count = LoadI32LE(bytes);
    // Nothing stored, nothing changed.
    if (count <= 0)
        return true;
    // Checked before Resize, so that a damaged count cannot ask for a huge block. The product is
    // 64-bit because the minimum is: a count of 1,000,000 at 25 bytes needs 25,000,000 bytes still
    // to come.
    if (count * MinimumSampleBytes(valueType, valueSections) > stream.GetRemainingBytes()) {
        stream.MarkUnusable("a keyframed value claims more samples than the data holds");
        return false;
    }
    samples.Resize(count);
    // The element count tells whether Resize did its work; without this test the loop would write
    // past the end of the array.
    if (samples.GetNumElements() != count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t fields[9];
        if (!ReadBytes(stream, fields, 9))
            return false;
        KeyframedValueInterface::SampleBase& sample = *track.GetSample(i);
        sample.mTime = LoadFloatLE(fields);
        // The flag is stored as a character: '1' is true and every other byte, a binary 1
        // included, reads as false.
        sample.mbInterpolateToNextKey = fields[4] == '1';
        // The mode starts at byte 5, right after the flag and off any word boundary, so it is
        // assembled from bytes.
        sample.mTangentMode = LoadI32LE(fields + 5);
        // Our Resize constructs every new sample, so the value is read over its default.
        if (!ReadValue(track.GetSampleValue(i), valueType, serialize, valueSections, stream))
            return false;
    }
    return true;
}

// Reads a track stored in our own layout: name, flags, minimum, maximum, samples.
bool ReadOwnLayout(KeyframedValueInterface& track, MetaClassDescription& description, MetaStream& stream)
{
    // Members are found by name and reached by their offsets, because this one function serves
    // every value type and the offsets shift with the size of T.
    static const String kMinVal("mMinVal"), kMaxVal("mMaxVal"), kSamples("mSamples");
    MetaMemberDescription* minVal = description.FindMember(kMinVal);
    MetaMemberDescription* maxVal = description.FindMember(kMaxVal);
    MetaMemberDescription* samplesMember = description.FindMember(kSamples);
    MetaClassDescription* valueType = track.GetValueClassDescription();
    // The typed base is not at the track's start, and its type is unknown here, so the description
    // has to work out the address of the name and flags.
    auto* base = static_cast<AnimationValueInterfaceBase*>(
        description.CastToBase(&track, AnimatedValueMeta::BaseDescription()));
    // Everything is resolved before the first byte is taken, so the reading below needs no further
    // null checks on these.
    if (minVal == nullptr || maxVal == nullptr || samplesMember == nullptr || valueType == nullptr || base == nullptr)
        return false;
    MetaClassDescription* arrayType = samplesMember->GetMemberClassDescription();
    char* object = reinterpret_cast<char*>(&track);
    auto* samples = arrayType == nullptr ? nullptr
                                         : static_cast<ContainerInterface*>(arrayType->CastToBase(
                                               object + samplesMember->mOffset, Meta::ContainerInterfaceDescription()));
    if (samples == nullptr)
        return false;

    const bool sections = stream.CarriesSectionSizes();
    // Types flagged MetaFlag_NoBlock have no section size even in a stream that carries them;
    // skipping four bytes for such a type would shift everything after it.
    const bool valueSections = sections && (valueType->mFlags & MetaFlag_NoBlock) == 0;
    MetaOperation serialize = valueType->GetOperationSpecialization(eMetaOp_Serialize);
    if (serialize == nullptr)
        serialize = &Meta::MetaOperation_SerializeDefault;

    // The sections of the typed base and of its own base.
    if (sections && (!SkipSectionSize(stream) || !SkipSectionSize(stream)))
        return false;
    if (Meta::PerformOperation(&base->mName, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize,
                               &stream) == eMetaOp_Fail)
        return false;
    uint8_t bytes[4];
    if (!ReadBytes(stream, bytes, 4))
        return false;
    base->mFlags = LoadI32LE(bytes);
    if (!ReadValue(object + minVal->mOffset, valueType, serialize, valueSections, stream) ||
        !ReadValue(object + maxVal->mOffset, valueType, serialize, valueSections, stream))
        return false;
    // This size belongs to the sample array as a whole and stands ahead of its count.
    if (sections && !SkipSectionSize(stream))
        return false;
    return ReadSamples(track, *samples, valueType, serialize, valueSections, stream);
}

} // namespace

// Each entry depends on the following key's time, so this can run only once all times are in
// place. Keys at 0, 0.5, 0.5 and 2 seconds get 2, 0, about 0.667 and 1.
void KeyframedValueInterface::RebuildReciprocals()
{
    const int n = GetNumSamples();
    for (int i = 0; i + 1 < n; ++i) {
        SampleBase& sample = *GetSample(i);
        const float gap = GetSample(i + 1)->mTime - sample.mTime;
        // With 0 here the sampler's position within the segment is always 0, so keys that coincide
        // or run backwards give the earlier key's end of the segment and not a division by a tiny
        // or negative gap.
        sample.mRecipTimeToNextSample = gap > 0.0001f ? 1.0f / gap : 0.0f;
    }
    if (n > 0)
        GetSample(n - 1)->mRecipTimeToNextSample = 1.0f;
}

int KeyframedValueInterface::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                                     MetaMemberDescription* member, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || description == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // Every mode except reading takes the general path, which follows the member descriptions, so
    // the stored order comes from there.
    if (stream->GetMode() != MetaStream::eMode_Read)
        return Meta::MetaOperation_SerializeDefault(object, description, member, userData);

    auto& track = *static_cast<KeyframedValueInterface*>(object);
    const SerializedVersionInfo* compiled = SerializedVersionInfo::GetCompiled(description);
    const MetaStream::VersionInfoEntry* stored = stream->FindVersionInfo(description);
    bool read;
    // The direct reader assumes a fixed order of fields, so it is used only when the stream's
    // layout checksum equals that of the compiled type.
    if (compiled != nullptr && stored != nullptr && stored->mVersionCrc == compiled->mVersionCrc) {
        read = ReadOwnLayout(track, *description, *stream);
    } else {
        // Another layout is mapped member by member; a stream without one is reported there.
        read = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
    }
    // The stream's own state has the last word, since either path may answer success after a
    // failed read.
    read = read && !stream->IsFailed();
    if (!read) {
        stream->SetErrorFlags(MetaStream::kErrorUnusable);
        // Half-read samples would play as garbage; a failed track has none.
        if (MetaMemberDescription* samples = description->FindMember(String("mSamples"))) {
            // The value type is unknown at this point, so the array is reached through its
            // description, as in ReadOwnLayout.
            MetaClassDescription* arrayType = samples->GetMemberClassDescription();
            void* array = arrayType == nullptr ? nullptr
                                               : arrayType->CastToBase(static_cast<char*>(object) + samples->mOffset,
                                                                       Meta::ContainerInterfaceDescription());
            if (array != nullptr)
                static_cast<ContainerInterface*>(array)->ClearElements();
        }
        return eMetaOp_Fail;
    }
    track.RebuildReciprocals();
    return eMetaOp_Succeed;
}

// The order of the members is the order of the stored record, and ReadSamples has the same order
// written into its code: time, flag, mode, value. A change to one needs the same change to the
// other. The offsets are passed in because the value's place depends on its type.
void AnimatedValueMeta::InitSampleDescription(MetaClassDescription& d, SampleRecords& records, size_t sharedOffset,
                                              size_t valueOffset, MetaClassDescriptionGetter valueType)
{
    using SampleBase = KeyframedValueInterface::SampleBase;
    MetaMemberDescription* m = records.mMembers;
    Meta::InitMember(m[0], "mTime", sharedOffset + offsetof(SampleBase, mTime), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(m[1], "mbInterpolateToNextKey", sharedOffset + offsetof(SampleBase, mbInterpolateToNextKey), 0,
                     &GetMetaClassDescription<bool>);
    Meta::InitMember(m[2], "mTangentMode", sharedOffset + offsetof(SampleBase, mTangentMode), 0,
                     &GetMetaClassDescription<int>);
    // Each name goes to the front, so the list reads from eTangentFlat down to eTangentUnknown.
    static constexpr MetaEnumValue kModes[] = {{"eTangentUnknown", eTangentUnknown},
                                               {"eTangentStepped", eTangentStepped},
                                               {"eTangentKnot", eTangentKnot},
                                               {"eTangentSmooth", eTangentSmooth},
                                               {"eTangentFlat", eTangentFlat}};
    Meta::LinkEnumValues(m[2], records.mModes, kModes, 5);
    Meta::InitMember(m[3], "mValue", valueOffset, 0, valueType);
    // Described last and marked as not serialized, so it takes no bytes in the stream;
    // RebuildReciprocals fills it after a load.
    Meta::InitMember(m[4], "mRecipTimeToNextSample", sharedOffset + offsetof(SampleBase, mRecipTimeToNextSample),
                     kReciprocalMemberFlags, &GetMetaClassDescription<float>);
    for (MetaMemberDescription& member : records.mMembers)
        d.AddMember(&member);
}
