// The effect library: effect names and their grammar, the registry of instance records, the
// built-in table and its registration, effects made when first asked for, and the shader quality.

#include "render/effects/ZarnEffect.h"


#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/effects/ZarnEffectStateManager.h"
#include "meta/FileSysBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <bit>
#include <string_view>
#include <map>
#include <memory>

namespace {

struct Library {
    int mLevel = 1;
    int mQuality = 2;
    bool mbRunning = false;
    bool mbRegistered = false;
    std::map<Symbol, ZarnEffectInstance*> mRegistry;
    ZarnEffectInstance* mpHead = nullptr;
    ZarnEffectInstance* mpTail = nullptr;
    int mCount = 0;
    std::unique_ptr<String[]> mpMacros;
    // What each effect was made from, by name, until the library is destroyed.
    std::map<Symbol, std::unique_ptr<ZarnEffectBinary>> mCompiled;
    bool mbHasCommandLine = false;
    // The technique SetTechniqueForAll last gave every effect, for effects made after it; cleared
    // when the effects are released.
    String mAllTechnique;
    bool mbAllTechniqueSet = false;
    // The quality a new device starts with is taken on trust, so that the first picture does not
    // wait for the shader compiler: kOpen while SetShaderQualityOnTrust runs; a pair it set waits
    // through the first frame (kFirstFrame) and is built as the second begins (kSecondFrame).
    enum class Trust { kNone, kOpen, kFirstFrame, kSecondFrame } mTrust = Trust::kNone;
};

Library& L()
{
    static Library sLibrary;
    return sLibrary;
}

constexpr const char* kMaterialBase = "NormalMap3Lights";
constexpr const char* kTestEffect = "NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1";

struct Bit {
    uint32_t mBit;
    const char* mpSet;
    const char* mpClear;
    const char* mpMacro;
};

// In name order: the environment bit comes before the specular one.
constexpr Bit kFeatureBits[] = {
    {ZarnEffect::kFeatureSkinning, "_SKN1", "_SKN0", "SKINNING_ON"},
    {ZarnEffect::kFeatureBump, "_BMP1", "_BMP0", "BUMP_TEXTURE"},
    {ZarnEffect::kFeatureEnvironment, "_ENV1", "_ENV0", "ENV_TEXTURE"},
    {ZarnEffect::kFeatureSpecularMap, "_SPC1", "_SPC0", "SPECULAR_COLOR_TEXTURE"},
    {ZarnEffect::kFeatureLightMap, "_LGT1", "_LGT0", "LGT_TEXTURE"},
    {ZarnEffect::kFeatureAmbientMap, "_AMB1", "_AMB0", "AMBIENT_TEXTURE"},
};
constexpr Bit kVariantBits[] = {
    {ZarnEffect::kVariantNoDiffuseLightMap, "_VND", "", "VAR_NO_DIFFUSE_LIGHTMAP"},
    {ZarnEffect::kVariant2Lights, "_2LGT", "", "VAR_2_LIGHT"},
    {ZarnEffect::kVariant1Light, "_1LGT", "", "VAR_1_LIGHT"},
    {ZarnEffect::kVariant0Lights, "_0LGT", "", "VAR_0_LIGHT"},
};

// The light-variant words in registration order.
constexpr uint32_t kRegisteredVariants[] = {0x01, 0x03, 0x05, 0x02, 0x04};

struct NamedEffect {
    const char* mpName;
    const char* mpSource;
    bool mbSkinning;
};

const NamedEffect kAfterEffectEffects[] = {
    {"FX_Simple", "ScreenSpaceFX\\FullScreenSimple.fx", false},
    {"FX_GaussianBlurX1", "ScreenSpaceFX\\FullScreenGaussianBlur.fx", false},
    {"FX_GaussianBlurX2", "ScreenSpaceFX\\FullScreenGaussianBlurX2.fx", false},
    {"FX_GaussianBlurX3", "ScreenSpaceFX\\FullScreenGaussianBlurX3.fx", false},
    {"FX_GaussianBlurX4", "ScreenSpaceFX\\FullScreenGaussianBlurX4.fx", false},
    {"FX_DepthOfField", "ScreenSpaceFX\\FullScreenDepthOfField.fx", false},
    {"FX_DimSelection", "ScreenSpaceFX\\FullScreenDimSelection.fx", false},
    {"FX_Glow", "ScreenSpaceFX\\FullScreenGlow.fx", false},
};

// Each pair's deformable form follows its plain one and is registered only after it.
const NamedEffect kSceneEffects[] = {
    {"SceneGlow", "SceneGlow.fx", false},          {"SceneGlow_Deformable", "SceneGlow.fx", true},
    {"ScenePreZ", "ScenePreZ.fx", false},          {"ScenePreZ_Deformable", "ScenePreZ.fx", true},
    {"FXScreenSpaceUV", "FX_ScreenSpaceUV.fx", false}, {"FXScreenSpaceUV_Deformable", "FX_ScreenSpaceUV.fx", true},
};

const String& SkinningMacro()
{
    static const String sMacro("SKINNING_ON");
    return sMacro;
}

ZarnEffectInstance* NewInstance(const Symbol& name)
{
    Library& l = L();
    auto* instance = new ZarnEffectInstance();
    instance->mName = name;
    l.mRegistry[name] = instance;
    instance->mpPrev = l.mpTail;
    if (l.mpTail)
        l.mpTail->mpNext = instance;
    else
        l.mpHead = instance;
    l.mpTail = instance;
    ++l.mCount;
    return instance;
}

// The compiled effect of the name: the game's own file through the object cache when its folders
// hold one, else the engine's. A copy is returned, so that a new device makes the effect again
// without reading; the cache gives its bytes back at once unless someone else holds them.
std::unique_ptr<ZarnEffectBinary> LoadCompiled(const String& name)
{
    Handle<ZarnEffectBinary> handle = ZarnEffectBinary::GetHandle(name);
    FileSysBase* files = FileSysBase::Get();
    if (handle.IsLoaded() || (files != nullptr && files->ExistFile(handle.GetObjectName()))) {
        Ptr<HandleObjectInfo> entry = handle.GetHandleObjectInfo();
        ZarnEffectBinary* cached = handle.GetObject();
        std::unique_ptr<ZarnEffectBinary> copy = cached ? std::make_unique<ZarnEffectBinary>(*cached) : nullptr;
        handle.Reset();
        if (ObjCacheMgr* cache = ObjCacheMgr::Get(); cache && entry && cache->IsUnloadable(entry.Get()))
            entry->Unload();
        return copy;
    }
    auto binary = std::make_unique<ZarnEffectBinary>();
    return ZarnEffectBuiltInFolder::Read(name, *binary) ? std::move(binary) : nullptr;
}

// Files a record under the name whose effect is made when first asked for; a record the name
// already has stays as it is.
ZarnEffectInstance* FileByName(const String& name, uint32_t features)
{
    const Symbol symbol(name);
    if (ZarnEffectInstance* instance = ZarnEffect::FindInstance(symbol))
        return instance;
    ZarnEffectInstance* instance = NewInstance(symbol);
    instance->mMaking = ZarnEffectInstance::kMakeOnUse;
    instance->mEffectName = name;
    instance->mFeatures = features;
    return instance;
}

// Whether the library makes a material of the bits: never a no-diffuse-light-map variant of one
// without a light map.
bool IsMaterialMade(uint32_t features, uint32_t variants)
{
    return variants == 0 || !(variants & ZarnEffect::kVariantNoDiffuseLightMap) ||
           (features & ZarnEffect::kFeatureLightMap);
}

// The record of a variant link: the name's record when it has or awaits an effect, else the
// material of the bits filed by name (made when a draw first asks for it).
ZarnEffectInstance* LinkVariant(const Symbol& name, uint32_t features, uint32_t variants)
{
    if (ZarnEffectInstance* instance = ZarnEffect::FindInstance(name);
        instance && (instance->mpEffect || instance->IsMadeOnUse()))
        return instance;
    if (!IsMaterialMade(features, variants))
        return ZarnEffect::FindInstance(name);
    if (ZarnEffectInstance* instance = ZarnEffect::FindInstance(name); instance == nullptr)
        FileByName(ZarnEffect::GetVariantName(features, variants), features);
    else if (instance->mMaking == ZarnEffectInstance::kMade)
        ZarnEffect::GetEffect(name, features, variants);
    return ZarnEffect::FindInstance(name);
}

bool RegisterNamed(const NamedEffect& effect)
{
    return ZarnEffect::RegisterEffect(String(effect.mpName), effect.mpSource,
                                      effect.mbSkinning ? &SkinningMacro() : nullptr, effect.mbSkinning ? 1 : 0, 0);
}

// Registers the material effect of the bits; its macros are made afresh for it.
bool RegisterMaterial(uint32_t features, uint32_t variants)
{
    int count = 0;
    const String* macros = ZarnEffect::GetVariantMacros(features, variants, count);
    return ZarnEffect::RegisterEffect(ZarnEffect::GetVariantName(features, variants), "NormalMap3Lights.fx", macros,
                                      count, features);
}

// Whether the technique validates on the test effect; while a starting quality is taken on
// trust, whether the test effect has it at all, nothing built.
bool TechniqueSupported(const String& technique)
{
    Library& l = L();
    if (l.mTrust != Library::Trust::kOpen)
        return ZarnEffect::IsTechniqueSupported(technique);
    ZarnEffectInstance* test = ZarnEffect::FindInstance(Symbol(kTestEffect));
    ZarnEffect* effect = test != nullptr && !technique.Empty() ? test->GetEffect() : nullptr;
    if (effect == nullptr || effect->GetTechniquePassCount(technique) == 0)
        return false;
    l.mTrust = Library::Trust::kFirstFrame;
    return true;
}

bool ShaderModelFallsBack(int level, int quality, int lower)
{
    const int model = int(RenderDevice::GetPixelShaderModel());
    if (model < level)
        return lower > 0 && ZarnEffect::SetShaderQuality(lower, quality);
    const String technique = ZarnEffect::GetTechniqueName(level, quality);
    if (TechniqueSupported(technique)) {
        L().mLevel = level;
        L().mQuality = quality;
        return ZarnEffect::SetTechniqueForAll(technique);
    }
    return lower > 0 && ZarnEffect::SetShaderQuality(lower, quality);
}

} // namespace

