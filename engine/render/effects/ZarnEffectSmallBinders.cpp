// The debug, after-effect and material binders.

#include "render/effects/ZarnEffectSmallBinders.h"

#include "foundation/Color.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/mesh/ShaderParams.h"
#include "scene/Camera.h"

#include <algorithm>

// Fills effect parameters in two steps: Bind gathers values into members and sums them into
// mChecksum, and Upload sends those members, so Bind has to run first for each draw. The debug
// values come from the device's global switches, the others from the context's material and
// camera. Values the mask does not ask for, or that lack a source, are set to zero instead of
// keeping those of the previous draw. Depth of field is the exception to the split: Bind keeps
// only the camera, and Upload reads its focus values.
bool ZarnEffectDebugInterface::Bind(const ZarnEffectRenderContext& /*context*/,
                                    const ZarnEffectParameterMask& /*mask*/)
{
    if (RenderDevice::IsBaseTextureOnly()) {
        mSpecularIntensity = 0.0f;
        mDiffuseIntensity = 1.0f;
    } else if (RenderDevice::IsLightmapsOnly()) {
        // Reached only when base-texture mode is off, so that mode wins if both are on.
        mSpecularIntensity = 0.0f;
        mDiffuseIntensity = 0.0f;
    } else {
        mSpecularIntensity = 1.0f;
        mDiffuseIntensity = 1.0f;
    }
    mChecksum = ChecksumBytes().Float(mSpecularIntensity).Float(mDiffuseIntensity).Crc();
    return true;
}

void ZarnEffectDebugInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& /*mask*/)
{
    effect.SetFloatParameter(kParamDebugSpecularLightIntensity, mSpecularIntensity);
    effect.SetFloatParameter(kParamDebugDiffuseLightIntensity, mDiffuseIntensity);
}

namespace {
// Compared by address with the context's camera and never dereferenced here.
const Camera* sFocusCamera = nullptr;
// The smallest ramp sent for a draw that records focus: zero ramps mean it records none.
constexpr float kLeastRamp = 1e-4f;
} // namespace

void ZarnEffectAfterEffectInterface::SetFocusCamera(const Camera* camera) { sFocusCamera = camera; }

const Camera* ZarnEffectAfterEffectInterface::GetFocusCamera() { return sFocusCamera; }

bool ZarnEffectAfterEffectInterface::ReplacesAlpha(int32_t blendMode)
{
    return blendMode == RenderDevice::kBlendNormal || blendMode == RenderDevice::kBlendAlphaTest ||
           blendMode == RenderDevice::kBlendInvAlphaTest;
}

bool ZarnEffectAfterEffectInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask)
{
    mpCamera = nullptr;
    mGlowIntensity = 0.0f;
    // The null test on the context's camera keeps a draw without one from matching a null focus
    // camera. A draw without a material counts as replacing alpha.
    if (mask.SharesWith(ZarnEffectParameters::DepthOfFieldMask()) && context.mpCamera != nullptr &&
        context.mpCamera == sFocusCamera &&
        (context.mpMaterial == nullptr || ReplacesAlpha(context.mpMaterial->GetAlphaMode())))
        mpCamera = context.mpCamera;
    if (mask.Test(kParamGlowIntensity) && context.mpMaterial)
        mGlowIntensity = context.mpMaterial->GetGlowIntensity();
    mChecksum = ChecksumBytes().Pointer(mpCamera).Float(mGlowIntensity).Crc();
    return true;
}

void ZarnEffectAfterEffectInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask)
{
    if (mask.SharesWith(ZarnEffectParameters::DepthOfFieldMask())) {
        // These zeros are sent as they stand when Bind kept no camera, so the ramps of an earlier
        // draw do not linger in the effect.
        float far = 0.0f, near = 0.0f, farRamp = 0.0f, nearRamp = 0.0f;
        if (mpCamera) {
            // Read at upload time, so the camera kept by Bind must still exist here.
            mpCamera->GetDOF(far, near, farRamp, nearRamp);
            // A ramp of 0, below or not a number is a hard edge, never the "no focus" mark.
            farRamp = std::max(kLeastRamp, farRamp);
            // The argument order matters: std::max returns its first argument unless that is less
            // than the second, and a comparison with NaN is false, so NaN gives 0.0001. A ramp of
            // 0.5 passes unchanged.
            nearRamp = std::max(kLeastRamp, nearRamp);
        }
        effect.SetFloatParameter(kParamDepthOfFieldFar, far);
        effect.SetFloatParameter(kParamDepthOfFieldNear, near);
        effect.SetFloatParameter(kParamDepthOfFieldFarRamp, farRamp);
        effect.SetFloatParameter(kParamDepthOfFieldNearRamp, nearRamp);
    }
    // Sent without a mask test; Bind has left it at 0 if the mask lacks it or there is no
    // material.
    effect.SetFloatParameter(kParamGlowIntensity, mGlowIntensity);
}

bool ZarnEffectMaterialInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask)
{
    // Clears everything first, the colour's alpha included, so each block below only has to handle
    // the case where its value is wanted.
    mSpecularExponent = mSpecularIntensity = mReflectivity = mBumpDepth = 0.0f;
    for (float& c : mSpecularColor)
        c = 0.0f;
    const ShaderParams* material = context.mpMaterial;
    if (material && mask.SharesWith(ZarnEffectParameters::SpecularMaterialMask())) {
        const float eccentricity = material->GetEccentricity();
        // A smaller eccentricity gives a larger exponent and so a tighter highlight: 0.5 gives 4,
        // 0.25 gives 16.
        mSpecularExponent = 1.0f / (eccentricity * eccentricity);
        Color colour;
        material->GetSpecularColor(colour);
        mSpecularColor[0] = colour.r;
        mSpecularColor[1] = colour.g;
        mSpecularColor[2] = colour.b;
        mSpecularColor[3] = colour.a;
        // Specular intensity and mReflectivity share this getter but answer to different mask
        // bits, so one can be set while the other stays 0.
        mSpecularIntensity = material->GetReflectivity();
    }
    if (material && mask.Test(kParamMaterialReflectivity))
        mReflectivity = material->GetReflectivity();
    // The factor is the float 2.6 widened; the product is taken in double and stored as a float.
    if (material && mask.Test(kParamMaterialBumpDepth))
        mBumpDepth = float(double(material->GetBumpHeight()) * double(2.6f));
    // Kept as a named object so that the loop can add the four colour components between the
    // chained calls.
    ChecksumBytes bytes;
    bytes.Float(mSpecularExponent).Float(mSpecularIntensity);
    for (float c : mSpecularColor)
        bytes.Float(c);
    mChecksum = bytes.Float(mReflectivity).Float(mBumpDepth).Crc();
    return true;
}

void ZarnEffectMaterialInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask)
{
    // The same mask test as in Bind, so the three specular values are sent together or not at all.
    if (mask.SharesWith(ZarnEffectParameters::SpecularMaterialMask())) {
        effect.SetFloatParameter(kParamMaterialSpecularExp, mSpecularExponent);
        effect.SetFloatParameter(kParamMaterialSpecularIntensity, mSpecularIntensity);
        effect.SetVectorParameter(kParamMaterialSpecularColor, mSpecularColor);
    }
    effect.SetFloatParameter(kParamMaterialReflectivity, mReflectivity);
    effect.SetFloatParameter(kParamMaterialBumpDepth, mBumpDepth);
}
