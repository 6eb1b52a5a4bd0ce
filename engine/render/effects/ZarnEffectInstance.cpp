// The instance's draw operations.

#include "render/effects/ZarnEffectInstance.h"

#include "render/effects/ZarnEffect.h"

unsigned ZarnEffectInstance::GetPassCount(const String& technique) const
{
    return mpEffect ? mpEffect->GetPassCount(technique) : 0;
}

unsigned ZarnEffectInstance::Begin(ZarnEffectParameterSet* set, const String& technique) const
{
    if (mpEffect == nullptr)
        return 0;
    const unsigned passes = mpEffect->Begin(technique);
    if (passes != 0 && set)
        mpEffect->SetParameters(*set);
    return passes;
}

bool ZarnEffectInstance::SetParameters(ZarnEffectParameterSet& set) const
{
    return mpEffect && mpEffect->SetParameters(set);
}

void ZarnEffectInstance::BeginPass(unsigned pass) const
{
    if (mpEffect)
        mpEffect->BeginPass(pass);
}

void ZarnEffectInstance::EndPass() const
{
    if (mpEffect)
        mpEffect->EndPass();
}

void ZarnEffectInstance::End() const
{
    if (mpEffect)
        mpEffect->End();
}

void ZarnEffectInstance::CommitChanges() const
{
    if (mpEffect)
        mpEffect->CommitChanges();
}

bool ZarnEffectInstance::UsesParameterBinder(int kind) const
{
    return mpEffect && mpEffect->UsesParameterBinder(kind);
}
