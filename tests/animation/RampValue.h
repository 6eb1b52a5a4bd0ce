#pragma once
// A float value that follows the time it is asked at (time / span): a chore's control value that
// rises along the chore, "contribution" unless named otherwise.

#include "animation/AnimationValueInterfaceBase.h"
#include "meta/MetaIntrinsicTypes.h"

class RampValue : public AnimationValueInterfaceBase {
public:
    explicit RampValue(float span, const char* name = "contribution") : mSpan(span) { mName = Symbol(name); }
    MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<float>(); }
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float time, float) override
    {
        mValue = time / mSpan;
        return {&mValue, 1.0f};
    }
    float GetCurrentContribution(float) const override { return 1.0f; }

    float mSpan;
    float mValue = 0.0f;
};