String ZarnEffect::GetVariantName(uint32_t features, uint32_t variants)
{
    String name(kMaterialBase);
    if (features == 0)
        return name;
    for (const Bit& bit : kFeatureBits)
        name.Append((features & bit.mBit) ? bit.mpSet : bit.mpClear);
    for (const Bit& bit : kVariantBits)
        if (variants & bit.mBit)
            name.Append(bit.mpSet);
    return name;
}

const String* ZarnEffect::GetVariantMacros(uint32_t features, uint32_t variants, int& count)
{
    count = 0;
    if (features == 0)
        return nullptr;
    Library& l = L();
    if (!l.mpMacros)
        l.mpMacros.reset(new (std::nothrow) String[kMaxMacros]);
    if (!l.mpMacros)
        return nullptr;
    const int total = std::popcount(features) + std::popcount(variants);
    if (total > kMaxMacros)
        return nullptr;
    int written = 0;
    for (const Bit& bit : kFeatureBits)
        if (features & bit.mBit)
            l.mpMacros[written++] = String(bit.mpMacro);
    for (const Bit& bit : kVariantBits)
        if (variants & bit.mBit)
            l.mpMacros[written++] = String(bit.mpMacro);
    if (written != total)
        return nullptr;
    count = total;
    return l.mpMacros.get();
}

