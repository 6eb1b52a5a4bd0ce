// The effect system's side of device creation and reset, and the effect and program look-ups that
// meshes choose their materials through; the application connects these, as do the tools and
// tests that draw through effects.
#include "render/effects/ZarnEffect.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDeviceHost.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/mesh/D3DMesh.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"

void ZarnEffect::ConnectDeviceHost(RenderDeviceHost& host)
{
    host.InitializeEffects = [] {
        ZarnEffect::Initialize();
        if (!ZarnEffect::RegisterBuiltInEffects())
            ConsoleLine(0, "Render") << "The built-in effects are not all registered; meshes without theirs draw "
                                        "with the fixed programs";
    };
    host.IsEffectSystemRunning = ZarnEffect::IsRunning;
    host.ReleaseEffects = ZarnEffect::ReleaseAll;
    host.SetEffectShaderQuality = [](int model, int quality) { ZarnEffect::SetShaderQualityOnTrust(model, quality); };
    host.GetEffectShaderQuality = ZarnEffect::GetShaderQuality;
    D3DMesh::EffectLookup lookup;
    lookup.mpLibraryName = [](int32_t features) { return Symbol(ZarnEffect::GetVariantName(uint32_t(features), 0)); };
    // A set whose effect could not be made draws with the fixed programs.
    lookup.mpGetEffect = [](Symbol name, int32_t features) -> ZarnEffectInstance* {
        ZarnEffectInstance* effect = ZarnEffect::GetEffect(name, uint32_t(features), 0);
        return effect != nullptr && effect->mpEffect != nullptr ? effect : nullptr;
    };
    lookup.mpPrepare = [](ZarnEffectInstance* effect) {
        effect->ResetVariants();
        int level = 0, quality = 0;
        ZarnEffect::GetShaderQuality(level, quality);
        ZarnEffect::ApplyShaderQuality(effect, level, quality);
    };
    lookup.mpGetVariant = [](ZarnEffectInstance* effect, int32_t request) {
        effect->SetupVariants();
        return effect->GetVariant(uint32_t(request));
    };
    D3DMesh::SetEffectLookup(lookup);
    // The fixed programs that sets without an effect draw with, found by their names.
    D3DMesh::TriangleSet::SetShaderLookup({[](Symbol name) { return D3DShader::FindShader(name); },
                                           [](Symbol name) { return ZarnPixelShader::FindShader(name); }});
}
