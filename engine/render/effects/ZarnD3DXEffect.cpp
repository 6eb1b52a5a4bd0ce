// The effect over the device layer's effect object.

#include "render/effects/ZarnD3DXEffect.h"

#include "foundation/Matrix4.h"
#include "render/effects/ZarnEffectStateManager.h"
#include "render/textures/ZarnTexture.h"

#include "gfx/Effect.h"

#include <string>
#include <vector>

// Resolves an effect's parameter handles, sampler registers and pass inputs once, then forwards
// index-based uploads and technique calls to the device's effect object. The constructor fills the
// tables the base class later relies on: the input masks choose the vertex declaration in
// BeginPass, and the parameter mask decides which binders SetParameters visits. A setter turns its
// index into a stored handle, and a handle of 0 makes it return false without calling the device.
// With a null effect the object still exists, but its setters fail and its pass counts are 0.
ZarnD3DXEffect::ZarnD3DXEffect(gfx::Effect* effect, const String& name, const String& fileName)
    : ZarnEffect(name), mpEffect(effect), mFileName(fileName)
{
    // The array starts zeroed and 0 is a usable register, so each slot needs the explicit marker
    // before the early return below.
    for (uint32_t& r : mSamplerRegisters)
        r = kNoSampler;
    if (mpEffect == nullptr)
        return;
    for (int i = 0; i < kEffectParameterCount; ++i)
        mHandles[i] = mpEffect->GetParameterByName(ZarnEffectParameters::GetName(i));

    // Samplers are looked up in one pass only, the one named by mPassName in the default
    // technique, as "Sampler_" plus the parameter's name. Without that pass each slot stays
    // kNoSampler.
    const gfx::Effect::Handle technique = mpEffect->GetTechniqueByName(mDefaultTechnique.c_str());
    const gfx::Effect::Handle firstPass = mpEffect->GetPassByName(technique, mPassName.c_str());
    for (int slot = 0; slot < kTextureParameterCount; ++slot) {
        const std::string sampler = std::string("Sampler_") + ZarnEffectParameters::GetName(kFirstTextureParameter + slot);
        mSamplerRegisters[slot] = firstPass ? mpEffect->GetSamplerIndex(firstPass, sampler.c_str()) : kNoSampler;
    }

    const gfx::EffectTechniqueDesc* desc = mpEffect->GetTechniqueDesc(technique);
    const size_t passes = desc ? desc->mPasses.size() : 0;
    // Passes beyond kMaxInputMasks get no mask, and an unknown technique leaves all masks empty.
    for (size_t p = 0; p < passes && p < size_t(kMaxInputMasks); ++p) {
        for (const gfx::EffectInputSemantic& input : desc->mPasses[p].mInputs) {
            VertexElementMask& mask = mInputMasks[p];
            // The bit numbers are vertex element slots, not usage values: texture coordinate sets
            // 0, 1 and 2 become bits 1, 5 and 9. Other sets and usages add no bit.
            switch (input.mUsage) {
            case gfx::DeclUsage::kPosition: mask.Set(0); break;
            case gfx::DeclUsage::kBlendWeight: mask.Set(3); break;
            case gfx::DeclUsage::kBlendIndices: mask.Set(4); break;
            case gfx::DeclUsage::kNormal: mask.Set(2); break;
            case gfx::DeclUsage::kTangent: mask.Set(7); break;
            case gfx::DeclUsage::kTexCoord:
                if (input.mUsageIndex == 0)
                    mask.Set(1);
                else if (input.mUsageIndex == 1)
                    mask.Set(5);
                else if (input.mUsageIndex == 2)
                    mask.Set(9);
                break;
            default: break;
            }
        }
    }
    // The base constructor cannot do this, since the handles do not exist yet and the collecting
    // method is pure virtual there. NoteParameterMask reads the mask, so it must come second.
    CollectParameterMask(mParameterMask);
    NoteParameterMask();
}

ZarnD3DXEffect::~ZarnD3DXEffect()
{
    if (mpEffect)
        mpEffect->Release();
}

bool ZarnD3DXEffect::SetFloatParameter(int index, float value)
{
    const uint32_t handle = Handle(index);
    return handle && mpEffect->SetFloat(handle, value) == gfx::Result::kOk;
}

bool ZarnD3DXEffect::SetVectorParameter(int index, const float* values)
{
    const uint32_t handle = Handle(index);
    return handle && values && mpEffect->SetVector(handle, values) == gfx::Result::kOk;
}

