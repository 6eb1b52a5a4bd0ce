#pragma once
// Paints level 0 of a new A8R8G8B8 texture; paint fills blue, green, red and alpha of texel (x, y).

#include "render/textures/ZarnTexture.h"

#include <cstdint>

template <class Paint>
bool PaintTexture(ZarnTexture& texture, uint32_t side, bool mipMaps, const char* name, Paint paint)
{
    if (!texture.Create(side, side, true, mipMaps))
        return false;
    texture.mName = name;
    uint32_t pitch = 0;
    uint8_t* texels = texture.Lock(0, pitch);
    if (texels == nullptr)
        return false;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            paint(x, y, texels + y * pitch + x * 4);
    texture.Unlock(0);
    return !mipMaps || texture.GenerateMipMaps();
}
