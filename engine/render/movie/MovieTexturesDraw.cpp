// A movie's frame bound for drawing on a mesh texture, and let go after it.
#include "render/movie/MovieTextures.h"

#include "render/device/RenderDevice.h"

#include "gfx/Device.h"

// When it returns early the device is left as it was, so the caller's own textures and states
// still hold for the draw.
void MovieTextures::BindForDraw(const MovieFrameBuffers& buffers)
{
    if (!buffers.mbOpen || !EnsureShaders())
        return;
    const movie::FrameBuffers& info = buffers.mInfo;
    // An index outside the sets, such as -1, falls back to set 0, which keeps the array reads
    // below in range.
    const int set = info.currentSet >= 0 && info.currentSet < movie::kFrameBufferSets ? info.currentSet : 0;
    // Clamping keeps linear filtering at a plane's border from blending in texels of the opposite
    // edge.
    for (uint32_t sampler = 0; sampler < 4; ++sampler) {
        RenderDevice::SetSamplerState(sampler, gfx::SamplerState::kMagFilter, gfx::Filter::kLinear);
        RenderDevice::SetSamplerState(sampler, gfx::SamplerState::kMinFilter, gfx::Filter::kLinear);
        RenderDevice::SetSamplerState(sampler, gfx::SamplerState::kAddressU, gfx::Address::kClamp);
        RenderDevice::SetSamplerState(sampler, gfx::SamplerState::kAddressV, gfx::Address::kClamp);
        RenderDevice::SetSamplerState(sampler, gfx::SamplerState::kAddressW, gfx::Address::kClamp);
    }
    gfx::Device* device = RenderDevice::GetDevice();
    for (int plane = 0; plane < 3; ++plane)
        device->SetTexture(uint32_t(plane), buffers.mpPlaneTextures[set][plane]);
    // Pixel constant 0, (1, 1, 1, 1), is held by the frame programs themselves.
    gfx::Texture* alpha = buffers.mpPlaneTextures[set][int(movie::Plane::kA)];
    // Blending needs both the alpha plane and its program; if either is absent the frame is drawn
    // opaque, with blending switched off explicitly in case an earlier draw left it on.
    if (alpha != nullptr && GetMovieShader(true) != nullptr) {
        device->SetTexture(3, alpha);
        device->SetPixelShader(GetMovieShader(true));
        RenderDevice::SetRenderState(gfx::RenderState::kAlphaBlendEnable, 1);
        RenderDevice::SetRenderState(gfx::RenderState::kSrcBlend, gfx::Blend::kSrcAlpha);
        RenderDevice::SetRenderState(gfx::RenderState::kDestBlend, gfx::Blend::kInvSrcAlpha);
    } else {
        device->SetPixelShader(GetMovieShader(false));
        RenderDevice::SetRenderState(gfx::RenderState::kAlphaBlendEnable, 0);
    }
}

// Clears the program and samplers 0 to 3. The filter, address and blend states set by BindForDraw
// are not put back, so a later draw must set those it relies on.
void MovieTextures::UnbindAfterDraw()
{
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr)
        return;
    device->SetPixelShader(nullptr);
    for (uint32_t sampler = 0; sampler < 4; ++sampler)
        device->SetTexture(sampler, nullptr);
}