String ZarnEffect::GetTechniqueName(int level, int quality)
{
    const char* base = level == 1 ? "DefaultTechnique_1_0" : level == 2 ? "DefaultTechnique_2_0"
                       : level == 3 ? "DefaultTechnique" : nullptr;
    const char* suffix = quality == 0 ? "" : quality == 1 ? "_MEDIUM" : quality == 2 ? "_SLOW" : nullptr;
    if (base == nullptr || suffix == nullptr)
        return String();
    String name(base);
    name.Append(suffix);
    return name;
}

void ZarnEffect::GetShaderQuality(int& level, int& quality)
{
    level = L().mLevel;
    quality = L().mQuality;
}

bool ZarnEffect::LightsAtVertices()
{
    return L().mLevel == 1;
}

bool ZarnEffect::SetShaderQuality(int level, int quality)
{
    if (!RenderDevice::IsNewRenderingSystemUsable())
        return false;
    const bool onTrust = L().mTrust == Library::Trust::kOpen;
    bool set = false;
    switch (level) {
    case 3: set = ShaderModelFallsBack(3, quality, 2); break;
    case 2: set = ShaderModelFallsBack(2, quality, 1); break;
    case 1: set = ShaderModelFallsBack(1, quality, 0); break;
    default: break;
    }
    // A pair that was built replaces one still waiting to be.
    if (set && !onTrust)
        L().mTrust = Library::Trust::kNone;
    return set;
}

