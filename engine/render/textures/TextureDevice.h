#pragma once
// Where the texture code finds the device, and how it reports a device call that failed.

#include "meta/BesideFrame.h"

#include "gfx/Device.h"

namespace TextureDevice {

// While one lives on a thread, the textures that thread makes through here are of no device
// (gfx::LooseTexture): the thread that converts pictures beside the frame works on them without
// touching the device, which belongs to the main thread (Get refuses it). The thread is beside
// the frame for the rest of the engine too (BesideFrame::Scope).
class LooseScope {
public:
    LooseScope();
    ~LooseScope();
    LooseScope(const LooseScope&) = delete;
    LooseScope& operator=(const LooseScope&) = delete;

private:
    BesideFrame::Scope mBeside;
};
bool IsLoose();

// The render device's device, or null with a line on "Render" naming the operation; null, and
// refused without a line, under a LooseScope.
gfx::Device* Get(const char* operation);
// True for kOk; otherwise a line on "Render" naming the operation and the result.
bool Check(const char* operation, gfx::Result result);
// gfx::CreateTextureFitted on the device, or a loose texture under a LooseScope; kNotAvailable
// without a device, and no line.
gfx::Result CreateFitted(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, gfx::Format format,
                         gfx::Pool pool, gfx::Texture** texture);
// A texture as near the request as the device allows (gfx::CreateTextureFitted), or null with a
// line naming the operation.
gfx::Texture* MakeTexture(const char* operation, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          gfx::Format format, gfx::Pool pool);

} // namespace TextureDevice
