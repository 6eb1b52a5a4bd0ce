/*
 * Connects a quaternion track to the PackedDeltaKeys functions, which CompressedVector3Keys2 uses
 * as well. Each loading or decoding method passes on the whole track as *this, so the playback
 * state stays in the track's own members and the methods here add no steps of their own. The rest
 * describes the track and its value type to the meta system.
 */
#include "animation/CompressedQuaternionKeys2.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/PackedDeltaKeysImpl.h"

MetaClassDescription* CompressedQuaternionKeys2::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<Quaternion>();
}

MetaClassDescription* CompressedQuaternionKeys2::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<CompressedQuaternionKeys2>();
}

bool CompressedQuaternionKeys2::Serialize(LinearAllocator& context, int /*group*/)
{
    return PackedDeltaKeys::Serialize(*this, context, "CompressedQuaternionKeys2");
}

ComputedValue CompressedQuaternionKeys2::ComputeValue(float time, float /*contribution*/)
{
    return PackedDeltaKeys::ComputeValue(*this, time);
}

void CompressedQuaternionKeys2::Reset()
{
    PackedDeltaKeys::Reset(*this);
}

void CompressedQuaternionKeys2::DecodeKey()
{
    PackedDeltaKeys::DecodeKey(*this);
}

void CompressedQuaternionKeys2::ReadBlockHeader()
{
    PackedDeltaKeys::ReadBlockHeader(*this);
}

const MetaClassOperations* MetaType<CompressedQuaternionKeys2>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<CompressedQuaternionKeys2>();
}

void MetaType<CompressedQuaternionKeys2>::InitMetaDescription(MetaClassDescription& d)
{
    // Static, so the member description passed by reference outlives this call.
    static MetaMemberDescription sBase;
    AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0, &AnimatedValueMeta::BaseDescription);
}
