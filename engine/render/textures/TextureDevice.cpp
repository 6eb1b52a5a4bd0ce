#include "render/textures/TextureDevice.h"

#include "render/device/RenderDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/TextureCopy.h"

namespace TextureDevice {

gfx::Device* Get(const char* operation)
{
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
    gfx::Device* device = Get(operation);
    gfx::Texture* texture = nullptr;
    if (device)
        Check(operation, gfx::CreateTextureFitted(*device, width, height, levels, usage, format, pool, &texture));
    return texture;
}

} // namespace TextureDevice
