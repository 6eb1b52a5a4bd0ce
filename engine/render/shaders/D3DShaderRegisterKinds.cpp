// The fifteen vertex program kinds that read their constants from registers: their layouts and
// their per-draw set-up (the programs are the layer's).

#include "render/shaders/D3DShader.h"
#include "render/shaders/D3DShaderKinds.h"

#include "foundation/Transform.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/ShaderParams.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace D3DShaderKinds {

// Gateway for the float constants this file sends: NaN and infinity become 0 first, so one bad
// component cannot reach the device while the other three still arrive.
void SetRegister(unsigned reg, float x, float y, float z, float w)
{
    const auto finite = [](float value) { return std::isfinite(value) ? value : 0.0f; };
    RenderDevice::SetVertexShaderConstant(reg, finite(x), finite(y), finite(z), finite(w));
}

// Register reg + i takes column i of the matrix, so a dot product of a row-vector position with
// that register gives component i of the result. Four registers are used: with reg 16 they are 16
// to 19.
void SetTransposed(unsigned reg, const Matrix4& matrix)
{
    for (int column = 0; column < 4; ++column)
        SetRegister(reg + unsigned(column), matrix(0, column), matrix(1, column), matrix(2, column), matrix(3, column));
}

Matrix4 WorldViewProjection()
{
    // Positions are row vectors, so the factors stand in the order they apply: object to world,
    // world to view, view to projection.
    return RenderDevice::GetWorldMatrix() * RenderDevice::GetViewMatrix() * RenderDevice::GetProjectionMatrix();
}

