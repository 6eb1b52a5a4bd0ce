// Bulk transfer of arrays whose elements are stored as their memory image (numbers, vectors,
// plain records of them): one copy instead of a call per element and member.
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/SerializedVersionInfo.h"

#include <bit>

namespace {

// The types that the member-wise serializer would visit (and enter in the version table) for
// one element, in its order. False when the element is not a memory image.
struct ImageTypes {
    static constexpr int kMax = 16;
    MetaClassDescription* mTypes[kMax];
    int mCount = 0;
};

bool CollectImage(MetaClassDescription* type, ImageTypes* visited, int depth)
{
    if (type == nullptr || depth > 8 || type->mClassSize <= 0 || (type->mFlags & MetaFlag_NotSerialized))
        return false;
    MetaOperation serialize = type->GetOperationSpecialization(eMetaOp_Serialize);
    if (serialize == &Meta::MetaOperation_SerializeMemoryImage)
        return true;
    if (serialize != nullptr)
        return false;
    if (visited != nullptr) {
        if (visited->mCount == ImageTypes::kMax)
            return false;
        visited->mTypes[visited->mCount++] = type;
    }
    int32_t next = 0;
    for (MetaMemberDescription* m = type->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* memberType = m->GetMemberClassDescription();
        if (memberType == nullptr || (m->mFlags & MemberFlag_NotSerialized) || (memberType->mFlags & MetaFlag_NotSerialized))
            return false;
        const bool blocked = (memberType->mFlags & MetaFlag_NoBlock) == 0 && (m->mFlags & MemberFlag_NoBlock) == 0;
        if (blocked || m->mOffset != next || !CollectImage(memberType, visited, depth + 1))
            return false;
        next += memberType->mClassSize;
    }
    return next == type->mClassSize;
}

// CollectImage's answers for the types last asked about, while no description's members changed.
struct ImageAnswer {
    MetaClassDescription* mpType = nullptr;
    uint32_t mEpoch = 0;
    bool mbImage = false;
    ImageTypes mVisited;
};
ImageAnswer gImageAnswers[8];

// The types the member-wise serializer would visit for one element, or null when the type is not
// stored as its memory image.
const ImageTypes* CollectImageKnown(MetaClassDescription* type)
{
    ImageAnswer& answer = gImageAnswers[(reinterpret_cast<uintptr_t>(type) >> 4) % 8];
    const uint32_t epoch = Meta::GetMemberPlanEpoch();
    if (answer.mpType != type || answer.mEpoch != epoch) {
        answer.mVisited.mCount = 0;
        answer.mbImage = CollectImage(type, &answer.mVisited, 0);
        answer.mpType = type;
        answer.mEpoch = epoch;
    }
    return answer.mbImage ? &answer.mVisited : nullptr;
}

int SerializeOneByOne(char* first, int32_t count, MetaClassDescription* type, MetaStream& stream)
{
    MetaOperation function = type->GetOperationSpecialization(eMetaOp_Serialize);
    if (function == nullptr || function == &Meta::MetaOperation_SerializeDefault)
        return Meta::SerializeObjectsMemberWise(first, count, type, stream);
    int result = eMetaOp_Succeed;
    // A stream that has become unusable cannot give the rest; stopping keeps a damaged count from
    // costing a failed read (and a console line) per element.
    for (int32_t i = 0; i < count && !stream.IsFailed(); ++i) {
        if (function(first + int64_t(i) * type->mClassSize, type, nullptr, &stream) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return stream.IsFailed() ? eMetaOp_Fail : result;
}

// Whether count objects of the type move in one transfer with this stream; writing also enters
// the version records of the types it visits. Described types visited count in *described.
bool InOneTransfer(MetaClassDescription* type, int32_t count, MetaStream& stream, int* described)
{
    *described = 0;
    if (type == nullptr)
        return false;
    if (type->mOperationTable[eMetaOp_Serialize] == &Meta::MetaOperation_SerializeMemoryImage) {
        // Numbers: no described type to look up.
        return type->mClassSize > 0 && (type->mFlags & MetaFlag_NotSerialized) == 0 &&
               int64_t(count) * type->mClassSize <= 0x7FFFFFFF;
    }
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // A read stream remembers a described type whose records it was found to hold as ours; the
    // mark carries the plan epoch, as the answer depends on the members.
    const uint32_t mark = Meta::kVersionMarkImage | (Meta::GetMemberPlanEpoch() & ~Meta::kVersionMarkImage);
    if (reading && stream.GetVersionMark(type) == mark) {
        *described = 1;
        return int64_t(count) * type->mClassSize <= 0x7FFFFFFF;
    }
    const ImageTypes* image = CollectImageKnown(type);
    if (image == nullptr || int64_t(count) * type->mClassSize > 0x7FFFFFFF)
        return false;
    const ImageTypes& visited = *image;
    for (int i = 0; i < visited.mCount; ++i) {
        SerializedVersionInfo* compiled = SerializedVersionInfo::GetCompiled(visited.mTypes[i]);
        if (compiled == nullptr)
            return false;
        if (!reading) {
            stream.AddVersionInfo(*compiled);
            continue;
        }
        // Another layout (or none) goes element by element, to be remapped or reported there.
        const MetaStream::VersionInfoEntry* entry = stream.FindVersionInfo(visited.mTypes[i]);
        if (entry == nullptr || entry->mVersionCrc != compiled->mVersionCrc)
            return false;
    }
    *described = visited.mCount;
    if (reading && visited.mCount > 0 && stream.FindVersionInfo(type) != nullptr)
        stream.SetVersionMark(type, mark);
    return true;
}

} // namespace

namespace Meta {

int MetaOperation_SerializeMemoryImage(void* object, MetaClassDescription* description, MetaMemberDescription*,
                                       void* userData)
{
    static_assert(std::endian::native == std::endian::little, "stored values are little-endian memory images");
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || description == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const int size = description->mClassSize;
    return stream->Serialize(object, size) == size ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool IsStoredAsMemoryImage(MetaClassDescription* type)
{
    return CollectImage(type, nullptr, 0);
}

int SerializeElements(void* first, int32_t count, MetaClassDescription* type, MetaStream& stream)
{
    if (type == nullptr || count < 0 || (count > 0 && first == nullptr))
        return eMetaOp_Fail;
    if (count == 0)
        return eMetaOp_Succeed;
    int described = 0;
    if (!InOneTransfer(type, count, stream, &described))
        return SerializeOneByOne(static_cast<char*>(first), count, type, stream);
    if (described > 0)
        LoadProgressTick();
    const int bytes = int(int64_t(count) * type->mClassSize);
    return stream.Serialize(first, bytes) == bytes ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool ReadsInOneTransfer(MetaClassDescription* type, int32_t count, MetaStream& stream)
{
    int described = 0;
    return count > 0 && stream.GetMode() == MetaStream::eMode_Read && InOneTransfer(type, count, stream, &described);
}

} // namespace Meta
