// Effects of this layer: lookups, techniques and passes, and the values set on parameters.

#include "gfx/Effect.h"

#include "gfx/Device.h"
#include "gfx/Texture.h"

#include <cmath>
#include <cstring>

namespace gfx {

// The argument is moved from, so the body reads mContainer. The per-parameter and per-technique
// vectors get their final size here, which is why a checked handle minus 1 can index them
// directly. The device is held by reference and has to outlive the effect.
Effect::Effect(Device& device, EffectContainer container, uint32_t id)
    : mDevice(device), mContainer(std::move(container)), mId(id)
{
    mValues.resize(mContainer.mParameters.size());
    // Sized by type and zeroed; a texture parameter gets an empty vector. SetFloats later uses
    // this size as its upper limit.
    for (size_t i = 0; i < mValues.size(); ++i)
        mValues[i].mFloats.assign(EffectParameterFloats(mContainer.mParameters[i]), 0.0f);
    mValidated.assign(mContainer.mTechniques.size(), Validation::kUnknown);
    uint32_t passes = 0;
    // Stores how many passes come before each technique: 2, 0 and 3 passes give 0, 2 and 2.
    for (const EffectTechniqueDesc& technique : mContainer.mTechniques) {
        mFirstPass.push_back(passes);
        passes += uint32_t(technique.mPasses.size());
    }
}

Effect::~Effect()
{
    // Gives back the references SetTexture took.
    for (Value& value : mValues)
        if (value.mpTexture)
            value.mpTexture->Release();
}

Effect::Handle Effect::GetParameterByName(const char* name) const
{
    // A null name skips the loop and gives 0, as an unknown name does.
    for (size_t i = 0; name && i < mContainer.mParameters.size(); ++i)
        if (mContainer.mParameters[i].mName == name)
            return Handle(i + 1);
    return 0;
}

Effect::Handle Effect::GetTechniqueByName(const char* name) const
{
    for (size_t i = 0; name && i < mContainer.mTechniques.size(); ++i)
        if (mContainer.mTechniques[i].mName == name)
            return Handle(i + 1);
    return 0;
}

Effect::Handle Effect::GetPass(Handle technique, uint32_t pass) const
{
    const EffectTechniqueDesc* desc = GetTechniqueDesc(technique);
    if (desc == nullptr || pass >= desc->mPasses.size())
        return 0;
    // With 2, 0 and 3 passes, pass 1 of the third technique is 2 + 1 + 1 = 4.
    return mFirstPass[technique - 1] + pass + 1;
}

Effect::Handle Effect::GetPassByName(Handle technique, const char* name) const
{
    const EffectTechniqueDesc* desc = GetTechniqueDesc(technique);
    for (size_t i = 0; desc && name && i < desc->mPasses.size(); ++i)
        if (desc->mPasses[i].mName == name)
            return GetPass(technique, uint32_t(i));
    return 0;
}

const EffectParameterDesc* Effect::GetParameterDesc(Handle parameter) const
{
    return parameter >= 1 && parameter <= mContainer.mParameters.size() ? &mContainer.mParameters[parameter - 1]
                                                                          : nullptr;
}

const EffectTechniqueDesc* Effect::GetTechniqueDesc(Handle technique) const
{
    return technique >= 1 && technique <= mContainer.mTechniques.size() ? &mContainer.mTechniques[technique - 1]
                                                                         : nullptr;
}

const EffectPassDesc* Effect::GetPassDesc(Handle pass) const
{
    if (pass == 0)
        return nullptr;
    // Searched from the back because an empty technique shares its start with the one after it.
    // With starts 0, 2, 2, handle 3 meets the third technique first and gives its pass 0; a
    // forward search would have to step over the empty one. The index check turns away handles
    // past the last pass.
    for (size_t t = mContainer.mTechniques.size(); t-- > 0;)
        if (pass - 1 >= mFirstPass[t]) {
            const size_t index = pass - 1 - mFirstPass[t];
            return index < mContainer.mTechniques[t].mPasses.size() ? &mContainer.mTechniques[t].mPasses[index]
                                                                    : nullptr;
        }
    return nullptr;
}

uint32_t Effect::GetSamplerIndex(Handle pass, const char* samplerName) const
{
    const EffectPassDesc* desc = GetPassDesc(pass);
    for (size_t i = 0; desc && samplerName && i < desc->mSamplers.size(); ++i)
        if (desc->mSamplers[i].mName == samplerName)
            return desc->mSamplers[i].mRegister;
    return ~0u;
}

Result Effect::SetTechnique(Handle technique)
{
    // Refused between Begin and End, so the active pass always belongs to mTechnique.
    if (GetTechniqueDesc(technique) == nullptr || mbBegun)
        return Result::kInvalidCall;
    mTechnique = technique;
    return Result::kOk;
}

Result Effect::Begin(uint32_t* passes)
{
    // mTechnique is 0 until SetTechnique succeeds, so Begin is refused before that.
    const EffectTechniqueDesc* desc = GetTechniqueDesc(mTechnique);
    if (desc == nullptr || mbBegun)
        return Result::kInvalidCall;
    mbBegun = true;
    mActivePass = -1;
    if (passes)
        *passes = uint32_t(desc->mPasses.size());
    return Result::kOk;
}

Result Effect::BeginPass(uint32_t pass)
{
    // Passes do not nest: the previous one has to be closed by EndPass first. GetPass returns 0
    // for an index past the technique's last pass.
    if (!mbBegun || mActivePass >= 0 || GetPass(mTechnique, pass) == 0)
        return Result::kInvalidCall;
    // A pass whose programs do not build is refused, so that nothing is drawn with half a state.
    if (ValidateTechnique(mTechnique) != Result::kOk)
        return Result::kInvalidCall;
    mActivePass = int32_t(pass);
    // Points into mContainer, which does not change after construction, so the pointer holds until
    // EndPass or End clears it.
    mpActivePass = &mContainer.mTechniques[mTechnique - 1].mPasses[pass];
    const EffectPassDesc& desc = *mpActivePass;
    for (const EffectRenderStateSetting& setting : desc.mRenderStates)
        mDevice.SetRenderState(RenderState(setting.mState), setting.mValue);
    for (const EffectSamplerStateSetting& setting : desc.mSamplerStates)
        mDevice.SetSamplerState(setting.mSampler, SamplerState(setting.mState), setting.mValue);
    // Done whatever mbDirty says, so values set before BeginPass need no CommitChanges.
    mDevice.ApplyEffectPass(*this, desc);
    mbDirty = false;
    ++mValuesCommitted;
    return Result::kOk;
}

Result Effect::CommitChanges()
{
    if (mpActivePass == nullptr)
        return Result::kInvalidCall;
    // Without a change since the last hand-over this costs nothing and still succeeds.
    if (mbDirty) {
        mDevice.ApplyEffectPass(*this, *mpActivePass);
        mbDirty = false;
        ++mValuesCommitted;
    }
    return Result::kOk;
}

Result Effect::EndPass()
{
    if (mActivePass < 0)
        return Result::kInvalidCall;
    mActivePass = -1;
    mpActivePass = nullptr;
    mDevice.LeaveEffectPass(*this);
    return Result::kOk;
}

Result Effect::End()
{
    // Also closes a pass left open, so a missing EndPass does not block the next Begin.
    if (!mbBegun)
        return Result::kInvalidCall;
    mbBegun = false;
    mActivePass = -1;
    mpActivePass = nullptr;
    mDevice.LeaveEffectPass(*this);
    return Result::kOk;
}

Result Effect::ValidateTechnique(Handle technique)
{
    const EffectTechniqueDesc* desc = GetTechniqueDesc(technique);
    if (desc == nullptr)
        return Result::kInvalidCall;
    // A reference into the cache, so the verdict written below is kept. A failure is remembered
    // too, and later calls return it without compiling again.
    Validation& known = mValidated[technique - 1];
    if (known == Validation::kUnknown) {
        // Assumed valid until a pass fails, so a technique without passes counts as valid.
        known = Validation::kValid;
        for (const EffectPassDesc& pass : desc->mPasses)
            if (mDevice.CompileEffectPass(pass) != Result::kOk) {
                known = Validation::kInvalid;
                break;
            }
    }
    return known == Validation::kValid ? Result::kOk : Result::kInvalidCall;
}

// The common path of the float setters. The type has to match exactly: SetVector on a kMatrix
// parameter is refused and changes nothing.
Result Effect::SetFloats(Handle parameter, EffectParameterType type, const float* values, uint32_t count)
{
    const EffectParameterDesc* desc = GetParameterDesc(parameter);
    if (desc == nullptr || values == nullptr || desc->mType != type)
        return Result::kInvalidCall;
    Value& value = mValues[parameter - 1];
    std::vector<float>& floats = value.mFloats;
    // Fewer floats than the parameter holds are allowed; the rest keep their old values. Setting 2
    // matrices of a 4-matrix array writes the first 32 floats.
    if (count > floats.size())
        return Result::kInvalidCall;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        // NaN and infinity are stored as 0, so GetValue can differ from what was passed in.
        const float f = std::isfinite(values[i]) ? values[i] : 0.0f;
        // Compared as bits: a value set again unchanged is not sent again.
        if (std::memcmp(&floats[i], &f, sizeof f) != 0) {
            floats[i] = f;
            changed = true;
        }
    }
    // One new stamp per call that changed something, however many floats differ. It is drawn from
    // the effect-wide counter, so mLastStamp equals the newest stamp of any parameter.
    if (changed) {
        value.mStamp = ++mLastStamp;
        mbDirty = true;
    }
    return Result::kOk;
}

