// The two constants stored as 32-bit codes: SingleVector3Value and SingleQuaternionValue.
#include "animation/SingleValue.h"

#include "animation/AnimatedValueMeta.h"
#include "foundation/ByteOrder.h"
#include "foundation/Quantize.h"
#include "meta/MetaStream.h"

namespace {

// The code as four stored bytes; false (the stream marked failed by the read) when it is short.
bool SerializeCode(MetaStream& stream, uint32_t& code)
{
    // Bytes pass through a local buffer because the stored order is little-endian whatever the
    // host's is; writing code directly would tie the data to the machine.
    uint8_t bytes[4];
    if (stream.GetMode() == MetaStream::eMode_Read) {
        if (stream.ReadData(bytes, 4) != 4)
            return false;
        code = LoadU32LE(bytes);
        return true;
    }
    StoreU32LE(bytes, code);
    return stream.WriteData(bytes, 4) == 4;
}

// Reading and writing share one path. When writing, code keeps the escape value, so control falls
// through to the full vector. When reading, SerializeCode replaces code with the stored one, which
// decides between unpacking and reading a vector that follows.
int SerializeVector3Code(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto& stream = *static_cast<MetaStream*>(userData);
    Vector3& value = static_cast<SingleVector3Value*>(object)->mValue;
    // Written always in the escape form, which every reader takes.
    uint32_t code = SingleVector3Value::kFullVectorCode;
    if (!SerializeCode(stream, code))
        return eMetaOp_Fail;
    // Reached only when reading, since a write leaves code at the escape. A packed code is the
    // whole record, so reading on for a vector here would consume the next value's bytes.
    if (code != SingleVector3Value::kFullVectorCode) {
        value = SingleVector3Value::DecodePacked(code);
        return eMetaOp_Succeed;
    }
    return Meta::PerformOperation(&value, GetMetaClassDescription<Vector3>(), nullptr, eMetaOp_Serialize, &stream) ==
                   eMetaOp_Fail
               ? eMetaOp_Fail
               : eMetaOp_Succeed;
}

// The 32-bit code is the whole record here, with no escape form, so a value read back is only as
// exact as Compress makes it.
int SerializeQuaternionCode(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    auto& stream = *static_cast<MetaStream*>(userData);
    Quaternion& value = static_cast<SingleQuaternionValue*>(object)->mValue;
    uint32_t code = 0;
    if (stream.GetMode() != MetaStream::eMode_Read) {
        // Packing normalises; the value itself stays as its owner set it.
        Quaternion copy = value;
        code = copy.Compress();
    }
    if (!SerializeCode(stream, code))
        return eMetaOp_Fail;
    // Guarded by mode so that saving does not replace the owner's exact rotation with its
    // compressed approximation.
    if (stream.GetMode() == MetaStream::eMode_Read)
        value.Decompress(code);
    return eMetaOp_Succeed;
}

template <class C>
void InitPackedDescription(MetaClassDescription& d, MetaOperation serialize)
{
    // Static locals of a template exist once per C, so the two classes never overwrite each
    // other's descriptions, and the addresses handed to d stay valid after the call.
    static MetaMemberDescription sBase;
    AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0, &AnimatedValueMeta::BaseDescription);
    static MetaOperationDescription sSerialize;
    sSerialize = {eMetaOp_Serialize, serialize, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

} // namespace

// x sits in bits 0 to 9, y in 10 to 19, z in 20 to 29 and the range index in 30 to 31. The caller
// must test for kFullVectorCode first, as it would decode here like an ordinary code.
Vector3 SingleVector3Value::DecodePacked(uint32_t code)
{
    // Range bits 3 mean nothing in stored data; they take the widest range.
    static constexpr float kRanges[4] = {1.0f, 1.5f, 2.0f, 2.0f};
    // The shift leaves 0 to 3, so the index always fits the table: 0x40000000 >> 30 is 1, giving r
    // = 1.5.
    const float r = kRanges[code >> 30];
    return {DequantizeFloat(code, 10, -r, r), DequantizeFloat(code >> 10, 10, -r, r),
            DequantizeFloat(code >> 20, 10, -r, r)};
}

// Without this override the inherited one would report SingleValue<Vector3>, whose description
// lacks the packed serializer.
MetaClassDescription* SingleVector3Value::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<SingleVector3Value>();
}

MetaClassDescription* SingleQuaternionValue::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<SingleQuaternionValue>();
}

const MetaClassOperations* MetaType<SingleVector3Value>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<SingleVector3Value>();
}

void MetaType<SingleVector3Value>::InitMetaDescription(MetaClassDescription& d)
{
    InitPackedDescription<SingleVector3Value>(d, &SerializeVector3Code);
}

const MetaClassOperations* MetaType<SingleQuaternionValue>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<SingleQuaternionValue>();
}

void MetaType<SingleQuaternionValue>::InitMetaDescription(MetaClassDescription& d)
{
    InitPackedDescription<SingleQuaternionValue>(d, &SerializeQuaternionCode);
}
