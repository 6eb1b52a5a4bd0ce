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

// The camera is kept only for a draw that records focus: one into the scene picture while the
// depth of field after effect is on for that camera (SetFocusCamera), with a blend mode that
// replaces the target's alpha. Every other draw gets zero ramps, which tells the mesh effects to
// leave their alpha as it was; translucent draws keep the focus of what lies behind them.
class ZarnEffectAfterEffectInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    // The camera whose focus the scene picture takes while the colour pass draws; null otherwise.
    static void SetFocusCamera(const Camera* camera);
    static const Camera* GetFocusCamera();
    // Whether a draw in this blend mode writes its own alpha over the target's (no blending).
    static bool ReplacesAlpha(int32_t blendMode);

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