Result Effect::SetFloat(Handle parameter, float value)
{
    return SetFloats(parameter, EffectParameterType::kFloat, &value, 1);
}

Result Effect::SetVector(Handle parameter, const float* values)
{
    return SetFloats(parameter, EffectParameterType::kVector, values, 4);
}

Result Effect::SetMatrix(Handle parameter, const float* values)
{
    return SetFloats(parameter, EffectParameterType::kMatrix, values, 16);
}

Result Effect::SetMatrixArray(Handle parameter, const float* values, uint32_t count)
{
    // Checked before multiplying: a count of 268435456 times 16 wraps to 0 in 32 bits and would
    // pass as an empty set.
    if (count > kMaxEffectMatrixArray)
        return Result::kInvalidCall;
    return SetFloats(parameter, EffectParameterType::kMatrixArray, values, count * 16);
}

Result Effect::SetTexture(Handle parameter, Texture* texture)
{
    const EffectParameterDesc* desc = GetParameterDesc(parameter);
    if (desc == nullptr || desc->mType != EffectParameterType::kTexture)
        return Result::kInvalidCall;
    Value& value = mValues[parameter - 1];
    // The new reference is taken before the old one is dropped; otherwise setting the same texture
    // again could destroy it in between.
    if (texture)
        texture->AddRef();
    if (value.mpTexture)
        value.mpTexture->Release();
    value.mpTexture = texture;
    // Marked even when the texture is the same one. The stamps stay as they are, since they follow
    // floats alone.
    mbDirty = true;
    return Result::kOk;
}

const std::vector<float>* Effect::GetValue(Handle parameter) const
{
    const EffectParameterDesc* desc = GetParameterDesc(parameter);
    return desc && desc->mType != EffectParameterType::kTexture ? &mValues[parameter - 1].mFloats : nullptr;
}

Texture* Effect::GetTextureValue(Handle parameter) const
{
    // The pointer is lent without a new reference, so a caller who keeps it has to call AddRef.
    // For a parameter of another type it is null, as SetTexture never stores one there.
    return GetParameterDesc(parameter) ? mValues[parameter - 1].mpTexture : nullptr;
}

} // namespace gfx
