// The demo game's textures: a mip-mapped checker board, a sign with soft alpha and the plain paint
// of the toon box, on which its shading bands show.

#include "PaintTexture.h"
#include "ResourceWriter.h"

#include "render/textures/ZarnTexture.h"

namespace {

bool WriteDemoTextures(ResourceWriterContext& context)
{
    ZarnTexture checker;
    const bool checkerMade = PaintTexture(checker, 64, true, "demo_checker.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
        const bool light = ((x / 8) + (y / 8)) % 2 == 0;
        t[0] = light ? 230 : 40, t[1] = light ? 200 : 60, t[2] = light ? 120 : 90, t[3] = 255;
    });
    if (!checkerMade || !checker.Compress())
        return false;

    ZarnTexture sign;
    const bool signMade = PaintTexture(sign, 32, false, "demo_sign.d3dtx", [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = 40, t[1] = uint8_t(120 + y * 4), t[2] = 220, t[3] = uint8_t(x * 8);
    });
    if (!signMade)
        return false;
    sign.mbIsMipMapped = false;
    sign.ComputeAlphaMode();

    ZarnTexture paint;
    if (!PaintTexture(paint, 8, false, "demo_toon_paint.d3dtx", [](uint32_t, uint32_t, uint8_t* t) {
            t[0] = 70, t[1] = 170, t[2] = 240, t[3] = 255;
        }))
        return false;

    return context.Write("demo_checker.d3dtx", checker) && context.Write("demo_sign.d3dtx", sign) &&
           context.Write("demo_toon_paint.d3dtx", paint);
}

ResourceWriter sDemoTextures("demo-textures", "the demo's textures", &WriteDemoTextures);

} // namespace
