// The demo's whole-window pictures: a splash screen shown on the third frame and the picture its
// boot script draws over the window before it takes a screenshot.

#include "ResourceWriter.h"

#include "render/textures/ZarnTexture.h"

namespace {

// An unmipped A8R8G8B8 texture; paint fills blue, green, red and alpha of texel (x, y).
template <class Paint>
bool PaintPicture(ZarnTexture& texture, uint32_t side, const char* name, Paint paint)
{
    if (!texture.Create(side, side, true, false))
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
    return splashMade && pictureMade && context.Write("kzg_splash1.d3dtx", splash) &&
           context.Write("demo_picture.d3dtx", picture);
}

ResourceWriter sDemoScreens("demo-screens", "the demo's splash screen and full-window picture", &WriteDemoScreens);

} // namespace
