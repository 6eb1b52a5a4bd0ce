#pragma once
// The engine's effect state manager: the device calls an effect may route through the renderer's
// state layer, so that its shadow copies stay true. One instance, made on first use by Get with
// the count 1 and released by Shutdown. The effects use it only for sampler address modes.

#include "gfx/States.h"

#include <atomic>
#include <cstdint>

namespace gfx {
class Texture;
}

class ZarnEffectStateManager {
public:
    // Result codes in the form the interface answers with.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kNotImplemented = int32_t(0x80004001u);
    static constexpr int32_t kNoInterface = int32_t(0x80004002u);

    // An interface identifier, as the four words of its textual form.
    struct InterfaceId {
        uint32_t mData1;
        uint16_t mData2, mData3;
        uint8_t mData4[8];
        bool operator==(const InterfaceId& other) const;
    };
    static const InterfaceId kUnknownInterface;
    static const InterfaceId kStateManagerInterface;

    static ZarnEffectStateManager* Get();
    // Lets go of the reference Get made, if the instance exists.
    static void Shutdown();

    int32_t QueryInterface(const InterfaceId& id, void** object);
    uint32_t AddRef();
    uint32_t Release();

    int32_t SetTransform() { return kNotImplemented; }
    // SetMaterial, LightEnable and SetNPatchMode stay with the rest of this interface, though nothing in the engine
    // calls them.
    int32_t SetMaterial() { return kNotImplemented; }
    int32_t SetLight() { return kNotImplemented; }
    int32_t LightEnable() { return kNotImplemented; }
    int32_t SetNPatchMode() { return kNotImplemented; }
    int32_t SetRenderState(gfx::RenderState state, uint32_t value);
    int32_t SetTexture(uint32_t stage, gfx::Texture* texture);
    int32_t SetTextureStageState(uint32_t stage, gfx::TextureStageState state, uint32_t value);
    int32_t SetSamplerState(uint32_t sampler, gfx::SamplerState state, uint32_t value);
    int32_t SetFVF(uint32_t fvf);

    uint32_t GetRefCount() const { return mRefCount.load(); }

private:
    ZarnEffectStateManager() = default;
    ~ZarnEffectStateManager();
    std::atomic<uint32_t> mRefCount{1};
};
