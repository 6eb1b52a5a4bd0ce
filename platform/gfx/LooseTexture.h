#pragma once
// A texture of no device: its levels live in memory only and it is never bound. A thread that
// makes pictures beside the frame fills one and hands it to the main thread, which then owns it
// (one thread at a time; the count is not atomic).

#include "gfx/Texture.h"

namespace gfx {

class LooseTexture : public Texture {
public:
    // As Device::CreateTexture for a texture kept in memory (any pool but the default); the
    // caller holds the one reference.
    static Result Create(uint32_t width, uint32_t height, uint32_t levels, Format format, Pool pool,
                         Texture** texture);

private:
    LooseTexture(uint32_t width, uint32_t height, uint32_t levelCount, Format format, Pool pool)
        : Texture(width, height, levelCount, 0, format, pool, true, 0)
    {
    }
};

} // namespace gfx
