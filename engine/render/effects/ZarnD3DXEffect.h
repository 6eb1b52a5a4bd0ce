#pragma once
// The effect over the device layer's effect object: parameter handles and sampler registers
// resolved once at creation, and the vertex inputs of the default technique's passes.

#include "render/effects/ZarnEffect.h"

namespace gfx {
class Effect;
}

class ZarnD3DXEffect : public ZarnEffect {
public:
    static constexpr uint32_t kNoSampler = 0xFFFFFFFFu;

    // Takes over one reference to effect (which may be null); joins the effect list.
    ZarnD3DXEffect(gfx::Effect* effect, const String& name, const String& fileName);
    ~ZarnD3DXEffect() override;

    bool SetFloatParameter(int index, float value) override;
    bool SetVectorParameter(int index, const float* values) override;
    bool SetMatrixParameter(int index, const Matrix4& matrix) override;
    bool SetMatrixArrayParameter(int index, uint32_t count, const Matrix4* matrices) override;
    bool SetTextureParameter(int index, ZarnTexture* texture) override;
    bool SetSamplerAddress(int index, bool wrapU, bool wrapV) override;
    unsigned GetTechniquePassCount(const String& technique) override;
    unsigned BeginTechnique(const String& technique) override;
    void EndTechnique() override;
    void BeginEffectPass(unsigned pass) override;
    void EndEffectPass() override;
    void CommitEffectChanges() override;
    bool ValidateTechnique(const String& technique) override;
    void CollectParameterMask(ZarnEffectParameterMask& mask) override;
    const void* GetPassVertexShader(const String& technique, unsigned pass) override;

    gfx::Effect* GetD3DXEffect() const { return mpEffect; }
    uint32_t GetHandle(int index) const { return index >= 0 && index < kEffectParameterCount ? mHandles[index] : 0; }
    uint32_t GetSamplerRegister(int index) const
    {
        const int slot = index - kFirstTextureParameter;
        return slot >= 0 && slot < kTextureParameterCount ? mSamplerRegisters[slot] : kNoSampler;
    }
    const String& GetFileName() const { return mFileName; }

private:
    uint32_t Handle(int index) const { return mpEffect ? GetHandle(index) : 0; }

    gfx::Effect* mpEffect = nullptr;
    String mFileName;
    uint32_t mHandles[kEffectParameterCount] = {};
    uint32_t mSamplerRegisters[kTextureParameterCount] = {};
};
