#include "BitmapFont.h"

#include "render/text/FontBuilder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One character: its whole rendered bitmap, placed against its cell (its advance by the line
// height, the baseline under the ascender) where FreeType places it against the pen. False when
// FreeType cannot render it or renders it in a form a coverage image cannot take.
bool RenderCell(FT_Face face, int code, int cellCode, int ascender, int cellHeight, FontGlyphImage& cell)
{
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    cell = FontGlyphImage();
    cell.mCode = cellCode;
    cell.mbPlaced = true;
    cell.mAdvance = uint32_t(std::max<FT_Pos>((slot->advance.x + 32) >> 6, 0));
    cell.mCellHeight = uint32_t(cellHeight);
    cell.mLeft = slot->bitmap_left;
    cell.mTop = ascender - slot->bitmap_top;
    cell.mWidth = bitmap.width;
    cell.mHeight = bitmap.rows;
    cell.mCoverage.assign(size_t(cell.mWidth) * cell.mHeight, 0);
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays > 1;
    const bool colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    if (cell.mCoverage.empty())
        return true;
    if (!mono && !gray && !colour)
        return false;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // A bitmap stored from its bottom row up has a negative pitch.
        const unsigned char* line =
            bitmap.pitch >= 0 ? bitmap.buffer + size_t(row) * unsigned(bitmap.pitch)
                              : bitmap.buffer + size_t(bitmap.rows - 1 - row) * unsigned(-bitmap.pitch);
        for (unsigned column = 0; column < bitmap.width; ++column) {
            uint8_t value;
            if (mono)
                value = (line[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0;
            else if (colour)
                value = line[column * 4 + 3];  // its alpha: the picture's shape in the text's colour
            else
                value = uint8_t(line[column] * 255 / (bitmap.num_grays - 1));
            cell.mCoverage[size_t(row) * cell.mWidth + column] = value;
        }
    }
    return true;
}

bool HasInk(const FontGlyphImage& cell)
{
    return std::any_of(cell.mCoverage.begin(), cell.mCoverage.end(), [](uint8_t c) { return c != 0; });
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
    bool ok = FT_New_Face(library, fontFile, 0, &face) == 0;
    if (!ok)
        error = std::string(fontFile) + " is not a font file FreeType reads";
    if (ok && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
        ok = false;
        error = std::string(fontFile) + " is not a font file FreeType reads at that size";
        // A font of pictures alone (a colour emoji font) has them at a few sizes only.
        if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
            error = std::string(fontFile) + " has no outlines, only bitmaps at";
            for (int i = 0; i < face->num_fixed_sizes; ++i)
                error += (i == 0 ? " " : ", ") + std::to_string(face->available_sizes[i].y_ppem >> 6);
            error += " px; it cannot draw at " + std::to_string(pixelSize) + " px";
        }
    }
    if (ok) {
        const int ascender = int(face->size->metrics.ascender >> 6);
        cellHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        FontGlyphImage cell;
        ok = cellHeight > 0 && RenderCell(face, '?', 0, ascender, cellHeight, cell);
        cells.push_back(cell);
        int inkedLetters = 0;
        for (int code = 32; ok && code < 127; ++code) {
            ok = RenderCell(face, code, code, ascender, cellHeight, cell);
            cells.push_back(cell);
            if (ok && std::isalpha(code) && FT_Get_Char_Index(face, FT_ULong(code)) != 0 && HasInk(cell))
                ++inkedLetters;
        }
        if (!ok)
            error = std::string(fontFile) + " does not render the printable ASCII characters";
        // What draws no letter at all would show every text as nothing.
        if (ok && inkedLetters == 0) {
            ok = false;
            error = std::string(fontFile) + " draws no letter at " + std::to_string(pixelSize) +
                    " px: none of A to Z and a to z has a glyph with ink (a font of pictures, such as a colour "
                    "emoji font, is no font for text)";
        }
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
