#include "animation/CompressedVector3Keys2.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/PackedDeltaKeysImpl.h"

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
    return {PackedDeltaKeys::DequantizeComponent(fields[0], bits[0], low, span),
            PackedDeltaKeys::DequantizeComponent(fields[1], bits[1], low, span),
            PackedDeltaKeys::DequantizeComponent(fields[2], bits[2], low, span)};
}

void CompressedVector3Keys2::Dequantize(const uint32_t codes[3], float out[3]) const
{
    const int32_t bits[3] = {mWidths[0], mWidths[1], mWidths[2]};
    const Vector3 v = DequantizeVector(codes, bits, mRange);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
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
