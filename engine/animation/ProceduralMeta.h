#pragma once
// What the descriptions of the run-time built animations (look-at, eyes) and of their rotation
// values share. Included by their .cpp files only.

#include "animation/AnimatedValueMeta.h"
#include "animation/Animation.h"

namespace ProceduralMeta {

// Operation 20 of the values and operation 2 of the resources: nothing to read or write.
inline int SucceedQuietly(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// An operation id the resources answer without doing anything.
constexpr MetaOperationId kResourceOp2 = MetaOperationId(2);

// The object operations of an animation class: copying moves the values, so the source of a
// copy is not const; nothing is built at a null place.
template <class C>
const MetaClassOperations* AnimationOperations()
{
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<C>, &MetaDetail::DeleteObject<C>, &MetaDetail::ConstructObject<C>,
        [](void* memory, const void* source) {
            if (memory != nullptr && source != nullptr)
                new (memory) C(*static_cast<C*>(const_cast<void*>(source)));
        },
        &MetaDetail::DestroyObject<C>,
        [](void** object, MetaClassDescription** description) {
            auto* animation = static_cast<C*>(*object);
            *description = animation->GetMetaClassDescription();
            *object = animation->GetConcreteObject();
        }};
    return &sOperations;
}

// A rotation value's description: its one base and a serialize that moves no bytes.
inline void InitRotationValueDescription(MetaClassDescription& d, MetaMemberDescription& base,
                                         MetaOperationDescription& serialize)
{
    AnimatedValueMeta::AddBase(d, base, "Baseclass_AnimatedValueInterface<Quaternion>", 0,
                               &GetMetaClassDescription<AnimatedValueInterface<Quaternion>>);
    serialize = {eMetaOp_Serialize, &SucceedQuietly, nullptr};
    d.InstallSpecializedMetaOperation(&serialize);
}

// A resource's description: its base "Baseclass_Animation" and the operations given.
template <class C, size_t N>
void InitResourceDescription(MetaClassDescription& d, MetaMemberDescription& base, MetaOperationDescription (&ops)[N])
{
    AnimatedValueMeta::AddBase(d, base, "Baseclass_Animation", Meta::BaseOffsetIn<C, Animation>(),
                               &GetMetaClassDescription<Animation>);
    for (MetaOperationDescription& operation : ops)
        d.InstallSpecializedMetaOperation(&operation);
}

} // namespace ProceduralMeta
