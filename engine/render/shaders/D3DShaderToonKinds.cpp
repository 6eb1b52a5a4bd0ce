// The seven toon kinds: a flat or inflated outline in one variant, the shaded object in the other,
// with their named constants and the outline width that keeps a steady share of the view.

#include "render/shaders/D3DShader.h"
#include "render/shaders/D3DShaderKinds.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/Camera.h"

#include <cmath>
#include <set>

namespace D3DShaderKinds {

namespace {

// kFlat draws the outline with the plain transform and moves the shaded variant instead; kInflated
// moves the outline and leaves the shaded variant plain. With kNone there is no outline variant,
// and variant 0 is the shaded one.
enum class Outline { kNone, kFlat, kInflated };
// Where the outline width is measured from.
enum class Reference { kCentre, kAgent };

// The layouts are indexed by variant: for an outlined kind 0 is the outline and 1 the shaded
// object. Kinds without an outline use only entry 0 and leave the other empty.
struct ToonKind {
    const char* mpName;
    Outline mOutline;
    bool mbSkinned;
    bool mbLights;          // the shaded variant gets the toon lights
    bool mbPlainShading;    // the shaded variant takes World x View x Projection in "ViewProjX"
    bool mbDepthBias;       // the outline variant raises the depth bias, the other puts it back
    Reference mReference;
    ElementList mLayouts[2];
};

constexpr ElementList kRigidOutline{{kPosition, kNormal}, 2};
// The second normal, kNormal1, appears only in the shaded layouts of kinds whose shaded variant is
// moved by the silhouette size.
constexpr ElementList kRigidShaded{{kPosition, kTexCoord0, kNormal, kNormal1}, 4};
constexpr ElementList kSkinnedOutline{{kPosition, kNormal, kWeights, kIndicesAsColour}, 4};
constexpr ElementList kSkinnedShaded{{kPosition, kTexCoord0, kNormal, kWeights, kIndicesAsColour, kNormal1}, 6};

const ToonKind kToonKinds[] = {
    {"Cartoon", Outline::kFlat, false, true, false, false, Reference::kCentre, {kRigidOutline, kRigidShaded}},
    {"CartoonDeform", Outline::kFlat, true, true, false, true, Reference::kAgent, {kSkinnedOutline, kSkinnedShaded}},
    {"CartoonNoOutline",
     Outline::kNone,
     false,
     true,
     true,
     false,
     Reference::kAgent,
     {{{kPosition, kTexCoord0, kNormal}, 3}, {}}},
    {"CartoonDeformNoOutline",
     Outline::kNone,
     true,
     true,
     true,
     true,
     Reference::kAgent,
     {{{kPosition, kTexCoord0, kNormal, kWeights, kIndicesAsColour}, 5}, {}}},
    {"CartoonDeformNoNormals",
     Outline::kInflated,
     true,
     true,
     true,
     true,
     Reference::kAgent,
     {kSkinnedOutline, {{kPosition, kTexCoord0, kNormal, kWeights, kIndicesAsColour}, 5}}},
    {"CartoonDeformEnv", Outline::kFlat, true, true, false, true, Reference::kAgent, {kSkinnedOutline, kSkinnedShaded}},
    {"CartoonEnv", Outline::kFlat, false, false, false, false, Reference::kCentre, {kRigidOutline, kRigidShaded}},
};

constexpr uint32_t kOutlineDepthBias = 16;

class ToonShader final : public D3DShader {
public:
    explicit ToonShader(const ToonKind& kind) : D3DShader(kind.mpName), mKind(kind) {}

    bool IsToon() const override { return true; }

    // An outlined kind normally draws two passes, variant 0 and then variant 1. When the material
    // reports NeedsComputeOutline there is one pass, and GetVariant maps it to variant 1, the
    // shaded one. The two methods must keep the same test, or the single pass would draw the
    // outline.
    int GetPassCount(const ShaderParams& material) const override
    {
        return mKind.mOutline != Outline::kNone && material.NeedsComputeOutline() ? 1 : mVariantCount;
    }
    int GetVariant(int pass, const ShaderParams& material) const override
    {
        return mKind.mOutline != Outline::kNone && material.NeedsComputeOutline() ? 1 : pass;
    }

    bool Create() override
    {
        const unsigned variants = mKind.mOutline == Outline::kNone ? 1 : 2;
        bool built = true;
        for (unsigned variant = 0; variant < variants; ++variant) {
            CreateDeclaration(variant, mKind.mLayouts[variant].mElements, mKind.mLayouts[variant].mCount);
            built = CompileVertexShaderHLSL(variant);
        }
        // GetPassCount reads this, so it must match the number of layouts declared above.
        mVariantCount = int(variants);
        return built;
    }

