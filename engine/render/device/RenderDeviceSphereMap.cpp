// The generator of the sphere-shaded static textures (the diffuse environment maps).

#include "render/device/RenderDevice.h"

#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"

#include <algorithm>
#include <cmath>

namespace RenderDevice {

// Builds a square texture holding a disc, brightest in the middle and falling to an even dark
// level at its rim and in the corners. The arguments are checked first, then the texture is
// created, locked, filled row by row and unlocked. The caller gets the pointer, or null after a
// console line when the arguments or the texture fail.
ZarnTexture* CreateSphereMapTexture(int size, unsigned contrast)
{
    if (size < 1 || contrast > 127) {
        ConsoleLine(0, "Render") << "CreateSphereMapTexture: size " << size << " and contrast " << contrast
                                 << " make no sphere map";
        return nullptr;
    }
    ZarnTexture* texture = new ZarnTexture();
    uint32_t pitch = 0;
    uint8_t* texels = nullptr;
    // The loop below writes four bytes per texel, so a texture that came out in another format is
    // refused before it is locked.
    if (!texture->CreateWithFormat(uint32_t(size), uint32_t(size), gfx::Format::kX8R8G8B8) ||
        texture->mD3DFormat != int32_t(gfx::Format::kX8R8G8B8) || (texels = texture->Lock(0, pitch)) == nullptr) {
        ConsoleLine(0, "Render") << "CreateSphereMapTexture: no " << size << "x" << size << " texture to fill";
        delete texture;
        return nullptr;
    }
    // With contrast at most 127 both ends fit a byte: 100 gives 27 and 227, and 127 gives 0 and
    // 254.
    const int low = 127 - int(contrast), high = 127 + int(contrast);
    // A one-texel map has no span to spread the disc over; its texel is taken as a corner.
    const float span = size > 1 ? float(size - 1) : 1.0f;
    for (int j = 0; j < size; ++j) {
        const float y = float(j) / span * 2.0f - 1.0f;
        // Rows are stepped by the pitch that the lock returned, which may be wider than size * 4.
        uint8_t* row = texels + size_t(j) * pitch;
        for (int i = 0; i < size; ++i) {
            const float x = float(i) / span * 2.0f - 1.0f;
            const float d = x * x + y * y;
            int value = low;
            if (d < 1.0f) {
                const float root = std::sqrt(1.0f - d);
                // Squaring the root gives 1 - d again, so brightness falls with the squared
                // distance. At the centre of a 5x5 map d is 0, and contrast 100 gives 227; a
                // corner has d = 2 and stays at 27.
                const float shade = std::clamp(root * root * 255.0f, 0.0f, 255.0f);
                value = int(shade / 255.0f * float(high - low) + float(low));
            }
            uint8_t* t = row + size_t(i) * 4;
            t[0] = t[1] = t[2] = uint8_t(value);
            t[3] = 0;
        }
    }
    texture->Unlock(0);
    return texture;
}

} // namespace RenderDevice
