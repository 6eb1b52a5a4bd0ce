// A bitmap font from a font file that FreeType reads (TrueType, OpenType...) at a pixel size.
//
//   zarnres <folder> font hello.font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 24

#include "BitmapFont.h"
#include "ResourceWriter.h"
#include "WriterArguments.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

bool WriteFont(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    float size = 0.0f;
    if (!CheckResourceName("font", args[0], "font") ||
        !ReadNumber("font", "pixel size", args[2], float(kMinFontPixelSize), float(kMaxFontPixelSize), size))
        return false;
    if (size != std::floor(size)) {
        std::fprintf(stderr, "zarnres font: the pixel size \"%s\" is not a whole number\n", args[2].c_str());
        return false;
    }
    Font font;
    std::string error;
    if (!BuildBitmapFont(args[1].c_str(), int(size), args[0].c_str(), font, error)) {
        std::fprintf(stderr, "zarnres font: %s\n", error.c_str());
        return false;
    }
    return context.Write(args[0].c_str(), font);
}

ResourceWriter sFont("font", "<name.font> <font-file> <pixel-size>",
                     "a bitmap font of the printable ASCII characters from a font file (TrueType, OpenType)",
                     &WriteFont);

} // namespace