bool ZarnEffect::SetShaderQualityOnTrust(int level, int quality)
{
    Library& l = L();
    l.mTrust = Library::Trust::kOpen;
    const bool set = SetShaderQuality(level, quality);
    if (l.mTrust == Library::Trust::kOpen)
        l.mTrust = Library::Trust::kNone;
    return set;
}

void ZarnEffect::ResetShaderQuality()
{
    const Library fresh;
    Library& l = L();
    l.mLevel = fresh.mLevel;
    l.mQuality = fresh.mQuality;
    l.mTrust = fresh.mTrust;
}

void ZarnEffect::ConfirmShaderQuality()
{
    Library& l = L();
    if (l.mTrust == Library::Trust::kFirstFrame) {
        l.mTrust = Library::Trust::kSecondFrame;
    } else if (l.mTrust == Library::Trust::kSecondFrame) {
        l.mTrust = Library::Trust::kNone;
        SetShaderQuality(l.mLevel, l.mQuality);
    }
}

bool ZarnEffect::IsShaderQualitySupported(int level, int quality)
{
    return RenderDevice::IsNewRenderingSystemUsable() && IsTechniqueSupported(GetTechniqueName(level, quality));
}

bool ZarnEffect::ApplyShaderQuality(ZarnEffectInstance* instance, int level, int quality)
{
    if (!RenderDevice::IsNewRenderingSystemUsable())
        return false;
    if (ZarnEffect* effect = instance != nullptr ? instance->GetEffect() : nullptr)
        effect->SetTechnique(GetTechniqueName(level, quality));
    return true;
}

bool ZarnEffect::IsTechniqueSupported(const String& technique)
{
    ZarnEffectInstance* test = FindInstance(Symbol(kTestEffect));
    ZarnEffect* effect = test != nullptr && !technique.Empty() ? test->GetEffect() : nullptr;
    return effect && effect->ValidateTechnique(technique);
}

bool ZarnEffect::SetTechniqueForAll(const String& technique)
{
    L().mAllTechnique = technique;
    L().mbAllTechniqueSet = true;
    for (ZarnEffectInstance* instance = L().mpHead; instance; instance = instance->mpNext)
        if (instance->mpEffect && !UsesFixedTechnique(instance->mpEffect))
            instance->mpEffect->SetTechnique(technique);
    return true;
}

bool ZarnEffect::UsesFixedTechnique(ZarnEffect* effect)
{
    if (effect == nullptr)
        return false;
    if (effect->GetParameterMask().SharesWith(ZarnEffectParameters::RenderTargetTexturesMask()))
        return true;
    const std::string_view name(effect->GetName().c_str());
    return name.find("SceneGlow") != std::string_view::npos || name.find("Simple") != std::string_view::npos;
}

bool ZarnEffect::RegisterEffect(const String& name, const char* /*sourceFile*/, const String* /*macros*/,
                                int /*macroCount*/, uint32_t features)
{
    const Symbol symbol(name);
    Library& l = L();
    auto kept = l.mCompiled.find(symbol);
    if (kept == l.mCompiled.end()) {
        std::unique_ptr<ZarnEffectBinary> binary = LoadCompiled(name);
        if (binary == nullptr) {
            ConsoleLine(0, "Render") << "Cannot register effect " << name << ": its compiled effect is missing or damaged";
            return false;
        }
        // A file filed under another effect's name would take over that effect's record.
        if (!(Symbol(binary->mEffectName) == symbol)) {
            ConsoleLine(0, "Render") << "Cannot register effect " << name << ": its compiled effect is named "
                                     << binary->mEffectName;
            return false;
        }
        kept = l.mCompiled.emplace(symbol, std::move(binary)).first;
    }
    ZarnEffect* effect = kept->second->CreateEffect();
    if (effect == nullptr) {
        ConsoleLine(0, "Render") << "Cannot register effect " << name << ": no effect could be made from it";
        return false;
    }
    effect->mFeatures = features;
    ZarnEffectInstance* instance = FindInstance(symbol);
    if (instance == nullptr)
        instance = NewInstance(symbol);
    instance->SetEffect(effect);
    instance->mMaking = ZarnEffectInstance::kMade;
    instance->mEffectName = name;
    instance->mFeatures = features;
    return true;
}

