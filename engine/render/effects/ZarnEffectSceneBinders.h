#pragma once
// The binders that read the scene: the lights of the drawn material's light group (kind 4), the
// object's world matrix with the camera's matrices (kind 0), and the material's textures with
// their fall-backs and the texture matrix (kind 3). Main thread only.

#include "foundation/Matrix4.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "render/effects/ZarnEffectParameterInterface.h"

#include <cstdint>
#include <functional>

class LightGroup;
class LightInstance;

class ZarnEffectLightsInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    // Whether the light choice ranks lights by their distance range ("RenderUseLightsRadiusForDistances").
    static void SetUseLightsRadiusForDistances(bool use);
    static bool GetUseLightsRadiusForDistances();
    // A key light moves to the front (from the second slot, else the third), then empty slots
    // are closed: a missing first light takes the second and third, a missing second the third.
    static void ArrangeLights(LightInstance* (&lights)[3], const std::function<bool(const LightInstance*)>& isKey);

    Ptr<Agent> mpAgent;
    LightGroup* mpLightGroup = nullptr;
    float mAmbientColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    LightInstance* mpChosenLights[3] = {};
    LightInstance* mpLights[3] = {};
    LightInstance* mpDirectionalLight = nullptr;
    Vector3 mLastPosition;
    // What the drawn thing's measure was made of at the last choice: its scale and turn, and
    // whether light was worked out at its vertices.
    Vector3 mLastScale{0.0f, 0.0f, 0.0f};
    Quaternion mLastRotation{0.0f, 0.0f, 0.0f, 0.0f};
    bool mbLastAtVertices = false;
    int32_t mLastGroupStamp = 0;
    // The drawn object's scale, which the upload carries the lights through.
    Vector3 mObjectScale{1.0f, 1.0f, 1.0f};
};

class ZarnEffectMatricesInterface : public ZarnEffectParameterInterface {
public:
    ZarnEffectMatricesInterface();

    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    Camera* mpCamera = nullptr;
    Agent* mpAgent = nullptr;
    int32_t mFacingType = -1;
    Vector3 mScale;
    Matrix4 mWorld;
    Vector3 mEnvX;
    Vector3 mEnvY;
};

class ZarnEffectTexturesInterface : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask& mask) override;
    void Upload(ZarnEffect& effect, const ZarnEffectParameterMask& mask) override;

    ZarnTexture* mpDiffuse = nullptr;
    ZarnTexture* mpNormalMap = nullptr;
    ZarnTexture* mpSpecularMap = nullptr;
    ZarnTexture* mpReflectionMap = nullptr;
    ZarnTexture* mpLightMap = nullptr;
    ZarnTexture* mpAmbientMap = nullptr;
    ZarnTexture* mpBumpLightMapLookup = nullptr;
    // Translation U and V, scale U and V, rotation in degrees.
    float mTextureTransform[5] = {};
    int32_t mTextureMatrixMode = 0;
    Camera* mpCamera = nullptr;
    Agent* mpAgent = nullptr;
    float mScreenAspect = 0.0f;
    float mScreenSpaceUVScaling = 0.0f;
};
