/*
 * Makes textures on the render device or, while the calling thread is inside a LooseScope, as
 * loose textures that need none. MakeTexture ties the steps together: Get checks for a device
 * unless loose, CreateFitted picks the kind, and Check reports a refusal.
 */
#include "render/textures/TextureDevice.h"

#include "render/device/RenderDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/LooseTexture.h"
#include "gfx/TextureCopy.h"

#include <algorithm>

namespace TextureDevice {

namespace {
// A count, not a flag: ConvertPictureLoose inside the queue thread's scope takes it from 1 to 2
// and back to 1, still loose.
thread_local int tLooseDepth = 0;
}

LooseScope::LooseScope() { ++tLooseDepth; }
LooseScope::~LooseScope() { --tLooseDepth; }
bool IsLoose() { return tLooseDepth > 0; }

gfx::Result CreateFitted(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, gfx::Format format,
                         gfx::Pool pool, gfx::Texture** texture)
{
    if (!IsLoose()) {
        gfx::Device* device = RenderDevice::GetDevice();
        return device ? gfx::CreateTextureFitted(*device, width, height, levels, usage, format, pool, texture)
                      : gfx::Result::kNotAvailable;
    }
    // As CreateTextureFitted, with every format taken (as the OpenGL device takes them).
    width = std::clamp<uint32_t>(width, 1, image::kMaxDimension);
    height = std::clamp<uint32_t>(height, 1, image::kMaxDimension);
    // Follows the size clamps because the limit comes from the clamped size; 0 passes through
    // unchanged.
    levels = std::min(levels, image::FullLevelCount(width, height));
    // Loose textures support no usage, so any non-zero value is an invalid call.
    return usage != 0 ? gfx::Result::kInvalidCall : gfx::LooseTexture::Create(width, height, levels, format, pool, texture);
}

gfx::Device* Get(const char* operation)
{
    // Asked first, so that a refused thread never reaches RenderDevice.
    if (BesideFrame::Refuse("the render device"))
        return nullptr;
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr)
        ConsoleLine(0, "Render") << operation << ": there is no device to make textures on";
    return device;
}

bool Check(const char* operation, gfx::Result result)
{
    if (result != gfx::Result::kOk)
        ConsoleLine(0, "Render") << operation << ": the device refused (" << gfx::ResultName(result) << ")";
    return result == gfx::Result::kOk;
}

gfx::Texture* MakeTexture(const char* operation, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          gfx::Format format, gfx::Pool pool)
{
    gfx::Texture* texture = nullptr;
    // When Get returns null, creation is skipped and the caller receives null.
    if (IsLoose() || Get(operation) != nullptr)
        Check(operation, CreateFitted(width, height, levels, usage, format, pool, &texture));
    return texture;
}

} // namespace TextureDevice