// The table is filed by name: reading and making every effect up front cost most of the start-up,
// and a game draws with a few of them. A new device makes again only the effects that were made.
bool ZarnEffect::RegisterBuiltInEffects()
{
    Library& l = L();
    if (l.mbRegistered)
        return true;
    ForEachBuiltInEffect(!l.mbHasCommandLine,
                         [](const BuiltInEffect& entry) { FileByName(entry.mName, entry.mFeatures); });
    for (ZarnEffectInstance* instance = l.mpHead; instance; instance = instance->mpNext)
        if (instance->mMaking == ZarnEffectInstance::kMade && instance->mpEffect == nullptr &&
            !RegisterEffect(instance->mEffectName, nullptr, nullptr, 0, instance->mFeatures))
            return false;
    l.mbRegistered = true;
    return true;
}

bool ZarnEffect::RegisterAfterEffectEffects()
{
    for (const NamedEffect& effect : kAfterEffectEffects)
        if (!RegisterNamed(effect))
            return false;
    return true;
}

void ZarnEffect::ForEachBuiltInEffect(bool withMaterials, const std::function<void(const BuiltInEffect&)>& visit)
{
    const auto named = [&](const NamedEffect& effect) {
        BuiltInEffect entry;
        entry.mName = String(effect.mpName);
        entry.mpSourceFile = effect.mpSource;
        entry.mpMacros = effect.mbSkinning ? &SkinningMacro() : nullptr;
        entry.mMacroCount = effect.mbSkinning ? 1 : 0;
        visit(entry);
    };
    const auto material = [&](uint32_t features, uint32_t variants) {
        BuiltInEffect entry;
        entry.mName = GetVariantName(features, variants);
        entry.mpSourceFile = "NormalMap3Lights.fx";
        entry.mpMacros = GetVariantMacros(features, variants, entry.mMacroCount);
        entry.mFeatures = features;
        visit(entry);
    };
    named({"Simple", "Simple.fx", false});
    if (withMaterials) {
        for (uint32_t features = 0; features < 64; ++features)
            material(features, 0);
        for (uint32_t variants : kRegisteredVariants)
            for (uint32_t features = 1; features < 64; ++features)
                if (!(variants & kVariantNoDiffuseLightMap) || (features & kFeatureLightMap))
                    material(features, variants);
    }
    for (const NamedEffect& effect : kAfterEffectEffects)
        named(effect);
    for (const NamedEffect& effect : kSceneEffects)
        named(effect);
}

ZarnEffectInstance* ZarnEffect::GetEffect(const Symbol& name, uint32_t features, uint32_t variants)
{
    if (ZarnEffectInstance* instance = FindInstance(name)) {
        // A failed making is said once, not at every draw that asks again.
        if (instance->GetEffect() != nullptr || instance->mMaking == ZarnEffectInstance::kMakeFailed)
            return instance;
    }
    if (IsMaterialMade(features, variants))
        RegisterMaterial(features, variants);
    return FindInstance(name);
}

ZarnEffectInstance* ZarnEffect::FindInstance(const Symbol& name)
{
    const auto found = L().mRegistry.find(name);
    return found != L().mRegistry.end() ? found->second : nullptr;
}

void ZarnEffect::Initialize()
{
    L().mbRunning = true;
}

void ZarnEffect::ReleaseAll()
{
    Library& l = L();
    DeleteAll();
    for (ZarnEffectInstance* instance = l.mpHead; instance; instance = instance->mpNext)
        instance->mpEffect = nullptr;
    l.mbRegistered = false;
    l.mbRunning = false;
    l.mbAllTechniqueSet = false;
    l.mTrust = Library::Trust::kNone;
}

