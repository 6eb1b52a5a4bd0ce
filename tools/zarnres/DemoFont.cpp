// The demo's bitmap font, made from a font file through FreeType: the printable ASCII characters
// at 16 pixels, each in a cell of its advance by the line height with the glyph on the baseline,
// and a question mark as glyph 0 for every code without a glyph of its own.

#include "ResourceWriter.h"

#include "render/text/FontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixelSize = 16;
constexpr uint32_t kPageSide = 256;

// One character's cell: the rendered glyph placed at its bearing under the ascender.
bool RenderCell(FT_Face face, int code, int cellCode, int ascender, int cellHeight, FontGlyphImage& cell)
{
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    cell.mCode = cellCode;
    cell.mWidth = uint32_t(std::max<FT_Pos>(slot->advance.x >> 6, 1));
    cell.mHeight = uint32_t(cellHeight);
    cell.mCoverage.assign(size_t(cell.mWidth) * cell.mHeight, 0);
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = ascender - slot->bitmap_top + int(row);
        if (y < 0 || y >= cellHeight)
            continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = slot->bitmap_left + int(column);
            if (x < 0 || x >= int(cell.mWidth))
                continue;
            cell.mCoverage[size_t(y) * cell.mWidth + size_t(x)] = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
        }
    }
    return true;
}

bool WriteDemoFont(ResourceWriterContext& context)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "zarnres: FreeType does not start\n");
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, kFontFile, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kPixelSize) == 0;
    if (!ok)
        std::fprintf(stderr, "zarnres: cannot read the font file %s\n", kFontFile);
    std::vector<FontGlyphImage> cells;
    int ascender = 0, cellHeight = 0;
    if (ok) {
        ascender = int(face->size->metrics.ascender >> 6);
        cellHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        FontGlyphImage cell;
        ok = RenderCell(face, '?', 0, ascender, cellHeight, cell);
        cells.push_back(cell);
        for (int code = 32; ok && code < 127; ++code) {
            ok = RenderCell(face, code, code, ascender, cellHeight, cell);
            cells.push_back(cell);
        }
        if (!ok)
            std::fprintf(stderr, "zarnres: FreeType cannot render the demo's characters\n");
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok)
        return false;

    Font font;
    std::string error;
    if (!BuildFont(font, "demo.font", kPageSide, float(cellHeight), 128, cells, true, error)) {
        std::fprintf(stderr, "zarnres: the demo's font: %s\n", error.c_str());
        return false;
    }
    return context.Write("demo.font", font);
}

ResourceWriter sDemoFont("demo-font", "the demo's bitmap font", &WriteDemoFont);

} // namespace
