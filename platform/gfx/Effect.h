#pragma once
// An effect of this layer, made by Device::CreateEffect from an effect container: parameters by
// name, techniques with their passes, and the values set on the parameters. Handles are 1-based
// indices; 0 names nothing. Setting a parameter only stores its value; BeginPass applies the
// pass's states and CommitChanges hands what changed inside a pass to the device. A technique's
// programs are compiled and linked by ValidateTechnique, once, on first use, so making an
// effect compiles nothing. Counted as the other device objects are.

#include "gfx/EffectContainer.h"
#include "gfx/RefCounted.h"
#include "gfx/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

class Device;
class Texture;

class Effect : public RefCounted {
public:
    using Handle = uint32_t;

    Effect(Device& device, EffectContainer container, uint32_t id);

    uint32_t GetId() const { return mId; }
    const EffectContainer& GetContainer() const { return mContainer; }

    Handle GetParameterByName(const char* name) const;
    Handle GetTechniqueByName(const char* name) const;
    Handle GetPass(Handle technique, uint32_t pass) const;
    Handle GetPassByName(Handle technique, const char* name) const;
    const EffectParameterDesc* GetParameterDesc(Handle parameter) const;
    const EffectTechniqueDesc* GetTechniqueDesc(Handle technique) const;
    // Pass handles count across all techniques.
    const EffectPassDesc* GetPassDesc(Handle pass) const;
    // The register of a sampler the pass names, or ~0u when it names none of that name.
    uint32_t GetSamplerIndex(Handle pass, const char* samplerName) const;

    Result SetTechnique(Handle technique);
    // Starts the current technique; the device's states are not saved (restored by End) as the
    // callers of this layer never ask for it. passes gets the pass count.
    Result Begin(uint32_t* passes);
    Result BeginPass(uint32_t pass);
    Result CommitChanges();
    Result EndPass();
    Result End();
    // Whether the technique's programs compile and link on this device; asked of the device once
    // per technique and remembered.
    Result ValidateTechnique(Handle technique);

    Result SetFloat(Handle parameter, float value);
    Result SetVector(Handle parameter, const float* values);
    Result SetMatrix(Handle parameter, const float* values);
    Result SetMatrixArray(Handle parameter, const float* values, uint32_t count);
    Result SetTexture(Handle parameter, Texture* texture);
    // The floats a parameter holds now, or null for a texture or a handle that names nothing.
    const std::vector<float>* GetValue(Handle parameter) const;
    // Changes each time the parameter's floats change (and only then), so that a device can send
    // a program only the values it has not had yet; 0 for a handle that names nothing.
    uint64_t GetValueStamp(Handle parameter) const
    {
        // Inline: asked for every value of an effect's program at each draw where one changed.
        return parameter >= 1 && parameter <= mValues.size() ? mValues[parameter - 1].mStamp : 0;
    }
    // The stamp the last change of any value took: while it stays, no value has changed.
    uint64_t GetLatestValueStamp() const { return mLastStamp; }
    Texture* GetTextureValue(Handle parameter) const;
    // How many times values were handed to the device (at BeginPass and CommitChanges with
    // something changed), for tests and benchmarks.
    uint64_t GetValuesCommitted() const { return mValuesCommitted; }

    bool IsBegun() const { return mbBegun; }
    int32_t GetActivePass() const { return mActivePass; }

private:
    ~Effect() override;
    Result SetFloats(Handle parameter, EffectParameterType type, const float* values, uint32_t count);

    struct Value {
        std::vector<float> mFloats;
        Texture* mpTexture = nullptr;
        uint64_t mStamp = 1;
    };
    enum class Validation : uint8_t { kUnknown, kValid, kInvalid };

    Device& mDevice;
    EffectContainer mContainer;
    uint32_t mId;
    std::vector<Value> mValues;
    std::vector<Validation> mValidated;
    std::vector<uint32_t> mFirstPass; // first pass handle - 1 of each technique
    Handle mTechnique = 0;
    bool mbBegun = false;
    bool mbDirty = false;
    int32_t mActivePass = -1;
    const EffectPassDesc* mpActivePass = nullptr;
    uint64_t mValuesCommitted = 0;
    uint64_t mLastStamp = 1;
};

} // namespace gfx