void ZarnEffect::DestroyAll()
{
    Library& l = L();
    while (ZarnEffectInstance* instance = l.mpHead) {
        l.mpHead = instance->mpNext;
        delete instance;
    }
    l.mpTail = nullptr;
    l.mCount = 0;
    l.mRegistry.clear();
    DeleteAll();
    l.mCompiled.clear();
    l.mpMacros.reset();
    l.mbRegistered = false;
    l.mbRunning = false;
    l.mbAllTechniqueSet = false;
    l.mTrust = Library::Trust::kNone;
}

void ZarnEffect::Shutdown()
{
    L().mbRunning = false;
    ZarnEffectStateManager::Shutdown();
    ZarnEffectSkinningInterface::DestroyPalettes();
}

bool ZarnEffect::IsRunning() { return L().mbRunning; }
bool ZarnEffect::AreBuiltInEffectsRegistered() { return L().mbRegistered; }
int ZarnEffect::GetInstanceCount() { return L().mCount; }
ZarnEffectInstance* ZarnEffect::GetFirstInstance() { return L().mpHead; }

void ZarnEffect::SetHasCommandLine(bool hasCommandLine) { L().mbHasCommandLine = hasCommandLine; }

void ZarnEffectInstance::SetEffect(ZarnEffect* effect)
{
    mpEffect = effect;
    if (effect == nullptr)
        return;
    mName = effect->GetNameSymbol();
    L().mRegistry[mName] = this;
}

ZarnEffect* ZarnEffectInstance::MakeOnUse() const
{
    // Between a device's release and the next one's start nothing is made (it would be made for
    // the device that goes), and nothing is marked failed: the next start's draws ask again.
    if (!L().mbRunning)
        return nullptr;
    auto* self = const_cast<ZarnEffectInstance*>(this);
    const String name = mEffectName;
    if (!ZarnEffect::RegisterEffect(name, nullptr, nullptr, 0, mFeatures)) {
        self->mMaking = kMakeFailed;
        return nullptr;
    }
    // As it would have had, made with the rest of the table before the quality was chosen.
    Library& l = L();
    if (l.mbAllTechniqueSet && !ZarnEffect::UsesFixedTechnique(mpEffect))
        mpEffect->SetTechnique(l.mAllTechnique);
    return mpEffect;
}

bool ZarnEffectInstance::SetupVariants()
{
    ZarnEffect* effect = mbVariantsResolved ? nullptr : GetEffect();
    if (effect == nullptr || effect->mFeatures == 0)
        return false;
    const String& name = effect->GetName();
    const uint32_t features = effect->mFeatures;
    // Linked by name: a variant is made when a draw first asks for it.
    const auto link = [&](const char* suffix, uint32_t variants) {
        String variant = name;
        variant.Append(suffix);
        return LinkVariant(Symbol(variant), features, variants);
    };
    if (features & ZarnEffect::kFeatureLightMap) {
        mpVariantVND = link("_VND", 0x01);
        mpVariantVND2Lights = link("_VND_2LGT", 0x03);
        mpVariantVND1Light = link("_VND_1LGT", 0x05);
    } else {
        mpVariantVND = mpVariantVND2Lights = mpVariantVND1Light = nullptr;
    }
    mpVariant2Lights = link("_2LGT", 0x02);
    mpVariant1Light = link("_1LGT", 0x04);
    mbVariantsResolved = true;
    return true;
}

ZarnEffectInstance* ZarnEffectInstance::GetVariant(uint32_t request) const
{
    if (!mbVariantsResolved || mpEffect == nullptr || mpEffect->mFeatures == 0)
        return nullptr;
    if (request & kRequestNoDiffuseLightMap) {
        if (!(mpEffect->mFeatures & ZarnEffect::kFeatureLightMap))
            return const_cast<ZarnEffectInstance*>(this);
        if (request & kRequestTwoLights)
            return mpVariantVND2Lights;
        if (request & kRequestOneLight)
            return mpVariantVND1Light;
        return mpVariantVND;
    }
    if (request & kRequestTwoLights)
        return mpVariant2Lights;
    if (request & kRequestOneLight)
        return mpVariant1Light;
    return nullptr;
}
