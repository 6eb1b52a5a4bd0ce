#pragma once
// The three small binders: the debug light intensities from the render preferences, the
// after-effect values of the camera and material, and the material's specular, reflection and
// bump values.

#include "render/effects/ZarnEffectParameterInterface.h"

class ZarnEffectDebugInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    float mSpecularIntensity = 0.0f;
    float mDiffuseIntensity = 0.0f;
};

class ZarnEffectAfterEffectInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    Camera* mpCamera = nullptr; // not counted
    float mGlowIntensity = 0.0f;
};

class ZarnEffectMaterialInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    float mSpecularExponent = 0.0f;
    float mSpecularIntensity = 0.0f;
    float mSpecularColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float mReflectivity = 0.0f;
    float mBumpDepth = 0.0f;
};
