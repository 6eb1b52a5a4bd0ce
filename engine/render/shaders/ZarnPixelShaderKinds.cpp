// The eleven recipes. Each sets exactly the states it lists; whatever it does not name keeps the
// value an earlier draw left, which is why the recipes disable the stage after their last one.

#include "render/shaders/ZarnPixelShaderKinds.h"

#include "render/device/RenderDevice.h"
#include "render/shaders/ShaderParams.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/textures/ZarnTexture.h"

namespace {

using namespace gfx;
using RenderDevice::SetSamplerState;
using RenderDevice::SetTextureStageState;
using TSS = TextureStageState;
namespace Op = TextureOp;
namespace Arg = TextureArg;

// A texture object can exist without its device texture, so both are tested before one is
// preferred to a fallback.
bool Present(const ZarnTexture* texture) { return texture && texture->GetD3DTexture(); }

void Colour(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    SetTextureStageState(stage, TSS::kColorOp, op);
    SetTextureStageState(stage, TSS::kColorArg1, arg1);
    SetTextureStageState(stage, TSS::kColorArg2, arg2);
}

void Alpha(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    SetTextureStageState(stage, TSS::kAlphaOp, op);
    SetTextureStageState(stage, TSS::kAlphaArg1, arg1);
    SetTextureStageState(stage, TSS::kAlphaArg2, arg2);
}

// A disabled colour operation ends the fixed-function cascade at that stage, so states left on
// later stages have no effect.
void Disable(uint32_t stage)
{
    SetTextureStageState(stage, TSS::kColorOp, Op::kDisable);
    SetTextureStageState(stage, TSS::kAlphaOp, Op::kDisable);
}

// The same addressing goes to both axes. Minification and magnification use the best filters the
// device layer reports, while mip levels are always blended linearly.
void Sampling(uint32_t stage, uint32_t address)
{
    SetSamplerState(stage, SamplerState::kMinFilter, RenderDevice::GetBestMinFilter());
    SetSamplerState(stage, SamplerState::kMagFilter, RenderDevice::GetBestMagFilter());
    SetSamplerState(stage, SamplerState::kMipFilter, Filter::kLinear);
    SetSamplerState(stage, SamplerState::kAddressU, address);
    SetSamplerState(stage, SamplerState::kAddressV, address);
}

// The matrix is m on the diagonal and 0 elsewhere, so du and dv are scaled alike and do not mix:
// with m = 0.5 an offset of 0.2 becomes 0.1. A luminance scale of 1 and offset of 0 leave
// luminance as it is. The states take 32-bit integers, hence the float bits.
void BumpMatrix(uint32_t stage, float m)
{
    SetTextureStageState(stage, TSS::kBumpEnvMat00, FloatBits(m));
    SetTextureStageState(stage, TSS::kBumpEnvMat01, FloatBits(0.0f));
    SetTextureStageState(stage, TSS::kBumpEnvMat10, FloatBits(0.0f));
    SetTextureStageState(stage, TSS::kBumpEnvMat11, FloatBits(m));
    SetTextureStageState(stage, TSS::kBumpEnvLScale, FloatBits(1.0f));
    SetTextureStageState(stage, TSS::kBumpEnvLOffset, FloatBits(0.0f));
}

// D: the bump map's du/dv map, else the default texture.
ZarnTexture* EnvBumpTexture(const ShaderParams& material)
{
    ZarnTexture* bump = material.GetBumpMap();
    // Both the source map and the map derived from it must be present; if either fails, the
    // default texture is used.
    if (Present(bump)) {
        ZarnTexture* derived = bump->GetEnvBumpMap();
        if (Present(derived))
            return derived;
    }
    return RenderDevice::GetDefaultTexture();
}

// V: the material's environment map, else the diffuse one.
ZarnTexture* EnvTexture(const ShaderParams& material)
{
    ZarnTexture* env = material.GetEnvMap();
    return Present(env) ? env : RenderDevice::GetDiffuseEnvMap();
}

// L: the diffuse stage of the light-map recipes.
uint32_t LitOperation()
{
    if (RenderDevice::IsBaseTextureOnly())
        return Op::kSelectArg1;
    if (RenderDevice::IsLightmapsOnly())
        return Op::kSelectArg2;
    return Op::kModulate2x;
}

// Stage 3 of the bump recipes: the specular falloff added by the current alpha.
void SpecularStage(const ShaderParams& material)
{
    RenderDevice::SetTexture(3, RenderDevice::GetSpecularTexture(material.GetEccentricity()));
    Sampling(3, Address::kClamp);
    // The result is current colour plus current alpha times texture: 0.4 with alpha 0.5 and a
    // texture of 0.6 gives 0.7. The stages before must therefore hand the specular strength on in
    // alpha.
    Colour(3, Op::kModulateAlphaAddColor, Arg::kCurrent, Arg::kTexture);
    Alpha(3, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
}

// Stage 0 of the light-map recipes.
void LightMapStage(const ShaderParams& material, uint32_t alphaArg1)
{
    RenderDevice::SetTexture(0, material.GetLightMap());
    Sampling(0, Address::kWrap);
    // The light map's own alpha weighs it against the vertex colour: a map of 0.8 with alpha 0.25
    // over a vertex colour of 0.4 gives 0.2 + 0.3 = 0.5.
    Colour(0, Op::kBlendTextureAlpha, Arg::kTexture, Arg::kDiffuse);
    Alpha(0, Op::kSelectArg1, alphaArg1, Arg::kDiffuse);
}

// Stages 2 and 3 of "Env" and "EnvLightmap".
void EnvStages(const ShaderParams& material)
{
    ZarnTexture* d = EnvBumpTexture(material);
    RenderDevice::SetTexture(2, d);
    Sampling(2, Address::kWrap);
    Colour(2, d ? RenderDevice::GetBumpOperation() : Op::kBumpEnvMap, Arg::kTexture, Arg::kCurrent);
    BumpMatrix(2, material.GetBumpHeight());
    Alpha(2, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
    RenderDevice::SetTexture(3, EnvTexture(material));
    Sampling(3, Address::kClamp);
    // The reflection is added on top of the lit colour, scaled by the alpha passed down: an alpha
    // of 0 adds none.
    Colour(3, Op::kModulateAlphaAddColor, Arg::kCurrent, Arg::kTexture);
    Alpha(3, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
}

// T(f): the toon ramp on stage 0 lighting the diffuse map on stage 1.
void ToonStages(const ShaderParams& material, uint32_t filter)
{
    ZarnTexture* ramp = nullptr;
    // A value not listed here falls to the default, the ramp of four shades. Only
    // kNumToonShadesUseTexture takes a ramp from the material.
    switch (material.GetToonNumShades()) {
    case ShaderParams::kNumToonShades7: ramp = RenderDevice::GetToonTexture(7); break;
    case ShaderParams::kNumToonShades6: ramp = RenderDevice::GetToonTexture(6); break;
    case ShaderParams::kNumToonShades5: ramp = RenderDevice::GetToonTexture(5); break;
    case ShaderParams::kNumToonShades3: ramp = RenderDevice::GetToonTexture(3); break;
    case ShaderParams::kNumToonShades2: ramp = RenderDevice::GetToonTexture(2); break;
    case ShaderParams::kNumToonShadesUseTexture: ramp = material.GetToonLightQuantized(); break;
    default: ramp = RenderDevice::GetToonTexture(4); break;
    }
    RenderDevice::SetTexture(0, ramp); // a missing ramp binds the default texture
    // Clamping stops a coordinate past the end of the ramp from wrapping round to the shade at the
    // other end.
    SetSamplerState(0, SamplerState::kAddressU, Address::kClamp);
    SetSamplerState(0, SamplerState::kAddressV, Address::kClamp);
    // The caller's filter decides the edges between shades: point sampling keeps hard steps,
    // linear filtering softens them.
    SetSamplerState(0, SamplerState::kMinFilter, filter);
    SetSamplerState(0, SamplerState::kMagFilter, filter);
    SetSamplerState(0, SamplerState::kMipFilter, filter);
    // The vertex colour plays no part in this stage; the ramp alone goes on, to be multiplied by
    // the diffuse map on stage 1.
    Colour(0, Op::kSelectArg1, Arg::kTexture, Arg::kDiffuse);
    SetSamplerState(1, SamplerState::kAddressU, Address::kWrap);
    SetSamplerState(1, SamplerState::kAddressV, Address::kWrap);
    SetSamplerState(1, SamplerState::kMinFilter, Filter::kLinear);
    SetSamplerState(1, SamplerState::kMagFilter, Filter::kLinear);
    SetSamplerState(1, SamplerState::kMipFilter, Filter::kLinear);
    Colour(1, Op::kModulate, Arg::kTexture, Arg::kCurrent);
    Disable(2);
}

// Plain texture times vertex colour without doubling, so a vertex colour of 1 leaves the texture
// unchanged. The caller binds the texture on stage 0.
class D3DPixelShader_Default : public ZarnPixelShader {
public:
    D3DPixelShader_Default() : ZarnPixelShader("Default") {}
    void SetupStages(const ShaderParams&, int) override
    {
        Colour(0, Op::kModulate, Arg::kTexture, Arg::kDiffuse);
        Alpha(0, Op::kModulate, Arg::kTexture, Arg::kDiffuse);
        Disable(1);
    }
};

// The colour product is doubled, so a vertex colour of 0.5 leaves the texture unchanged and
// brighter values lift it up to the limit of 1. Alpha is not doubled, which keeps transparency as
// given.
class D3DPixelShader_Simple : public ZarnPixelShader {
public:
    D3DPixelShader_Simple() : ZarnPixelShader("Simple") {}
    void SetupStages(const ShaderParams&, int) override
    {
        Colour(0, Op::kModulate2x, Arg::kTexture, Arg::kDiffuse);
        Alpha(0, Op::kModulate, Arg::kTexture, Arg::kDiffuse);
        Disable(1);
    }
};

// The light map takes stage 0, so the caller must bind the diffuse map on stage 1. Lighting is
// settled first, then combined with the diffuse map by LitOperation.
class D3DPixelShader_Lightmap : public ZarnPixelShader {
public:
    D3DPixelShader_Lightmap() : ZarnPixelShader("Lightmap") {}
    int GetDiffuseStage() const override { return 1; }
    void SetupStages(const ShaderParams& material, int) override
    {
        ZarnTexture* light = material.GetLightMap();
        RenderDevice::SetTexture(0, light);
        // Stage 0 blends by the light map's alpha, so the map is asked to prepare that alpha when
        // there is one.
        if (light)
            light->MakeAlphaHDR();
        Sampling(0, Address::kWrap);
        Colour(0, Op::kBlendTextureAlpha, Arg::kTexture, Arg::kDiffuse);
        Alpha(0, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
        Colour(1, LitOperation(), Arg::kTexture, Arg::kCurrent);
        // The final alpha comes from the diffuse map, not from the light map or the vertex.
        Alpha(1, Op::kSelectArg1, Arg::kTexture, Arg::kDiffuse);
        Disable(2);
    }
};

// Stage 0 lights the diffuse map, stage 1 multiplies in the detail map, stage 2 shifts the
// coordinates of stage 3, and stage 3 adds the specular falloff. The specular alpha picked up on
// stage 0 has to pass unchanged through stages 1 and 2, because stage 3 uses it as strength.
class D3DPixelShader_Bump : public ZarnPixelShader {
public:
    D3DPixelShader_Bump() : ZarnPixelShader("Bump") {}
    void SetupStages(const ShaderParams& material, int) override
    {
        const float height = material.GetBumpHeight();
        // Steeper bumps ask for a stronger detail map, up to 1: a height of 2 gives 0.6, and a
        // height of 4 gives 1.2 and is cut to 1.
        float brightness = height * 0.3f;
        if (brightness > 1.0f)
            brightness = 1.0f;
        // White is the neutral value for the multiply on stage 1, so a material without a bump map
        // keeps its colour.
        ZarnTexture* detail = RenderDevice::GetWhiteTexture();
        ZarnTexture* d = RenderDevice::GetDefaultTexture();
        ZarnTexture* bump = material.GetBumpMap();
        if (Present(bump)) {
            ZarnTexture* made = bump->GetDetailMap(brightness);
            detail = Present(made) ? made : RenderDevice::GetWhiteTexture();
            d = EnvBumpTexture(material);
        }
        Colour(0, Op::kModulate2x, Arg::kTexture, Arg::kDiffuse);
        Alpha(0, Op::kSelectArg1, Arg::kSpecular, Arg::kDiffuse);
        RenderDevice::SetTexture(1, detail);
        Sampling(1, Address::kWrap);
        Colour(1, Op::kModulate, Arg::kCurrent, Arg::kTexture);
        // No second argument is set, since kSelectArg1 reads only the first.
        SetTextureStageState(1, TSS::kAlphaOp, Op::kSelectArg1);
        SetTextureStageState(1, TSS::kAlphaArg1, Arg::kCurrent);
        RenderDevice::SetTexture(2, d);
        Sampling(2, Address::kWrap);
        Colour(2, RenderDevice::GetBumpOperation(), Arg::kTexture, Arg::kCurrent);
        BumpMatrix(2, height);
        Alpha(2, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        SpecularStage(material);
    }
};

// The light map and the diffuse map take stages 0 and 1, which leaves no stage for the detail map
// of "Bump". Stages 2 and 3 do the same bump and specular work as there.
class D3DPixelShader_BumpLightmap : public ZarnPixelShader {
public:
    D3DPixelShader_BumpLightmap() : ZarnPixelShader("BumpLightmap") {}
    int GetDiffuseStage() const override { return 1; }
    void SetupStages(const ShaderParams& material, int) override
    {
        LightMapStage(material, Arg::kSpecular);
        Colour(1, LitOperation(), Arg::kTexture, Arg::kCurrent);
        Alpha(1, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        RenderDevice::SetTexture(2, EnvBumpTexture(material));
        Sampling(2, Address::kWrap);
        Colour(2, RenderDevice::GetBumpOperation(), Arg::kTexture, Arg::kCurrent);
        BumpMatrix(2, material.GetBumpHeight());
        Alpha(2, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        SpecularStage(material);
    }
};

// The vertex alpha set on stage 0 travels to stage 3, where it scales the reflection.
class D3DPixelShader_Env : public ZarnPixelShader {
public:
    D3DPixelShader_Env() : ZarnPixelShader("Env") {}
    void SetupStages(const ShaderParams& material, int) override
    {
        Colour(0, Op::kModulate2x, Arg::kTexture, Arg::kDiffuse);
        Alpha(0, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
        Sampling(1, Address::kWrap);
        // Stage 1 passes the current colour through unchanged, which keeps the bump and
        // environment maps on stages 2 and 3, where EnvStages expects them.
        Colour(1, Op::kSelectArg2, Arg::kTexture, Arg::kCurrent);
        Alpha(1, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        EnvStages(material);
    }
};

// Stages 0 and 1 combine light map and diffuse map, and EnvStages adds the reflection. The vertex
// alpha goes through all of them as the reflection strength.
class D3DPixelShader_EnvLightmap : public ZarnPixelShader {
public:
    D3DPixelShader_EnvLightmap() : ZarnPixelShader("EnvLightmap") {}
    int GetDiffuseStage() const override { return 1; }
    void SetupStages(const ShaderParams& material, int) override
    {
        LightMapStage(material, Arg::kDiffuse);
        Colour(1, LitOperation(), Arg::kTexture, Arg::kCurrent);
        Alpha(1, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        EnvStages(material);
    }
};

// The bump map comes first here because it has to shift the lookup into the diffuse environment
// map on stage 1. The diffuse map follows on stage 2, where the caller binds it.
class D3DPixelShader_BumpDiffuse : public ZarnPixelShader {
public:
    D3DPixelShader_BumpDiffuse() : ZarnPixelShader("BumpDiffuse") {}
    int GetDiffuseStage() const override { return 2; }
    void SetupStages(const ShaderParams& material, int) override
    {
        RenderDevice::SetTexture(0, EnvBumpTexture(material));
        Sampling(0, Address::kWrap);
        Colour(0, RenderDevice::GetBumpOperation(), Arg::kTexture, Arg::kCurrent);
        // The sign is turned, so a height of 0.5 puts -0.5 on the diagonal and the lookup moves
        // against the du/dv offset.
        BumpMatrix(0, -material.GetBumpHeight());
        Alpha(0, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
        RenderDevice::SetTexture(1, RenderDevice::GetDiffuseEnvMap());
        // Mirroring folds coordinates outside 0..1 back in, so a shifted lookup meets no jump at
        // the border.
        Sampling(1, Address::kMirror);
        // The vertex colour is named directly as the light's tint, so this stage does not depend
        // on the colour the bump stage passes on.
        Colour(1, Op::kModulate, Arg::kDiffuse, Arg::kTexture);
        Alpha(1, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        Colour(2, Op::kModulate2x, Arg::kTexture, Arg::kCurrent);
        Alpha(2, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        Disable(3);
    }
};

// The diffuse map stays on stage 0, the light map multiplies it on stage 1, and the bump map on
// stage 2 shifts the environment lookup on stage 3.
class D3DPixelShader_BumpDiffuseLightmap : public ZarnPixelShader {
public:
    D3DPixelShader_BumpDiffuseLightmap() : ZarnPixelShader("BumpDiffuseLightmap") {}
    void SetupStages(const ShaderParams& material, int) override
    {
        const bool baseOnly = RenderDevice::IsBaseTextureOnly();
        // On stage 0 the current colour is the vertex colour, so the light-maps-only view replaces
        // the diffuse map with it.
        Colour(0, RenderDevice::IsLightmapsOnly() ? Op::kSelectArg2 : Op::kSelectArg1, Arg::kTexture, Arg::kCurrent);
        Alpha(0, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        ZarnTexture* light = material.GetLightMap();
        if (light)
            light->MakeAlphaHDR();
        RenderDevice::SetTexture(1, light);
        Colour(1, Op::kModulate, Arg::kTexture, Arg::kCurrent);
        Alpha(1, Op::kSelectArg1, Arg::kCurrent, Arg::kCurrent);
        RenderDevice::SetTexture(2, EnvBumpTexture(material));
        Sampling(2, Address::kWrap);
        // In the base-texture view this stage hands the colour on without a bump operation, and
        // stage 3 likewise ignores its environment map.
        Colour(2, baseOnly ? Op::kSelectArg2 : RenderDevice::GetBumpOperation(), Arg::kTexture, Arg::kCurrent);
        // The height is scaled up by 3.5 here, so 0.4 gives 1.4 on the diagonal.
        BumpMatrix(2, 3.5f * material.GetBumpHeight());
        Alpha(2, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
        RenderDevice::SetTexture(3, RenderDevice::GetDiffuseBumpLightmapEnvMap());
        Sampling(3, Address::kMirror);
        Colour(3, baseOnly ? Op::kSelectArg1 : Op::kModulate2x, Arg::kCurrent, Arg::kTexture);
        // Alpha is taken from the vertex again, so no texture on the earlier stages affects the
        // final alpha.
        Alpha(3, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
    }
};

// The pass number must be read the way ToonShader does. Normally pass 0 is the outline and pass 1
// the shaded object. With NeedsComputeOutline the single pass 0 is already the shaded one and gets
// the ramp. Any other pass number leaves the states alone.
class D3DPixelShader_Cartoon : public ZarnPixelShader {
public:
    D3DPixelShader_Cartoon() : ZarnPixelShader("Cartoon") {}
    int GetDiffuseStage() const override { return 1; }
    void SetupStages(const ShaderParams& material, int pass) override
    {
        if (pass == 0 && !material.NeedsComputeOutline()) {
            // The first pass of an outlined toon draws flat vertex colour.
            Colour(0, Op::kSelectArg1, Arg::kDiffuse, Arg::kDiffuse);
            Disable(1);
        } else if (pass == 0 || pass == 1) {
            ToonStages(material, Filter::kLinear);
        }
    }
};

// There is no outline, so pass 0 is the shaded object. Its ramp is point-sampled, which gives
// harder steps between shades than "Cartoon" has.
class D3DPixelShader_CartoonNoOutline : public ZarnPixelShader {
public:
    D3DPixelShader_CartoonNoOutline() : ZarnPixelShader("CartoonNoOutline") {}
    int GetDiffuseStage() const override { return 1; }
    void SetupStages(const ShaderParams& material, int pass) override
    {
        if (pass == 0)
            ToonStages(material, Filter::kPoint);
    }
};

} // namespace

namespace ZarnPixelShaderKinds {

// Every call appends a full new set, so it belongs on an empty list, as ZarnPixelShader::CreateAll
// ensures. The order here is the order in which FindShader searches and Restore is called.
void CreateAll()
{
    // Each constructor appends itself to the program list; DestroyAll deletes them.
    new D3DPixelShader_Default;
    new D3DPixelShader_Simple;
    new D3DPixelShader_Lightmap;
    new D3DPixelShader_Bump;
    new D3DPixelShader_BumpLightmap;
    new D3DPixelShader_Env;
    new D3DPixelShader_EnvLightmap;
    new D3DPixelShader_BumpDiffuse;
    new D3DPixelShader_BumpDiffuseLightmap;
    new D3DPixelShader_Cartoon;
    new D3DPixelShader_CartoonNoOutline;
}

} // namespace ZarnPixelShaderKinds
