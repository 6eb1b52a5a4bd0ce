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

struct Matrix4;
struct Vector3;
class ZarnTexture;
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
