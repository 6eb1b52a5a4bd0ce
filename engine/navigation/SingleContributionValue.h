#pragma once
// A constant value that carries a contribution of its own: the owner fades it in and out by
// setting mContribution, where a SingleValue always contributes fully. The navigation camera's
// field of view is one; without an animated field of view it contributes nothing.

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "meta/MetaType.h"

template <class T>
class SingleContributionValue : public AnimationValueInterfaceBase {
public:
    SingleContributionValue() = default;
    SingleContributionValue(const SingleContributionValue&) = default;

    MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<T>(); }
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float, float) override { return {&mValue, mContribution}; }
    float GetCurrentContribution(float) const override { return mContribution; }
    bool IsConstant() const override { return true; }
    MetaClassDescription* GetMetaClassDescription() const override
    {
        return ::GetMetaClassDescription<SingleContributionValue<T>>();
    }

    T mValue{};
    float mContribution = 1.0f;
};

template <class T>
struct MetaType<SingleContributionValue<T>> {
    using Class = SingleContributionValue<T>;
    static const char* TypeInfoName()
    {
        return Meta::TemplateTypeName("class SingleContributionValue", {MetaType<T>::TypeInfoName()});
    }
    static const MetaClassOperations* GetObjectOperations() { return AnimatedValueMeta::ValueOperations<Class>(); }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        static MetaMemberDescription sBase;
        AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0,
                                   &AnimatedValueMeta::BaseDescription);
    }
};
