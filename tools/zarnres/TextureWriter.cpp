// A texture from a picture, for what is drawn on the screen rather than on a mesh: a cursor, a
// HUD icon, a picture a text object or a menu shows. It keeps the picture's size in pixels and
// its alpha, and has no smaller levels (a screen picture is drawn at its own size).
//
//   zarnres <folder> texture hand.d3dtx hand.png
//
// A game then shows it, for instance, as its cursor: CursorSetTexture("hand.d3dtx").

#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "render/textures/ZarnTexture.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool WriteTexture(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("texture", args[0], "d3dtx"))
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(args[1], ec)) {
        std::fprintf(stderr, "zarnres texture: there is no picture file %s\n", args[1].c_str());
        return false;
    }
    ZarnTexture texture;
    std::string why, note;
    if (!texture.ImportFromFile(args[1].c_str(), false, false, true, &why, &note) || !texture.mbHasTextureData) {
        if (why.empty())
            why = "TIFF pictures are not read";
        std::fprintf(stderr, "zarnres texture: %s cannot be used as a picture: %s (PNG, BMP, JPEG, TGA and DDS are read)\n",
                     args[1].c_str(), why.c_str());
        return false;
    }
    if (!note.empty())
        std::fprintf(stderr, "zarnres texture: %s\n", note.c_str());
    texture.mName = args[0].c_str();
    texture.ComputeAlphaMode();
    return context.Write(args[0].c_str(), texture);
}

ResourceWriter sTexture("texture", "<name.d3dtx> <picture.png>",
                        "a texture from a picture, at the picture's size with its alpha and no smaller levels (a "
                        "cursor, a HUD icon)",
                        &WriteTexture);

} // namespace
