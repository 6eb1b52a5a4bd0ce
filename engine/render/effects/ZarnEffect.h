#pragma once
// One loaded effect: which of the engine's parameters it declares, its technique choice, its
// passes and the parameter values it takes by index. Every constructed effect sits in one global
// list in construction order and is deleted only through DeleteAll. Uploads are filtered per
// binder kind by the checksum the effect last received, so runs of equal values cost nothing.
// Main thread only.

#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "render/effects/ZarnEffectParameters.h"
#include "render/shaders/VertexElementMask.h"

#include <cstdint>
#include <functional>
#include <functional>

struct Matrix4;
struct Vector3;
class ZarnTexture;
class ZarnEffectInstance;
class ZarnEffectParameterSet;

class ZarnEffect {
public:
    static constexpr int kMaxInputMasks = 4;

    virtual ~ZarnEffect();
    ZarnEffect(const ZarnEffect&) = delete;
    ZarnEffect& operator=(const ZarnEffect&) = delete;

    virtual bool SetFloatParameter(int index, float value) = 0;
    virtual bool SetVectorParameter(int index, const float* values) = 0;
    virtual bool SetMatrixParameter(int index, const Matrix4& matrix) = 0;
    virtual bool SetMatrixArrayParameter(int index, uint32_t count, const Matrix4* matrices) = 0;
    virtual bool SetTextureParameter(int index, ZarnTexture* texture) = 0;
    virtual bool SetSamplerAddress(int index, bool wrapU, bool wrapV) = 0;
    virtual unsigned GetTechniquePassCount(const String& technique) = 0;
    virtual unsigned BeginTechnique(const String& technique) = 0;
    virtual void EndTechnique() = 0;
    virtual void BeginEffectPass(unsigned pass) = 0;
    virtual void EndEffectPass() = 0;
    virtual void CommitEffectChanges() = 0;
    virtual bool ValidateTechnique(const String& technique) = 0;
    virtual void CollectParameterMask(ZarnEffectParameterMask& mask) = 0;
    // The pass's vertex stage description (our effects keep it as the pass itself), or null.
    virtual const void* GetPassVertexShader(const String& technique, unsigned pass) = 0;

    bool SetTechnique(const String& name);
    unsigned GetPassCount(const String& name);
    // Zeroes the received checksums only when the technique begins with passes.
    unsigned Begin(const String& name);
    void End() { EndTechnique(); }
    // Pass 0 also binds the layout of the first vertex input mask.
    void BeginPass(unsigned pass);
    void EndPass() { EndEffectPass(); }
    void CommitChanges() { CommitEffectChanges(); }
    // Uploads the binders of the set whose checksums differ from the ones last received; true
    // when any was uploaded.
    bool SetParameters(ZarnEffectParameterSet& set);
    bool UsesParameterBinder(int kind) const;
    void SetVector3Parameter(int index, const Vector3& value, float w);
    // The after-effect render target's texture parameter; targets without one set nothing.
    void SetRenderTargetTexture(int target, ZarnTexture* texture);

    const String& GetName() const { return mName; }
    const Symbol& GetNameSymbol() const { return mNameSymbol; }
    const String& GetTechniqueOverride() const { return mTechniqueOverride; }
    uint32_t GetReceivedChecksum(int kind) const { return kind >= 0 && kind < kBinderKindCount ? mChecksums[kind] : 0; }
    const ZarnEffectParameterMask& GetParameterMask() const { return mParameterMask; }
    VertexElementMask GetInputMask(int pass) const
    {
        return pass >= 0 && pass < kMaxInputMasks ? mInputMasks[pass] : VertexElementMask();
    }

    uint32_t mFeatures = 0;

    static ZarnEffect* FindLoadedEffect(const Symbol& name);
    static void DeleteAll();

    // ---- The effect library (ZarnEffectLibrary.cpp) ----
    // Material feature bits (the mesh's choice) and variant bits (light counts).
    enum : uint32_t {
        kFeatureSkinning = 0x01,
        kFeatureBump = 0x02,
        kFeatureSpecularMap = 0x04,
        kFeatureLightMap = 0x08,
        kFeatureEnvironment = 0x10,
        kFeatureAmbientMap = 0x20,
        kVariantNoDiffuseLightMap = 0x01,
        kVariant2Lights = 0x02,
        kVariant1Light = 0x04,
        kVariant0Lights = 0x08,
    };
    static constexpr int kMaxMacros = 32;

    // One entry of the built-in table: the effect, the source it is compiled from (folders with
    // a backslash) and its compile macros.
    struct BuiltInEffect {
        String mName;
        const char* mpSourceFile = nullptr;
        const String* mpMacros = nullptr;
        int mMacroCount = 0;
        uint32_t mFeatures = 0;
    };

