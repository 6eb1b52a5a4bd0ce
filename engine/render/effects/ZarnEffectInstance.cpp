// The instance's draw operations.

#include "render/effects/ZarnEffectInstance.h"

#include "render/effects/ZarnEffect.h"

unsigned ZarnEffectInstance::GetPassCount(const String& technique) const
{
    // Even this query can read and make the effect of a record filed by name; 0 when there is
    // still none.
    ZarnEffect* effect = GetEffect();
    return effect ? effect->GetPassCount(technique) : 0;
}

unsigned ZarnEffectInstance::Begin(ZarnEffectParameterSet* set, const String& technique) const
{
    ZarnEffect* effect = GetEffect();
    if (effect == nullptr)
        return 0;
    const unsigned passes = effect->Begin(technique);
    // Values are uploaded only once the technique has begun, and a technique of 0 passes skips
    // them.
    if (passes != 0 && set)
        effect->SetParameters(*set);
    return passes;
}

bool ZarnEffectInstance::SetParameters(ZarnEffectParameterSet& set) const
{
    ZarnEffect* effect = GetEffect();
    return effect && effect->SetParameters(set);
}

void ZarnEffectInstance::BeginPass(unsigned pass) const
{
    if (ZarnEffect* effect = GetEffect())
        effect->BeginPass(pass);
}

void ZarnEffectInstance::EndPass() const
{
    // Reads mpEffect directly, unlike BeginPass: closing a pass must not make an effect, since one
    // made here would never have been begun. End and CommitChanges do likewise.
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
    ZarnEffect* effect = GetEffect();
    return effect && effect->UsesParameterBinder(kind);
}
