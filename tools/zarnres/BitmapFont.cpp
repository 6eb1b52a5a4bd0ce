#include "BitmapFont.h"

#include "render/text/FontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

bool RenderCells(const char* fontFile, int pixelSize, const std::set<int32_t>& further,
                 std::vector<FontGlyphImage>& cells, int& cellHeight, std::vector<int32_t>& missing, std::string& error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return false;
    }
    // A file that cannot be opened is said so, not taken for a font FreeType cannot read.
    if (std::FILE* probe = std::fopen(fontFile, "rb")) {
        std::fclose(probe);
    } else {
        error = std::string(fontFile) + " cannot be opened: " + std::strerror(errno);
        FT_Done_FreeType(library);
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, fontFile, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0;
    if (!ok)
        error = std::string(fontFile) + " is not a font file FreeType reads at that size";
    if (ok) {
        const int ascender = int(face->size->metrics.ascender >> 6);
        cellHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        FontGlyphImage cell;
        ok = cellHeight > 0 && RenderCell(face, '?', 0, ascender, cellHeight, cell);
        cells.push_back(cell);
        for (int code = 32; ok && code < 127; ++code) {
            ok = RenderCell(face, code, code, ascender, cellHeight, cell);
            cells.push_back(cell);
        }
        if (!ok)
            error = std::string(fontFile) + " does not render the printable ASCII characters";
        for (auto code = further.begin(); ok && code != further.end(); ++code) {
            if (*code < 127)
                continue;
            // A character the file has no glyph for would draw as its "missing" box.
            if (FT_Get_Char_Index(face, FT_ULong(*code)) == 0 ||
                !RenderCell(face, *code, *code, ascender, cellHeight, cell)) {
                missing.push_back(*code);
                continue;
            }
            cells.push_back(cell);
        }
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace

bool BuildBitmapFont(const char* fontFile, int pixelSize, const char* name, const std::set<int32_t>& further,
                     Font& font, std::vector<int32_t>& missing, std::string& error)
{
    if (pixelSize < kMinFontPixelSize || pixelSize > kMaxFontPixelSize) {
        error = "the pixel size must be " + std::to_string(kMinFontPixelSize) + " to " +
                std::to_string(kMaxFontPixelSize);
        return false;
    }
    std::vector<FontGlyphImage> cells;
    int cellHeight = 0;
    if (!RenderCells(fontFile, pixelSize, further, cells, cellHeight, missing, error))
        return false;
    int32_t count = 128;
    for (const FontGlyphImage& cell : cells)
        count = std::max(count, cell.mCode + 1);
    for (uint32_t side = 256; side <= 4096; side *= 2) {
        if (BuildFont(font, name, side, float(cellHeight), count, cells, true, error))
            return true;
    }
    // A font is one page: what does not fit asks for a smaller size or fewer characters.
    if (error.find("do not fit one page") != std::string::npos)
        error += "; use a smaller pixel size than " + std::to_string(pixelSize) + " or fewer characters";
    return false;
}