bool IsFinite(const Transform& t)
{
    const float values[] = {t.mRot.x, t.mRot.y, t.mRot.z, t.mRot.w, t.mTrans.x, t.mTrans.y, t.mTrans.z};
    return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

namespace {

// Blend modes below 0 stand for the material's own and for the light-map rule of "EnvLightmap".
constexpr int kMaterialBlend = -1;
constexpr int kLightMapBlend = -2;

enum class Setup { kNone, kVertexAlpha, kWorld, kWorldAndEye, kEnvironment, kBillboard };

// One row of the table below. Each RegisterShader keeps a reference to its row, so the rows must
// outlive the shaders. Light flags of 0 mean that the light set-up is not called at all.
struct RegisterKind {
    const char* mpName;
    ElementList mLayout;
    int mBlendMode;
    unsigned mLightFlags;
    Setup mSetup;
};

// The number after each element list is its length, written by hand. Create passes on that count,
// so a new element also needs the count raised.
const RegisterKind kKinds[] = {
    {"Simple", {{kPosition, kTexCoord0, kNormal, kTexCoord1, kVertexAlpha}, 5}, kMaterialBlend, 0x07, Setup::kNone},
    {"SimpleDeform",
     {{kPosition, kTexCoord0, kNormal, kWeights, kIndices, kTexCoord1, kVertexAlpha}, 7},
     kMaterialBlend,
     0x07,
     Setup::kNone},
    {"Text", {{kPosition, kTexCoord0}, 2}, RenderDevice::kBlendAlpha, 0, Setup::kNone},
    {"VyxEvidence",
     {{kPosition, kTexCoord0, kNormal, kVertexAlpha}, 4},
     RenderDevice::kBlendAlpha,
     0x07,
     Setup::kVertexAlpha},
    {"Lightmap", {{kPosition, kTexCoord0, kNormal, kTexCoord1}, 4}, kMaterialBlend, 0, Setup::kNone},
    {"Bump", {{kPosition, kTexCoord0, kNormal, kTexCoord1}, 4}, kMaterialBlend, 0x0F, Setup::kWorld},
    {"BumpDeform",
     {{kPosition, kTexCoord0, kNormal, kWeights, kIndices, kTexCoord1}, 6},
     kMaterialBlend,
     0x0F,
     Setup::kWorldAndEye},
    {"BumpLightmap", {{kPosition, kTexCoord0, kNormal, kTexCoord1}, 4}, RenderDevice::kBlendNormal, 0x09, Setup::kWorld},
    {"Env", {{kPosition, kTexCoord0, kNormal, kTexCoord1}, 4}, kMaterialBlend, 0x07, Setup::kEnvironment},
    {"EnvDeform",
     {{kPosition, kTexCoord0, kNormal, kWeights, kIndices, kTexCoord1}, 6},
     kMaterialBlend,
     0x07,
     Setup::kEnvironment},
    {"EnvLightmap", {{kPosition, kTexCoord0, kNormal, kTexCoord1}, 4}, kLightMapBlend, 0, Setup::kEnvironment},
    {"BumpDiffuse", {{kPosition, kTexCoord0, kNormal, kTexCoord1, kTangent}, 5}, kMaterialBlend, 0x0F, Setup::kWorld},
    {"BumpDiffuseDeform",
     {{kPosition, kTexCoord0, kNormal, kWeights, kIndices, kTexCoord1, kTangent}, 7},
     kMaterialBlend,
     0x0F,
     Setup::kWorldAndEye},
    {"BumpDiffuseLightmap",
     {{kPosition, kTexCoord0, kNormal, kTexCoord1, kTangent}, 5},
     kMaterialBlend,
     0x10,
     Setup::kWorld},
    {"Billboard", {{kPosition, kTexCoord0}, 2}, RenderDevice::kBlendAlpha, 0, Setup::kBillboard},
};

class RegisterShader final : public D3DShader {
public:
    explicit RegisterShader(const RegisterKind& kind) : D3DShader(kind.mpName), mKind(kind) {}

    bool Create() override
    {
        CreateDeclaration(0, mKind.mLayout.mElements, mKind.mLayout.mCount);
        return CompileVertexShader();
    }

    // Registers written directly here: 0 to 3 the transform, 4 the eye, 9 the ambient colour, 10
    // to 12 the billboard values, 16 to 19 the world matrix, 21 to 23 the environment values. A
    // new constant must keep clear of those its kind already uses.
    void SetConstants(const Ptr<Agent>& agent, const ShaderParams& material, int /*variant*/, uint8_t /*flag*/) override
    {
        RenderDevice::SetBlendMode(BlendMode(material));
        // Billboards take their matrix from the material and no lights, so they leave before the
        // device's matrices are read.
        if (mKind.mSetup == Setup::kBillboard) {
            SetBillboard(material);
            return;
        }
        SetTransposed(0, WorldViewProjection());
        // Stream 6 is bound only when there is an agent with an alpha buffer; otherwise its
        // binding is left alone.
        if (mKind.mSetup == Setup::kVertexAlpha && agent)
            if (ZarnVertexBuffer* buffer = D3DShader::GetAlphaBuffer(*agent))
                RenderDevice::SetStreamSource(6, buffer);
        if (mKind.mLightFlags != 0)
            SetupLightConstants(agent, material, mKind.mLightFlags);
        switch (mKind.mSetup) {
        // This runs after the light set-up, so the value it writes is the one that stays in
        // register 9.
        case Setup::kVertexAlpha: SetVertexAlphaAmbient(agent, material); break;
        case Setup::kWorld: SetTransposed(16, RenderDevice::GetWorldMatrix()); break;
        case Setup::kWorldAndEye:
            SetTransposed(16, RenderDevice::GetWorldMatrix());
            SetRegister(4, RenderDevice::GetCameraPosition(), 0.0f);
            break;
        case Setup::kEnvironment: SetEnvironment(agent, material); break;
        default: break;
        }
    }

private:
    // Negative table values are rules to resolve, the others are modes used as they stand: "Text"
    // gets kBlendAlpha whatever the material says.
    int BlendMode(const ShaderParams& material) const
    {
        if (mKind.mBlendMode == kMaterialBlend)
            return material.GetAlphaMode();
        // An HDR-alpha light map forces normal blending; with no light map, or one without that
        // flag, the material's alpha mode applies.
        if (mKind.mBlendMode == kLightMapBlend) {
            const ZarnTexture* lightMap = material.GetLightMap();
            return lightMap && lightMap->mbAlphaHDR ? RenderDevice::kBlendNormal : material.GetAlphaMode();
        }
        return mKind.mBlendMode;
    }

    static void SetBillboard(const ShaderParams& material)
    {
        // With no matrix from the material, registers 0 to 3 keep their earlier contents.
        if (const Matrix4* matrix = material.GetProjectionMatrix())
            SetTransposed(0, *matrix);
        Vector3 offset, scale;
        Color colour;
        material.GetOffset(offset);
        material.GetScale(scale);
        material.GetColor(colour);
        SetRegister(10, offset, 0.0f);
        SetRegister(11, scale, 0.0f);
        SetRegister(12, colour.r, colour.g, colour.b, colour.a);
    }

    static void SetVertexAlphaAmbient(const Ptr<Agent>& agent, const ShaderParams& material)
    {
        Color ambient;
        material.GetAmbientColor(ambient);
        if (agent && agent->mpScene) {
            const Color& scene = agent->mpScene->mAmbientColor;
            ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
        }
        // The summed ambient is raised by half and held to 0..1: 0.2 from the material and 0.3
        // from the scene give 0.5, then 0.75, while a sum of 0.8 gives 1.2 and is cut to 1.
        const auto lift = [](float value) { return std::clamp(value * 1.5f, 0.0f, 1.0f); };
        SetRegister(9, lift(ambient.r), lift(ambient.g), lift(ambient.b), lift(ambient.a));
    }

    // The eye and the world's X and Y axes in the object's frame, for the reflection.
    static void SetEnvironment(const Ptr<Agent>& agent, const ShaderParams& material)
    {
        Transform world;
        // Without an agent, or with a non-finite transform, the default Transform stands in, so
        // the values below are still computed.
        if (agent && IsFinite(agent->GetWorldTransform()))
            world = agent->GetWorldTransform();
        // The conjugate equals the inverse only for a rotation of unit length. It turns world
        // directions into the object's frame, which is why the translation is subtracted before
        // rotating the eye.
        const Quaternion inverse = world.mRot.Conjugate();
        const float reflectivity = material.GetReflectivity();
        SetRegister(21, inverse * (RenderDevice::GetCameraPosition() - world.mTrans), 0.0f);
        // The w of this register carries the reflectivity, held to 0..1: 1.4 becomes 1. The finite
        // test comes first because clamp lets NaN through.
        SetRegister(22, inverse * Vector3(1.0f, 0.0f, 0.0f),
                    std::isfinite(reflectivity) ? std::clamp(reflectivity, 0.0f, 1.0f) : 0.0f);
        SetRegister(23, inverse * Vector3(0.0f, 1.0f, 0.0f), 1.0f);
    }

    const RegisterKind& mKind;
};

} // namespace

void CreateKinds()
{
    // The result of Create is not looked at, so a kind that fails to compile does not stop those
    // after it.
    for (const RegisterKind& kind : kKinds)
        (new RegisterShader(kind))->Create();
    CreateToonKinds();
}

} // namespace D3DShaderKinds
