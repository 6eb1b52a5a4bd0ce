#pragma once
// What a shader program reads of the thing it draws: a material's textures, colours and toon
// settings, and the renderer's shared matrices. Mesh triangle sets answer for their members;
// other parameter records (billboards) for theirs; the base gives neutral answers.

#include "foundation/Color.h"
#include "foundation/Matrix4.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <limits>

class ZarnTexture;

// Matrices the renderer keeps for every program: an orthographic projection of the screen, the
// identity and the screen's scale and offset. The renderer sets them when it makes its device.
struct ShaderSharedMatrices {
    Matrix4 mOrthoProjection;
    Matrix4 mIdentity;
    Matrix4 mScreenScaleOffset;
};
ShaderSharedMatrices& GetShaderSharedMatrices();

class ShaderParams {
public:
    // Toon shade counts of mToonNumShades.
    enum ToonShades : int {
        kNumToonShades7 = 0,
        kNumToonShades6 = 1,
        kNumToonShades5 = 2,
        kNumToonShades4 = 3,
        kNumToonShades3 = 4,
        kNumToonShades2 = 5,
        kNumToonShadesUseTexture = 6,
    };

    ShaderParams() = default;
    ShaderParams(const ShaderParams&) = default;
    ShaderParams& operator=(const ShaderParams&) = default;
    virtual ~ShaderParams() = default;

    virtual float GetBumpHeight() const { return 0.0f; }
    virtual ZarnTexture* GetBumpMap() const { return nullptr; }
    virtual ZarnTexture* GetLightMap() const { return nullptr; }
    virtual float GetEccentricity() const { return 0.0f; }
    virtual void GetSpecularColor(Color& out) const { out = Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual void GetAmbientColor(Color& out) const { out = Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual bool IsSelfIlluminated() const { return false; }
    virtual int32_t GetAlphaMode() const { return 0; }
    virtual ZarnTexture* GetEnvMap() const { return nullptr; }
    virtual ZarnTexture* GetSpecularColorMap() const { return nullptr; }
    virtual ZarnTexture* GetAmbientMap() const { return nullptr; }
    virtual ZarnTexture* GetDiffuseMap() const { return nullptr; }
    virtual float GetReflectivity() const { return 0.0f; }
    virtual void GetScale(Vector3& out) const { out = Vector3(1.0f, 1.0f, 1.0f); }
    virtual void GetOffset(Vector3& out) const { out = Vector3(0.0f, 0.0f, 0.0f); }
    virtual void GetColor(Color& out) const { out = Color(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual const Matrix4* GetProjectionMatrix() const { return &GetShaderSharedMatrices().mOrthoProjection; }
    virtual const Matrix4* GetIdentityMatrix() const { return &GetShaderSharedMatrices().mIdentity; }
    // GetScreenMatrix stays with the rest of this interface, though nothing in the engine calls it.
    virtual const Matrix4* GetScreenMatrix() const { return &GetShaderSharedMatrices().mScreenScaleOffset; }
    virtual void GetCenter(Vector3& out) const { out = Vector3(0.0f, 0.0f, 0.0f); }
    // The radius about GetCenter that holds all of the drawn thing; infinite where that is unknown.
    virtual float GetBoundingRadius() const { return std::numeric_limits<float>::infinity(); }
    virtual const String* GetLightingGroup() const { return nullptr; }
    virtual ZarnTexture* GetToonLightQuantized() const { return nullptr; }
    virtual int GetToonNumShades() const { return kNumToonShades4; }
    virtual void GetToonOutlineColor(Color& out) const { out = Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual void GetToonMaterialColor(Color& out) const { out = Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual float GetToonOutlineSize() const { return 0.0f; }
    virtual void GetToonOffset(Vector2& out) const { out = Vector2(0.0f, 0.0f); }
    virtual float GetToonMaxZConstOutlineSize() const { return 0.0f; }
    virtual float GetToonMinZConstOutlineSize() const { return 0.0f; }
    // NeedsSWSkinning and NeedsRenderOutline stay with the rest of this interface, though nothing in
    // the engine calls them.
    virtual bool NeedsSWSkinning() const { return false; }
    virtual bool NeedsComputeOutline() const { return false; }
    virtual bool NeedsRenderOutline() const { return false; }
    virtual float GetGlowIntensity() const { return 0.0f; }
    virtual bool IsBumpAsNormalMap() const { return false; }
};
