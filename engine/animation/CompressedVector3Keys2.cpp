#include "animation/CompressedVector3Keys2.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/PackedDeltaKeysImpl.h"

namespace {

// A component over [low, low + span]: the low end for code 0, the high end for the full mask.
// The mask is formed in 64 bits, so that no width shifts a 32-bit one by 32 or more.
float DequantizeComponent(uint32_t field, int32_t bits, float low, float span)
{
    if (bits <= 0)
        return 0.0f;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : uint32_t((uint64_t(1) << bits) - 1);
    return low + span * (float(field & mask) / float(mask));
}

} // namespace

MetaClassDescription* CompressedVector3Keys2::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<Vector3>();
}

MetaClassDescription* CompressedVector3Keys2::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<CompressedVector3Keys2>();
}

bool CompressedVector3Keys2::Serialize(LinearAllocator& context, int /*group*/)
{
    return PackedDeltaKeys::Serialize(*this, context, "CompressedVector3Keys2");
}

ComputedValue CompressedVector3Keys2::ComputeValue(float time, float /*contribution*/)
{
    return PackedDeltaKeys::ComputeValue(*this, time);
}

void CompressedVector3Keys2::Reset()
{
    PackedDeltaKeys::Reset(*this);
}

void CompressedVector3Keys2::DecodeKey()
{
    PackedDeltaKeys::DecodeKey(*this);
}

void CompressedVector3Keys2::ReadBlockHeader()
{
    PackedDeltaKeys::ReadBlockHeader(*this);
}

Vector3 CompressedVector3Keys2::DequantizeVector(const uint32_t fields[3], const int32_t bits[3], float range)
{
    // Both ends are rounded to single precision before use.
    const float low = -range;
    const float span = 2.0f * range;
    return {DequantizeComponent(fields[0], bits[0], low, span),
            DequantizeComponent(fields[1], bits[1], low, span),
            DequantizeComponent(fields[2], bits[2], low, span)};
}

const MetaClassOperations* MetaType<CompressedVector3Keys2>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<CompressedVector3Keys2>();
}

void MetaType<CompressedVector3Keys2>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0, &AnimatedValueMeta::BaseDescription);
}
