#pragma once
// The graphics device the renderer draws through: one per process, presenting into one window.
// Calls take effect in the order made and are never filtered by what the device already holds.
// A refused call (Result::kInvalidCall) changes nothing. After creation and after every Reset the
// states, transforms and viewport are back at their defaults (DeviceState::ResetToDefaults).
//
// Conventions a pixel or vertex program of this layer relies on: the viewport's origin is the
// back buffer's top-left corner; a triangle's winding is judged as it appears on the screen; clip
// space is y up with depth from 0 (near) to 1 (far).

#include "gfx/DeviceState.h"
#include "gfx/Result.h"
#include "gfx/States.h"
#include "gfx/Types.h"

#include <string>

namespace gfx {

class Device {
public:
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // kOk while the device works; kDeviceLost while it cannot be used or reset; kDeviceNotReset
    // once Reset may be called.
    virtual Result TestCooperativeLevel() = 0;
    // New presentation parameters (size, window mode, multisampling, interval). Refused while the
    // device is lost; on success every state is back at its default.
    virtual Result Reset(const PresentParameters& parameters) = 0;
    // Shows the back buffer. kDeviceLost when the device was lost; the frame is then dropped.
    virtual Result Present() = 0;

    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Fills the viewport's rectangle of the buffers named by ClearFlag bits, whatever the write
    // masks say. colour is 0xAARRGGBB.
    virtual Result Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
    // Must lie inside the back buffer with 0 <= MinZ <= MaxZ <= 1.
    virtual Result SetViewport(const Viewport& viewport) = 0;

    virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
    virtual Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) = 0;
    virtual Result SetTransform(TransformType type, const Matrix& matrix) = 0;
    virtual Result SetSoftwareVertexProcessing(bool software) = 0;
    virtual Result EvictManagedResources() = 0;

    // RGBA8, top row first.
    virtual Result ReadPicture(Picture which, Image& image) = 0;

    Result GetRenderState(RenderState state, uint32_t& value) const { return mState.GetRenderState(state, value); }
    Result GetSamplerState(uint32_t sampler, SamplerState state, uint32_t& value) const
    {
        return mState.GetSamplerState(sampler, state, value);
    }
    Result GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t& value) const
    {
        return mState.GetTextureStageState(stage, state, value);
    }
    Result GetTransform(TransformType type, Matrix& matrix) const { return mState.GetTransform(type, matrix); }
    const Viewport& GetViewport() const { return mState.GetViewport(); }
    bool IsInScene() const { return mState.IsInScene(); }
    bool GetSoftwareVertexProcessing() const { return mbSoftwareVertexProcessing; }
    // The parameters in force, with sizes and formats filled in as the device chose them.
    const PresentParameters& GetPresentParameters() const { return mParameters; }
    // Everything the pixel and vertex programs read of the fixed state.
    const DeviceState& GetState() const { return mState; }
    // Why the last refused Reset or ReadPicture failed, for the console.
    const std::string& GetLastError() const { return mLastError; }

protected:
    Device() = default;

    DeviceState mState;
    PresentParameters mParameters;
    bool mbSoftwareVertexProcessing = false;
    std::string mLastError;
};

} // namespace gfx
