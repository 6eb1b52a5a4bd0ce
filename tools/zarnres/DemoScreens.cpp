// The demo's whole-window pictures: a splash screen shown on the third frame and the picture its
// boot script draws over the window before it takes a screenshot; and the selection dimming's
// texture, drawn over each selected agent's rectangle.

#include "PaintTexture.h"
#include "ResourceWriter.h"

#include "render/textures/ZarnTexture.h"

#include <algorithm>

namespace {

// An unmipped picture with its alpha mode worked out.
template <class Paint>
bool PaintPicture(ZarnTexture& texture, uint32_t side, const char* name, Paint paint)
{
    if (!PaintTexture(texture, side, false, name, paint))
        return false;
    texture.mbIsMipMapped = false;
    texture.ComputeAlphaMode();
    return true;
}

bool WriteDemoScreens(ResourceWriterContext& context)
{
    ZarnTexture splash;
    const bool splashMade = PaintPicture(splash, 32, "kzg_splash1.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = uint8_t(x * 8), t[1] = uint8_t(y * 8), t[2] = 160, t[3] = 255;
    });
    // Four flat quarters, so that a screenshot of it compares well after filtering.
    ZarnTexture picture;
    const bool pictureMade = PaintPicture(picture, 64, "demo_picture.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
        const bool right = x >= 32, bottom = y >= 32;
        t[0] = bottom ? 200 : 20, t[1] = right ? 180 : 40, t[2] = right != bottom ? 220 : 60, t[3] = 255;
    });
    // White, fading to black over the outer eighth on every side: the dimming keeps what it covers
    // bright and blends softly into the dimmed rest.
    ZarnTexture dim;
    const bool dimMade = PaintPicture(dim, 32, "DimSelection.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
        const uint32_t edge = std::min(std::min(x, 31 - x), std::min(y, 31 - y));
        const uint8_t level = uint8_t(std::min(255u, (edge * 2 + 1) * 255 / 8));
        t[0] = t[1] = t[2] = t[3] = level;
    });
    return splashMade && pictureMade && dimMade && context.Write("kzg_splash1.d3dtx", splash) &&
           context.Write("demo_picture.d3dtx", picture) && context.Write("DimSelection.d3dtx", dim);
}

ResourceWriter sDemoScreens("demo-screens", "the demo's splash screen, full-window picture and dimming texture", &WriteDemoScreens);

} // namespace
