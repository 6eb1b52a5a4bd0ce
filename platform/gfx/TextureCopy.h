#pragma once
// The texture work the renderer asks of the device's utility side: making a texture as near to a
// request as the device allows, and filling levels from pictures and from other levels with a
// format conversion and a filter. Everything works on the levels in memory (Texture.h); the
// changed levels go to the hardware at the next binding.

#include "gfx/Device.h"
#include "image/Resample.h"

namespace gfx {

// How a level is scaled when sizes differ (image/Resample.h); sampler filters are Filter.
using TextureFilter = image::Filter;

// A rectangle of a picture: left and top inside, right and bottom past the last column and row.
struct PictureRect {
    uint32_t mLeft = 0;
    uint32_t mTop = 0;
    uint32_t mRight = 0;
    uint32_t mBottom = 0;
};

// As Device::CreateTexture, but a format the device does not take becomes A8R8G8B8 (or
// X8R8G8B8 when the format has no alpha), a size is held to the layer's largest, and levels
// beyond the full chain are cut to it.
Result CreateTextureFitted(Device& device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, Texture** texture);

// Fills a level of target from a level of a picture (all of it, or rect of it), converting the
// format and scaling to the level's size with the filter (kNone copies the overlap unscaled and
// leaves the rest transparent black). kInvalidCall for a missing level, a rectangle outside the
// picture, or a target without memory or with the level locked.
Result LoadLevelFromView(Texture& target, uint32_t targetLevel, const image::ImageView& source, uint32_t sourceLevel,
                         const PictureRect* rect, TextureFilter filter);
Result LoadLevelFromLevel(Texture& target, uint32_t targetLevel, const Texture& source, uint32_t sourceLevel,
                          TextureFilter filter);

// Makes every level below firstLevel from the one above it with the filter.
Result FilterLevels(Texture& texture, uint32_t firstLevel, TextureFilter filter);

// Rows [firstRow, firstRow + rowCount) of level (below the first) made from the level above with
// the box filter, byte for byte as FilterLevels makes them, so that a big texture's levels can be
// made a band at a time; firstRow a multiple of kFilterBandRows. The level is not marked changed.
constexpr uint32_t kFilterBandRows = 64;
Result FilterLevelRows(Texture& texture, uint32_t level, uint32_t firstRow, uint32_t rowCount);

} // namespace gfx
