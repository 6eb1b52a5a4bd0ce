#pragma once
// The engine's effect parameters, addressed by index everywhere, and the masks that name groups
// of them: what each binder kind owns and the groups the binders test.

#include <cstdint>

constexpr int kEffectParameterCount = 68;
constexpr int kFirstTextureParameter = 37;
constexpr int kTextureParameterCount = 15;
constexpr int kBinderKindCount = 7;

enum ZarnEffectParameter : int {
    kParamLight0Color = 0,
    kParamWorldMatrix = 23,
    kParamWorldViewProjectionMatrix = 29,
    kParamDiffuseMap = 37,
    kParamRenderTargetMap = 44,
    kParamTempTextureMap = 50,
    kParamGlowMap = 51,
    kParamDeltaU = 52,
    kParamDeltaV = 53,
    kParamMaterialSpecularExp = 54,
    kParamMaterialSpecularIntensity = 55,
    kParamMaterialSpecularColor = 56,
    kParamMaterialReflectivity = 57,
    kParamMaterialBumpDepth = 58,
    kParamDepthOfFieldFar = 59,
    kParamDepthOfFieldNear = 60,
    kParamDepthOfFieldFarRamp = 61,
    kParamDepthOfFieldNearRamp = 62,
    kParamGlowIntensity = 63,
    kParamDimSelectionIntensity = 64,
    kParamSkinningMatrices = 65,
    kParamDebugSpecularLightIntensity = 66,
    kParamDebugDiffuseLightIntensity = 67,
};

enum ZarnEffectBinderKind : int {
    kBinderMatrices = 0,
    kBinderSkinning = 1,
    kBinderMaterial = 2,
    kBinderTextures = 3,
    kBinderLights = 4,
    kBinderAfterEffect = 5,
    kBinderDebug = 6,
};

// A set of parameter indices: bit i mod 32 of word i / 32.
struct ZarnEffectParameterMask {
    uint32_t mWords[3] = {};

    void ClearAll() { mWords[0] = mWords[1] = mWords[2] = 0; }
    void Set(int index)
    {
        if (index >= 0 && index < 96)
            mWords[index / 32] |= 1u << (index % 32);
    }
    bool Test(int index) const { return index >= 0 && index < 96 && (mWords[index / 32] >> (index % 32) & 1u) != 0; }
    bool SharesWith(const ZarnEffectParameterMask& other) const
    {
        return (mWords[0] & other.mWords[0]) != 0 || (mWords[1] & other.mWords[1]) != 0 ||
               (mWords[2] & other.mWords[2]) != 0;
    }
    // Every index from first to last.
    static ZarnEffectParameterMask Range(int first, int last)
    {
        ZarnEffectParameterMask mask;
        for (int i = first; i <= last; ++i)
            mask.Set(i);
        return mask;
    }
    ZarnEffectParameterMask operator|(const ZarnEffectParameterMask& other) const
    {
        ZarnEffectParameterMask mask;
        for (int i = 0; i < 3; ++i)
            mask.mWords[i] = mWords[i] | other.mWords[i];
        return mask;
    }
};

namespace ZarnEffectParameters {

// The parameter's name in the effects ("sDiffuseMap"), or null outside 0 to 67.
const char* GetName(int index);
// The parameters a binder kind owns; the empty mask outside 0 to 6.
const ZarnEffectParameterMask& GetBinderMask(int kind);

const ZarnEffectParameterMask& Lights01Mask();
const ZarnEffectParameterMask& Light2Mask();
const ZarnEffectParameterMask& SpecularMaterialMask();
const ZarnEffectParameterMask& DepthOfFieldMask();
const ZarnEffectParameterMask& EnvironmentAxesMask();
const ZarnEffectParameterMask& RenderTargetTexturesMask();
const ZarnEffectParameterMask& AllParametersMask();

} // namespace ZarnEffectParameters