bool ZarnD3DXEffect::SetMatrixParameter(int index, const Matrix4& matrix)
{
    const uint32_t handle = Handle(index);
    return handle && mpEffect->SetMatrix(handle, matrix.m) == gfx::Result::kOk;
}

// Packs the matrices into one contiguous float array, 16 per matrix: element 5 of matrix 2 lands
// at 2 * 16 + 5 = 37.
bool ZarnD3DXEffect::SetMatrixArrayParameter(int index, uint32_t count, const Matrix4* matrices)
{
    const uint32_t handle = Handle(index);
    if (!handle || matrices == nullptr)
        return false;
    std::vector<float> floats(size_t(count) * 16);
    for (uint32_t i = 0; i < count; ++i)
        for (int j = 0; j < 16; ++j)
            floats[size_t(i) * 16 + size_t(j)] = matrices[i].m[j];
    return mpEffect->SetMatrixArray(handle, floats.data(), count) == gfx::Result::kOk;
}

bool ZarnD3DXEffect::SetTextureParameter(int index, ZarnTexture* texture)
{
    const uint32_t handle = Handle(index);
    // A null texture is passed on as null rather than refused, so a caller can clear the
    // parameter.
    return handle && mpEffect->SetTexture(handle, texture ? texture->GetDrawnD3DTexture() : nullptr) == gfx::Result::kOk;
}

bool ZarnD3DXEffect::SetSamplerAddress(int index, bool wrapU, bool wrapV)
{
    const uint32_t r = GetSamplerRegister(index);
    // The limit admits registers 0 to 7 and also turns away kNoSampler, which is the largest
    // 32-bit value.
    if (mpEffect == nullptr || r > 7)
        return false;
    ZarnEffectStateManager* manager = ZarnEffectStateManager::Get();
    manager->SetSamplerState(r, gfx::SamplerState::kAddressU, wrapU ? gfx::Address::kWrap : gfx::Address::kClamp);
    manager->SetSamplerState(r, gfx::SamplerState::kAddressV, wrapV ? gfx::Address::kWrap : gfx::Address::kClamp);
    return true;
}

unsigned ZarnD3DXEffect::GetTechniquePassCount(const String& technique)
{
    const gfx::EffectTechniqueDesc* desc =
        mpEffect ? mpEffect->GetTechniqueDesc(mpEffect->GetTechniqueByName(technique.c_str())) : nullptr;
    return desc ? unsigned(desc->mPasses.size()) : 0;
}

// Returns 0 when either selecting or beginning the technique fails. ZarnEffect::Begin then leaves
// the received checksums as they were.
unsigned ZarnD3DXEffect::BeginTechnique(const String& technique)
{
    if (mpEffect == nullptr)
        return 0;
    uint32_t passes = 0;
    if (mpEffect->SetTechnique(mpEffect->GetTechniqueByName(technique.c_str())) != gfx::Result::kOk ||
        mpEffect->Begin(&passes) != gfx::Result::kOk)
        return 0;
    return passes;
}

void ZarnD3DXEffect::EndTechnique()
{
    if (mpEffect)
        mpEffect->End();
}

void ZarnD3DXEffect::BeginEffectPass(unsigned pass)
{
    if (mpEffect)
        mpEffect->BeginPass(pass);
}

void ZarnD3DXEffect::EndEffectPass()
{
    if (mpEffect)
        mpEffect->EndPass();
}

void ZarnD3DXEffect::CommitEffectChanges()
{
    if (mpEffect)
        mpEffect->CommitChanges();
}

bool ZarnD3DXEffect::ValidateTechnique(const String& technique)
{
    return mpEffect &&
           mpEffect->ValidateTechnique(mpEffect->GetTechniqueByName(technique.c_str())) == gfx::Result::kOk;
}

void ZarnD3DXEffect::CollectParameterMask(ZarnEffectParameterMask& mask)
{
    for (int i = 0; i < kEffectParameterCount; ++i)
        if (mHandles[i] != 0)
            mask.Set(i);
}

const void* ZarnD3DXEffect::GetPassVertexShader(const String& technique, unsigned pass)
{
    if (mpEffect == nullptr)
        return nullptr;
    const gfx::EffectPassDesc* desc =
        mpEffect->GetPassDesc(mpEffect->GetPass(mpEffect->GetTechniqueByName(technique.c_str()), pass));
    // The pass description itself serves as the opaque result, and a pass without vertex source
    // counts as having none.
    return desc && !desc->mVertexGlsl.empty() ? desc : nullptr;
}