    // "NormalMap3Lights" and its feature and variant suffixes.
    static String GetVariantName(uint32_t features, uint32_t variants);
    // The macro names of the set bits in the shared list (valid until the next call), or null
    // with count 0 for feature word 0, an undefined bit or more than kMaxMacros names.
    static const String* GetVariantMacros(uint32_t features, uint32_t variants, int& count);
    // The technique of a shader-model level (1 to 3) and quality (0 full, 1 medium, 2 slow);
    // empty for any other level.
    static String GetTechniqueName(int level, int quality);
    static void GetShaderQuality(int& level, int& quality);
    // Whether the material effects of the current quality work light out at each vertex (the
    // techniques of shader-model level 1) rather than at each pixel.
    static bool LightsAtVertices();
    // Sets the quality, falling back to lower shader-model levels whose technique validates on
    // the test effect; the pair changes only when one did.
    static bool SetShaderQuality(int level, int quality);
    // The same for the quality a new device starts with, taken on trust: a technique the test
    // effect has counts as validating, and is built only as the second frame begins
    // (ConfirmShaderQuality), so that the first picture does not wait for the shader compiler.
    static bool SetShaderQualityOnTrust(int level, int quality);
    // Back to the pair a process starts with (level 1 at quality 2, nothing on trust), for a
    // renderer put back to its start-up state: the next device chooses again, and a choice it
    // cannot set must not leave the pair an earlier device chose.
    static void ResetShaderQuality();
    // Called as each frame starts to draw: as the second frame after a quality taken on trust
    // starts, the quality is set again, building its technique and falling back when it fails.
    static void ConfirmShaderQuality();
    static bool IsShaderQualitySupported(int level, int quality);
    static bool ApplyShaderQuality(ZarnEffectInstance* instance, int level, int quality);
    static bool IsTechniqueSupported(const String& technique);
    static bool SetTechniqueForAll(const String& technique);
    // Full-screen, glow and plain effects keep their own technique.
    static bool UsesFixedTechnique(ZarnEffect* effect);
    // Makes the effect from "<name>.zarnfxb" and files it under the name: the game's own file
    // (through the object cache) when its folders hold one, else the engine's. What is read is
    // kept until DestroyAll, so a new device makes the effect again from memory. The source file
    // and macros are what it was compiled from; nothing here reads them.
    static bool RegisterEffect(const String& name, const char* sourceFile, const String* macros, int macroCount,
                               uint32_t features);
    static bool RegisterBuiltInEffects();
    // RegisterAfterEffectEffects stays with the rest of this interface, though nothing in the engine calls it.
    static bool RegisterAfterEffectEffects();
    // The record of a name, registering a missing material effect of the bits on demand.
    static ZarnEffectInstance* GetEffect(const Symbol& name, uint32_t features, uint32_t variants);
    static ZarnEffectInstance* FindInstance(const Symbol& name);
    static void Initialize();
    // Device re-creation: the effects go, the records, their links and the compiled forms stay.
    static void ReleaseAll();
    static void DestroyAll();
    static void Shutdown();
    static bool IsRunning();
    static bool AreBuiltInEffectsRegistered();
    static int GetInstanceCount();
    static ZarnEffectInstance* GetFirstInstance();
    // Calls visit for each entry of the built-in table in registration order; the material
    // effects only when withMaterials is set.
    static void ForEachBuiltInEffect(bool withMaterials, const std::function<void(const BuiltInEffect&)>& visit);
    // Whether the program was started with a command line (then only the non-material effects
    // are registered up front); the application tells it, the default says no.
    static void SetHasCommandLine(bool hasCommandLine);
    static int GetCount() { return sCount; }
    static ZarnEffect* GetFirst() { return spHead; }
    ZarnEffect* GetNext() const { return mpNext; }

protected:
    explicit ZarnEffect(const String& name);
    // The technique the override, then the given name, then the default choose.
    const String& ChooseTechnique(const String& name) const;
    // Notes which binder kinds the parameter mask uses, once it is known, so that each upload
    // visits only those.
    void NoteParameterMask();

    ZarnEffect* mpPrev = nullptr;
    ZarnEffect* mpNext = nullptr;
    Symbol mNameSymbol;
    String mName;
    String mTechniqueOverride;
    uint32_t mChecksums[kBinderKindCount] = {};
    String mDefaultTechnique;
    String mPassName;
    VertexElementMask mInputMasks[kMaxInputMasks];
    ZarnEffectParameterMask mParameterMask;
    uint8_t mUsedKinds = 0;

private:
    static ZarnEffect* spHead;
    static ZarnEffect* spTail;
    static int sCount;
};