    void SetConstants(const Ptr<Agent>& agent, const ShaderParams& material, int variant, uint8_t /*flag*/) override
    {
        const Matrix4& world = RenderDevice::GetWorldMatrix();
        const Matrix4& view = RenderDevice::GetViewMatrix();
        const Matrix4& projection = RenderDevice::GetProjectionMatrix();
        // The variant number alone does not tell: variant 0 of a kind without an outline is its
        // shaded variant.
        const bool outlinePass = mKind.mOutline != Outline::kNone && variant == 0;
        RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
        // The two passes cull opposite windings, so the outline pass keeps the faces that the
        // shaded pass drops.
        RenderDevice::SetCullMode(outlinePass ? gfx::Cull::kCCW : gfx::Cull::kCW);
        // The shaded variant sets the bias back to 0, so it has to follow the outline or the
        // raised value stays for later draws. Kinds without the flag leave the state alone.
        if (mKind.mbDepthBias)
            RenderDevice::SetRenderState(gfx::RenderState::kDepthBias, outlinePass ? kOutlineDepthBias : 0u);

        Color outlineColour;
        material.GetToonOutlineColor(outlineColour);
        // A flat outline needs only its transform and colour, so it leaves before the silhouette
        // constants.
        if (outlinePass && mKind.mOutline == Outline::kFlat) {
            RenderDevice::SetShaderConstantMatrix(this, variant, "WorldViewProj", world * view * projection);
            RenderDevice::SetShaderConstantVector4(this, variant, "silhouetteColor", outlineColour);
            return;
        }
        // For example, "Cartoon" moves variant 1, "CartoonDeformNoNormals" moves variant 0, and
        // "CartoonNoOutline" moves nothing.
        const bool moves = mKind.mOutline == Outline::kInflated ? outlinePass : !mKind.mbPlainShading;
        if (moves) {
            Matrix4 viewToWorld;
            // A view matrix that cannot be inverted gives a default matrix rather than whatever
            // the failed call left behind.
            if (!MatrixInverse(view, viewToWorld))
                viewToWorld = Matrix4();
            // Here "ViewProjX" holds no world matrix, because that goes separately in "WorldXf".
            // In the other branch the same name includes it, so the program and the branch must
            // agree.
            RenderDevice::SetShaderConstantMatrix(this, variant, "ViewProjX", view * projection);
            RenderDevice::SetShaderConstantMatrix(this, variant, "WorldXf", world);
            RenderDevice::SetShaderConstantMatrix(this, variant, "modelViewXf", world * view);
            RenderDevice::SetShaderConstantMatrix(this, variant, "ViewWorldXf", viewToWorld);
            RenderDevice::SetShaderConstantFloat(this, variant, "silhouetteSize", SilhouetteSize(agent, material));
        } else {
            RenderDevice::SetShaderConstantMatrix(this, variant, "ViewProjX", world * view * projection);
        }
        // Only the inflated outline gets this far, since the flat one has already returned.
        if (outlinePass) {
            Vector2 offset;
            material.GetToonOffset(offset);
            RenderDevice::SetShaderConstantVector4(this, variant, "silhouetteColor", outlineColour);
            RenderDevice::SetShaderConstantVector(this, variant, "outlineOffset", Vector3(offset.x, offset.y, 0.0f), 0.0f);
            return;
        }
        // Whatever the material asks, the shaded variant draws white; the ramp gives the colour.
        RenderDevice::SetShaderConstantVector4(this, variant, "materialColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
        if (mKind.mbLights)
            SetupToonLightConstants(agent, material, 0x07, variant);
    }

private:
    // Gives a factor just below 1 for a visible outline; 1 means no movement. The width follows
    // the camera's pixel scale at the object, so it changes with distance.
    float SilhouetteSize(const Ptr<Agent>& agent, const ShaderParams& material) const
    {
        const float size = material.GetToonOutlineSize();
        Ptr<Camera> camera = agent ? agent->GetSceneCamera() : Ptr<Camera>();
        if (!camera) {
            // Without a camera the width cannot be had: the object is drawn unmoved.
            static std::set<const Agent*> sReported;
            // The insert succeeds only the first time for an agent, which keeps a missing camera
            // from writing a line on every draw.
            if (sReported.insert(agent.Get()).second)
                ConsoleLine(0, "Render") << "D3DShader: no active camera for the outline of "
                                         << (agent ? agent->mName.c_str() : "an object without an agent");
            return 1.0f;
        }
        // A camera can only have come from an agent, so the agent is not null here.
        Vector3 point = agent->GetWorldPosition();
        if (mKind.mReference == Reference::kCentre) {
            Vector3 centre;
            material.GetCenter(centre);
            point = point + centre;
        }
        const float maxDepth = material.GetToonMaxZConstOutlineSize();
        const float minDepth = material.GetToonMinZConstOutlineSize();
        // Limits count only for flat outlines, and two zeros mean none; a single non-zero value is
        // enough to switch to the clamped scale.
        const bool limits = mKind.mOutline == Outline::kFlat && (maxDepth != 0.0f || minDepth != 0.0f);
        const float scale = limits ? camera->GetPixelScaleClamped(point, maxDepth, minDepth) : camera->GetPixelScale(point);
        // With a scale of 2 and a size of 1 the width is 2 * 5 * 0.006 = 0.06, so the result is
        // 0.94. A size of 0 gives exactly 1.
        const float width = float(double(float(scale * 5.0f)) * double(0.006f) * double(size));
        const float silhouette = 1.0f - width;
        return std::isfinite(silhouette) ? silhouette : 1.0f;
    }

    const ToonKind& mKind;
};

} // namespace

void CreateToonKinds()
{
    for (const ToonKind& kind : kToonKinds)
        (new ToonShader(kind))->Create();
}

} // namespace D3DShaderKinds
