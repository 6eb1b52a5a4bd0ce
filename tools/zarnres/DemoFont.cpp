// The demo's bitmap font: the printable ASCII characters of DejaVu Sans at 16 pixels.

#include "BitmapFont.h"
#include "ResourceWriter.h"

#include <cstdio>
#include <string>

namespace {

bool WriteDemoFont(ResourceWriterContext& context)
{
    Font font;
    std::string error;
    std::vector<int32_t> missing;
    if (!BuildBitmapFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16, "demo.font", {}, font, missing, error)) {
        std::fprintf(stderr, "zarnres: the demo's font: %s\n", error.c_str());
        return false;
    }
    return context.Write("demo.font", font);
}

ResourceWriter sDemoFont("demo-font", "the demo's bitmap font", &WriteDemoFont);

} // namespace
