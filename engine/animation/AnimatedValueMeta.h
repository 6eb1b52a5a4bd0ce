#pragma once
// Descriptions of the animated-value family. Every class follows one pattern: built on first use
// by its own GetMetaClassDescription, the six object operations (New on the engine heap, Delete
// and Destroy through the virtual destructor, in-place Construct and CopyConstruct, and the cast
// to the concrete object through the value's own virtuals), and one base-class member; the
// values' own data is reached through their serialize operation (compressed keys read their own in
// Serialize). Keyframed tracks name both their bases and describe their data for the member-wise
// writer. Names are the undecorated type-information forms, built from each T's registered name.
//
// Included by the family's Impl headers and by code that describes a further value type.

#include "animation/AnimatedValueInterface.h"
#include "animation/CompressedKeys.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaType.h"

namespace AnimatedValueMeta {

template <class C>
void DeleteValue(void* object)
{
    delete static_cast<C*>(object);
}
template <class C>
void DestroyValue(void* object)
{
    static_cast<C*>(object)->~C();
}
template <class C>
void CastToConcrete(void** object, MetaClassDescription** description)
{
    C* value = static_cast<C*>(*object);
    *description = value->GetMetaClassDescription();
    *object = value->GetConcreteObject();
}

// Interfaces: no object of their own; their parts are destroyed and cast through the object.
// Nothing builds one in place either: memory "constructed" as an interface has no object to
// destroy later, so a property key or container of an interface type is refused, not made.
template <class C>
const MetaClassOperations* InterfaceOperations()
{
    static constexpr MetaClassOperations sOperations{nullptr,          &DeleteValue<C>,  nullptr, nullptr,
                                                     &DestroyValue<C>, &CastToConcrete<C>};
    return &sOperations;
}

template <class C>
const MetaClassOperations* ValueOperations()
{
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<C>,         &DeleteValue<C>,
                                                     &MetaDetail::ConstructObject<C>,
                                                     &MetaDetail::CopyConstructObject<C>, &DestroyValue<C>,
                                                     &CastToConcrete<C>};
    return &sOperations;
}

MetaClassDescription* BaseDescription();
MetaClassDescription* KeyframedInterfaceDescription();

// The static records of one Sample description: its five members and the tangent-mode names.
struct SampleRecords {
    MetaMemberDescription mMembers[5];
    MetaEnumDescription mModes[5];
};

// The members of a keyframed sample, in stored order: "mTime", "mbInterpolateToNextKey",
// "mTangentMode" (with the mode names), "mValue", then the unstored "mRecipTimeToNextSample".
// sharedOffset is where the fields every sample shares begin.
void InitSampleDescription(MetaClassDescription& d, SampleRecords& records, size_t sharedOffset, size_t valueOffset,
                           MetaClassDescriptionGetter valueType);

// Links the one base-class record of a family class.
inline void AddBase(MetaClassDescription& d, MetaMemberDescription& record, const char* name, size_t offset,
                    MetaClassDescriptionGetter base)
{
    Meta::InitMember(record, name, offset, MemberFlag_BaseClass, base);
    d.AddMember(&record);
}

// Operation 20 of SingleValue<T>: the value alone, through T's own serialization (member-wise
// without one).
template <class T>
int SerializeSingleValue(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    const int result = Meta::PerformOperation(&static_cast<SingleValue<T>*>(object)->mValue,
                                              GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, userData);
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

} // namespace AnimatedValueMeta

template <>
struct MetaType<AnimationValueInterfaceBase> {
    static const char* TypeInfoName() { return "class AnimationValueInterfaceBase"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<KeyframedValueInterface> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class KeyframedValueInterface"; }
    static const MetaClassOperations* GetObjectOperations();
};

template <class T>
struct MetaType<AnimatedValueInterface<T>> {
    using Class = AnimatedValueInterface<T>;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class AnimatedValueInterface", {MetaType<T>::TypeInfoName()});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0,
                                   &AnimatedValueMeta::BaseDescription);
    }
};

template <class T>
struct MetaType<KeyframedValueSample<T>> {
    using Class = KeyframedValueSample<T>;
    static const char* TypeInfoName()
    {
        static const char* const sName = Meta::NestedTypeName(
            "struct", Meta::TemplateTypeName("KeyframedValue", {MetaType<T>::TypeInfoName()}), "Sample");
        return sName;
    }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static AnimatedValueMeta::SampleRecords sRecords;
        AnimatedValueMeta::InitSampleDescription(d, sRecords,
                                                  Meta::BaseOffsetIn<Class, KeyframedValueInterface::SampleBase>(),
                                                  Meta::OffsetIn(&Class::mValue), &GetMetaClassDescription<T>);
    }
};

template <class T>
struct MetaType<KeyframedValue<T>> {
    using Class = KeyframedValue<T>;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class KeyframedValue", {MetaType<T>::TypeInfoName()});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        // The first record is named with a literal "<T>" whatever T is.
        static MetaMemberDescription sTyped, sInterface, sMin, sMax, sSamples;
        AnimatedValueMeta::AddBase(d, sTyped, "Baseclass_AnimatedValueInterface<T>",
                                   Meta::BaseOffsetIn<Class, AnimatedValueInterface<T>>(),
                                   &GetMetaClassDescription<AnimatedValueInterface<T>>);
        AnimatedValueMeta::AddBase(d, sInterface, "Baseclass_KeyframedValueInterface", 0,
                                   &AnimatedValueMeta::KeyframedInterfaceDescription);
        Meta::InitMember(sMin, "mMinVal", Meta::OffsetIn(&Class::mMinVal), 0, &GetMetaClassDescription<T>);
        Meta::InitMember(sMax, "mMaxVal", Meta::OffsetIn(&Class::mMaxVal), 0, &GetMetaClassDescription<T>);
        Meta::InitMember(sSamples, "mSamples", Meta::OffsetIn(&Class::mSamples), 0,
                         &GetMetaClassDescription<DCArray<typename Class::Sample>>);
        d.AddMember(&sMin);
        d.AddMember(&sMax);
        d.AddMember(&sSamples);
        static MetaOperationDescription sSerialize = {eMetaOp_Serialize,
                                                      &KeyframedValueInterface::MetaOperation_Serialize, nullptr};
        d.InstallSpecializedMetaOperation(&sSerialize);
    }
};

template <class T>
struct MetaType<CompressedKeys<T>> {
    using Class = CompressedKeys<T>;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class CompressedKeys", {MetaType<T>::TypeInfoName()});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0,
                                   &AnimatedValueMeta::BaseDescription);
    }
};

template <class T>
struct MetaType<SingleValue<T>> {
    using Class = SingleValue<T>;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class SingleValue", {MetaType<T>::TypeInfoName()});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0,
                                   &AnimatedValueMeta::BaseDescription);
        static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &AnimatedValueMeta::SerializeSingleValue<T>,
                                                      nullptr};
        d.InstallSpecializedMetaOperation(&sSerialize);
    }
};

template <>
struct MetaType<SingleVector3Value> {
    static const char* TypeInfoName() { return "class SingleVector3Value"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<SingleQuaternionValue> {
    static const char* TypeInfoName() { return "class SingleQuaternionValue"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
