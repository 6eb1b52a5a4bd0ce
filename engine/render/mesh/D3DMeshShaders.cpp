// What a mesh's triangle sets draw with: fixed programs by name or an effect, chosen from their
// textures and the renderer's settings, and chosen again when those settings change; which passes
// a set draws in; the bone palettes matched to a skeleton.

#include "render/mesh/D3DMesh.h"

#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectInstance.h"
#include "resources/HandleObjectInfo.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Skeleton.h"

namespace {

// A texture counts when its entry exists and did not fail to load.
bool Usable(const Handle<ZarnTexture>& handle)
{
    // An entry with an empty name counts as no texture too. The null test has to come first
    // because the other two read through the entry.
    const HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    return entry != nullptr && !entry->GetName().Empty() && !entry->HasFlag(HandleObjectInfo::eLoadFailed);
}

bool EffectsInUse()
{
    return RenderDevice::UseNewRenderingSystem() && RenderDevice::IsNewRenderingSystemUsable();
}

// Null while the effect system is stopped, and for an effect that could not be made: the set
// then draws with its fixed programs.
ZarnEffectInstance* FindEffect(Symbol name, int32_t features)
{
    if (!ZarnEffect::IsRunning())
        return nullptr;
    ZarnEffectInstance* effect = ZarnEffect::GetEffect(name, uint32_t(features), 0);
    // An instance can exist while its mpEffect is null. Both cases come back as null, so callers
    // need only one test.
    return effect != nullptr && effect->mpEffect != nullptr ? effect : nullptr;
}

// The fixed programs of a set that draws without an effect: vertex program, pixel program.
struct Programs {
    // Both members point at string literals, so they stay valid after FixedPrograms returns.
    const char* mpVertex;
    const char* mpPixel;
};

// The order of the tests is the priority: cartoon first, then deformable, then rigid. Within the
// last two, low quality beats the environment map, which beats the bump map. The light map matters
// only to rigid sets that are not cartoon. For example, a rigid set with environment, bump and
// light map at full quality gets "EnvLightmap" for both programs, and at low quality "Lightmap".
Programs FixedPrograms(const D3DMesh::TriangleSet& set, bool cartoon, bool deformable, bool lowQuality, bool env,
                       bool bump, bool lightMap)
{
    const bool outline = set.mToonOutlineSize != 0.0f;
    if (cartoon && deformable) {
        // Here a missing outline decides before mToonEnvLighting is looked at; in the rigid branch
        // below it is the other way round.
        if (!outline)
            return {"CartoonDeformNoOutline", "CartoonNoOutline"};
        return {set.mToonEnvLighting ? "CartoonDeformEnv" : "CartoonDeform", "Cartoon"};
    }
    if (cartoon) {
        if (set.mToonEnvLighting)
            return {"CartoonEnv", "Cartoon"};
        return outline ? Programs{"Cartoon", "Cartoon"} : Programs{"CartoonNoOutline", "CartoonNoOutline"};
    }
    // Skinning changes only the vertex program, so a deformable set shares its pixel program with
    // rigid ones: "BumpDeform" runs with "Bump".
    if (deformable) {
        if (lowQuality)
            return {"SimpleDeform", "Simple"};
        if (env)
            return {"EnvDeform", "Env"};
        if (bump)
            return {"BumpDeform", "Bump"};
        return {"SimpleDeform", "Simple"};
    }
    const char* base = "Simple";
    const char* withLightMap = "Lightmap";
    if (!lowQuality && env) {
        base = "Env", withLightMap = "EnvLightmap";
    } else if (!lowQuality && bump) {
        base = set.mbBumpEffectsSpecular ? "Bump" : "BumpDiffuse";
        withLightMap = set.mbBumpEffectsSpecular ? "BumpLightmap" : "BumpDiffuseLightmap";
    }
    return lightMap ? Programs{withLightMap, withLightMap} : Programs{base, base};
}

} // namespace

void D3DMesh::ChooseMaterialEffect(TriangleSet& set)
{
    // An environment map that reflects 0.01 or less is treated as absent, both for the fixed
    // programs and for the effect features.
    const bool env = Usable(set.mhEnvMap) && set.mfReflectivity > 0.01f;
    const bool bump = Usable(set.mhBumpMap);
    const bool lightMap = Usable(set.mhLightMap);
    const bool cartoon = Usable(set.mhToonLightQuantized) || set.mbToonRendering;
    // Cartoon sets take fixed programs even while effects are in use. Clearing mpEffect is what
    // makes GetEffectForPass return null for them outside the glow and pre-Z passes.
    if (cartoon || !EffectsInUse()) {
        set.mbUsesEffect = false;
        set.mpEffect = nullptr;
        const Programs programs = FixedPrograms(set, cartoon, mbDeformable, mbLowQualityRender, env, bump, lightMap);
        set.SetVertexShaderName(Symbol(programs.mpVertex));
        set.SetPixelShaderName(Symbol(programs.mpPixel));
        return;
    }
    // The bits describe the material and serve twice: they form the variant name and are handed to
    // FindEffect. Specular and ambient maps count only on this path, since FixedPrograms never
    // sees them.
    int32_t features = mbDeformable ? kFeatureDeformable : 0;
    features |= bump ? kFeatureBump : 0;
    features |= TriangleSet::TextureOf(set.mhSpecularColorMap) != nullptr ? kFeatureSpecularMap : 0;
    features |= lightMap ? kFeatureLightMap : 0;
    features |= env ? kFeatureEnvironment : 0;
    features |= TriangleSet::TextureOf(set.mhAmbientMap) != nullptr ? kFeatureAmbientMap : 0;
    Symbol name;
    // Mode 1 replaces the name built from the features, but the features still go to FindEffect
    // unchanged.
    if (set.mUVGenMode == 1)
        name = Symbol(mbDeformable ? "FXScreenSpaceUV_Deformable" : "FXScreenSpaceUV");
    else
        name = Symbol(ZarnEffect::GetVariantName(uint32_t(features), 0));
    ZarnEffectInstance* effect = FindEffect(name, features);
    if (effect == nullptr) {
        set.mbUsesEffect = false;
        set.mpEffect = nullptr;
        return;
    }
    set.mpEffect = effect;
    set.mEffectName = name;
    set.mbUsesEffect = true;
    // The variants are linked again and the technique follows the current shader quality.
    effect->ResetVariants();
    int level = 0, quality = 0;
    ZarnEffect::GetShaderQuality(level, quality);
    ZarnEffect::ApplyShaderQuality(effect, level, quality);
}

