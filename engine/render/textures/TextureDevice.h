#pragma once
// Where the texture code finds the device, and how it reports a device call that failed.

#include "gfx/Device.h"

namespace TextureDevice {

// The render device's device, or null with a line on "Render" naming the operation.
gfx::Device* Get(const char* operation);
// True for kOk; otherwise a line on "Render" naming the operation and the result.
bool Check(const char* operation, gfx::Result result);
// A texture as near the request as the device allows (gfx::CreateTextureFitted), or null with a
// line naming the operation.
gfx::Texture* MakeTexture(const char* operation, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          gfx::Format format, gfx::Pool pool);

} // namespace TextureDevice
