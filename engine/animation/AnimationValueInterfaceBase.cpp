/*
 * Gives animated values their shared plumbing: storage on the engine heap, reading and writing
 * through the meta system, and the class descriptions of the two interface classes. Serialize asks
 * the object for its own description and whole address through virtual calls, so a derived class
 * is handled by overriding those rather than Serialize itself. The descriptions cover just the
 * name and flags here, with offsets measured on a concrete probe because the base is abstract.
 */
#include "animation/AnimationValueInterfaceBase.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/LinearAllocator.h"
#include "foundation/Heap.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"

namespace {

// A stand-in with every pure operation filled, so that member offsets can be taken from an object.
struct OffsetProbe final : AnimationValueInterfaceBase {
    MetaClassDescription* GetValueClassDescription() const override { return nullptr; }
    void* GetValue() override { return nullptr; }
    ComputedValue ComputeValue(float, float) override { return {}; }
    float GetCurrentContribution(float) const override { return 0.0f; }
};

} // namespace

void* AnimationValueInterfaceBase::operator new(size_t size) noexcept
{
    // The heap takes a 32-bit size, so a larger request must be refused before the cast:
    // 0x100000010 would otherwise shrink to 16 bytes. As this operator is noexcept, a null result
    // makes the new-expression yield null without running the constructor.
    return size <= 0xFFFFFFFFu ? GetHeap().Alloc(uint32_t(size)) : nullptr;
}

void AnimationValueInterfaceBase::operator delete(void* block) noexcept
{
    GetHeap().Free(block);
}

bool AnimationValueInterfaceBase::Serialize(LinearAllocator& context, int /*group*/)
{
    if (context.mpStream == nullptr)
        return false;
    MetaClassDescription* description = GetMetaClassDescription();
    // Must be the object that the description describes, since member offsets are applied from
    // this address; hence the virtual call rather than this.
    void* object = GetConcreteObject();
    MetaOperation serialize = description->GetOperationSpecialization(eMetaOp_Serialize);
    if (serialize == nullptr)
        serialize = &Meta::MetaOperation_SerializeDefault;
    // Any result other than eMetaOp_Fail counts as success.
    return serialize(object, description, nullptr, context.mpStream) != eMetaOp_Fail;
}

void AnimationValueInterfaceBase::AddValue(PlaybackController*, const Ptr<AnimationValueInterfaceBase>&, float,
                                           const Ptr<AnimationValueInterfaceBase>&, float, float)
{
}

void AnimationValueInterfaceBase::RemoveValue(PlaybackController*) {}

MetaClassDescription* AnimationValueInterfaceBase::GetMetaClassDescription() const
{
    // The leading :: is needed because the member function of the same name hides the global
    // template.
    return ::GetMetaClassDescription<AnimationValueInterfaceBase>();
}

MetaClassDescription* KeyframedValueInterface::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<KeyframedValueInterface>();
}

const MetaClassOperations* MetaType<AnimationValueInterfaceBase>::GetObjectOperations()
{
    return AnimatedValueMeta::InterfaceOperations<AnimationValueInterfaceBase>();
}

void MetaType<AnimationValueInterfaceBase>::InitMetaDescription(MetaClassDescription& d)
{
    // Static, because the description is given their addresses and they must outlive this call.
    static MetaMemberDescription sName, sFlags;
    Meta::InitMember(sName, "mName", Meta::OffsetIn<OffsetProbe, Symbol>(&AnimationValueInterfaceBase::mName), 0,
                     &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sFlags, "mFlags", Meta::OffsetIn<OffsetProbe, int32_t>(&AnimationValueInterfaceBase::mFlags), 0,
                     &GetMetaClassDescription<int32_t>);
    d.AddMember(&sName);
    d.AddMember(&sFlags);
}

const MetaClassOperations* MetaType<KeyframedValueInterface>::GetObjectOperations()
{
    return AnimatedValueMeta::InterfaceOperations<KeyframedValueInterface>();
}

namespace AnimatedValueMeta {

MetaClassDescription* BaseDescription()
{
    return GetMetaClassDescription<AnimationValueInterfaceBase>();
}

MetaClassDescription* KeyframedInterfaceDescription()
{
    return GetMetaClassDescription<KeyframedValueInterface>();
}

} // namespace AnimatedValueMeta