void D3DMesh::UpdateShaders()
{
    const bool effects = RenderDevice::UseNewRenderingSystem();
    const bool lowQuality = RenderDevice::IsLowQualityRender();
    // Returning while both settings match the stored ones makes repeated calls cheap; a change in
    // either one chooses again for every set.
    if (effects == mbShaderSystemStamp && lowQuality == mbLowQualityRender)
        return;
    ConsoleLine(2, "Render") << "Updating shaders: " << mName;
    // Stored before the loop because ChooseMaterialEffect reads mbLowQualityRender.
    mbShaderSystemStamp = effects;
    mbLowQualityRender = lowQuality;
    for (TriangleSet& set : mTriangleSets)
        ChooseMaterialEffect(set);
}

// Any pass not listed, pre-Z among them, takes opaque sets only. For example, a set with alpha
// mode 1 and glow 0.5 draws in the glow, glowing and alpha passes, but not in the glowing opaque
// pass or an ordinary one. Passing forceAlpha moves an opaque set to the same passes.
bool D3DMesh::TriangleSet::DrawsInPass(int32_t pass, bool forceAlpha) const
{
    const bool alpha = forceAlpha || mAlphaMode != 0;
    switch (pass) {
    case eObjectPassGlow:
    case eObjectPassGlowing:
        return mGlowIntensity > 0.0f;
    case eObjectPassGlowingOpaque:
        return mGlowIntensity > 0.0f && !alpha;
    case eObjectPassAlpha:
        return alpha;
    default:
        return !alpha;
    }
}

ZarnEffectInstance* D3DMesh::GetPassEffect(const TriangleSet& set, int32_t pass, bool deformable)
{
    // Static, so the symbols are built once, on the first call, and not for each set drawn.
    static const Symbol kGlow("SceneGlow"), kGlowDeformable("SceneGlow_Deformable");
    static const Symbol kPreZ("ScenePreZ"), kPreZDeformable("ScenePreZ_Deformable");
    if (pass == eObjectPassGlow)
        return FindEffect(deformable ? kGlowDeformable : kGlow, deformable ? kFeatureDeformable : 0);
    if (pass == eObjectPassPreZ)
        return FindEffect(deformable ? kPreZDeformable : kPreZ, deformable ? kFeatureDeformable : 0);
    return set.mpEffect;
}

ZarnEffectInstance* D3DMesh::TriangleSet::GetEffectForPass(int32_t pass, bool deformable, int32_t variantFlags) const
{
    // Tested before mpEffect because these two passes have their own effects, shared by all sets:
    // a set on fixed programs still gets one. The variant flags play no part here.
    if (pass == eObjectPassGlow || pass == eObjectPassPreZ)
        return GetPassEffect(*this, pass, deformable);
    if (mpEffect == nullptr)
        return nullptr;
    mpEffect->SetupVariants();
    ZarnEffectInstance* variant = mpEffect->GetVariant(uint32_t(variantFlags));
    // A missing variant falls back to the base effect, so null on this path means only that the
    // set has none.
    return variant != nullptr ? variant : mpEffect;
}

// Replaces the vertex program name alone; pixel programs and effects stay. The name lasts until
// ChooseMaterialEffect next picks fixed programs for the set.
void D3DMesh::SetVertexShader(const String& name)
{
    const Symbol shader(name);
    for (TriangleSet& set : mTriangleSets)
        set.SetVertexShaderName(shader);
}

void D3DMesh::ResolveBonePalettes(const Skeleton* skeleton)
{
    // The first skeleton that is not null settles the indices for good, and later calls change
    // nothing, even with another skeleton. A null one leaves the flag clear, so a later call can
    // still resolve.
    if (mbPalettesResolved || skeleton == nullptr)
        return;
    mbPalettesResolved = true;
    for (DCArray<PaletteEntry>& palette : mBonePalettes)
        for (PaletteEntry& entry : palette)
            entry.mSkeletonIndex = skeleton->FindEntryIndex(entry.mBoneName);
}
