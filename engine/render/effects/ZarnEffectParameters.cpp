// The parameter table and its masks.

#include "render/effects/ZarnEffectParameters.h"

namespace ZarnEffectParameters {

namespace {

// Names the effect parameters by index and builds the masks that tell which binder kind owns which
// indices and which groups the binders test for. The place of a string in the table is its
// parameter number, so the table, the enum and the ranges below must change together. Masks are
// built when first asked for and then handed out by reference to the same static objects.
const char* const kNames[kEffectParameterCount] = {
    "sLight0Color", "sLight0Position", "sLight0Intensity", "sLight0MaxDistance", "sLight0MinDistance",
    "sLight0LightMapSpecularOnly", "sLight1Color", "sLight1Position", "sLight1Intensity", "sLight1MaxDistance",
    "sLight1MinDistance", "sLight1LightMapSpecularOnly", "sLight2Color", "sLight2Position", "sLight2Intensity",
    "sLight2MaxDistance", "sLight2MinDistance", "sLight2LightMapSpecularOnly", "sLightDirColor",
    "sLightDirDirection", "sLightDirIntensity", "sLightDirLightMapSpecularOnly", "sAmbientLightColor",
    "sWorldMatrix", "sInvWorldMatrix", "sViewMatrix", "sInvViewMatrix", "sProjectionMatrix", "sWorldViewMatrix",
    "sWorldViewProjectionMatrix", "sTextureMatrix", "sScreenAspectRatio", "sEnvMapX", "sEnvMapY",
    "sScreenSpaceUVDepthScaling", "sScreenSpaceUVScaling", "sScreenSpaceUVTranslation", "sDiffuseMap",
    "sSpecularMap", "sNormalMap", "sReflectionMap", "sLightMap", "sAmbientTexTexture", "sBumpLightmapLookup",
    // The stored effects spell this one so.
    "sRendeTargetMap", "sGaussX1Map", "sGaussX2Map", "sGaussX3Map", "sGaussX4Map", "sDepthOfFieldMap",
    "sTempTextureMap", "sGlowMap", "sDeltaU", "sDeltaV", "sMaterialSpecularExp", "sMaterialSpecularIntensity",
    "sMaterialSpecularColor", "sMaterialReflectivity", "sMaterialBumpDepth", "sDepthOfFieldFar",
    "sDepthOfFieldNear", "sDepthOfFieldFarRamp", "sDepthOfFieldNearRamp", "sGlowIntensity",
    "sDimSelectionIntensity", "sSkinningMatrices", "sDebugSpecularLightIntensity", "sDebugDiffuseLightIntensity",
};

using Mask = ZarnEffectParameterMask;

// The ranges do not overlap, so no parameter has two owners. Indices 44 to 53 and 64 belong to no
// kind.
Mask MakeBinderMask(int kind)
{
    switch (kind) {
    // The environment axes, 32 and 33, go with the matrices because that binder derives them from
    // the agent's rotation. They split the range of the textures binder in two.
    case kBinderMatrices: return Mask::Range(23, 29) | Mask::Range(32, 33);
    case kBinderSkinning: return Mask::Range(65, 65);
    case kBinderMaterial: return Mask::Range(54, 58);
    case kBinderTextures: return Mask::Range(30, 31) | Mask::Range(34, 43);
    case kBinderLights: return Mask::Range(0, 22);
    case kBinderAfterEffect: return Mask::Range(59, 63);
    case kBinderDebug: return Mask::Range(66, 67);
    }
    return Mask();
}

} // namespace

const char* GetName(int index)
{
    return index >= 0 && index < kEffectParameterCount ? kNames[index] : nullptr;
}

const ZarnEffectParameterMask& GetBinderMask(int kind)
{
    // The extra last entry is the empty mask. Kinds out of range are sent to it, so -1 and 7 both
    // read entry 7.
    static const Mask sMasks[kBinderKindCount + 1] = {MakeBinderMask(0), MakeBinderMask(1), MakeBinderMask(2),
                                                      MakeBinderMask(3), MakeBinderMask(4), MakeBinderMask(5),
                                                      MakeBinderMask(6), Mask()};
    return sMasks[kind >= 0 && kind < kBinderKindCount ? kind : kBinderKindCount];
}

// A static inside the function is built at the first call, so a mask is ready even for a caller
// that runs during static initialisation.
#define ZARN_EFFECT_MASK(function, value)                                                                           \
    const ZarnEffectParameterMask& function()                                                                      \
    {                                                                                                              \
        static const Mask sMask = value;                                                                           \
        return sMask;                                                                                              \
    }

// Two lights of six parameters each fill 0 to 11, and the third light follows at 12. The mask of
// all parameters sets the full 96 bits, of which only the first 68 have a name.
ZARN_EFFECT_MASK(Lights01Mask, Mask::Range(0, 11))
ZARN_EFFECT_MASK(Light2Mask, Mask::Range(12, 17))
ZARN_EFFECT_MASK(SpecularMaterialMask, Mask::Range(54, 56))
ZARN_EFFECT_MASK(DepthOfFieldMask, Mask::Range(59, 62))
ZARN_EFFECT_MASK(EnvironmentAxesMask, Mask::Range(32, 33))
ZARN_EFFECT_MASK(RenderTargetTexturesMask, Mask::Range(44, 51))
ZARN_EFFECT_MASK(AllParametersMask, Mask::Range(0, 95))

#undef ZARN_EFFECT_MASK

} // namespace ZarnEffectParameters
