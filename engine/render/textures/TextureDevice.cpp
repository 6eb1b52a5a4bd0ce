#include "render/textures/TextureDevice.h"

#include "render/device/RenderDevice.h"

#include "foundation/ConsoleLine.h"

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

} // namespace TextureDevice
