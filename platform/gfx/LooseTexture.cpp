/*
 * Makes a memory-only texture once the device's own request check has passed; each refusal comes
 * back as kInvalidCall, whatever the check itself answered.
 */
#include "gfx/LooseTexture.h"

#include "gfx/Device.h"

namespace gfx {

Result LooseTexture::Create(uint32_t width, uint32_t height, uint32_t levels, Format format, Pool pool,
                            Texture** texture)
{
    if (texture == nullptr)
        return Result::kInvalidCall;
    *texture = nullptr;
    uint32_t levelCount = 0;
    const Result result = Device::CheckTextureRequest(width, height, levels, 0, format, pool, levelCount);
    // The default pool lives on the hardware only, so a texture without a device cannot use it.
    if (result != Result::kOk || pool == Pool::kDefault)
        return Result::kInvalidCall;
    *texture = new LooseTexture(width, height, levelCount, format, pool);
    return Result::kOk;
}

} // namespace gfx
