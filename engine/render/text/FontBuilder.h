#pragma once
// Makes a bitmap font from glyph coverage images: the glyphs are packed in rows onto one square
// page (white texels whose alpha is the coverage) and each gets its rectangle in texture
// coordinates. The resource writer makes its fonts so from font files, and tests make theirs by
// hand. Codes without an image get a rectangle of no width, which text draws with glyph 0.

#include "render/text/Font.h"

#include <cstdint>
#include <string>
#include <vector>

struct FontGlyphImage {
    int32_t mCode = 0;
    uint32_t mWidth = 0;   // 0: a glyph that takes no room
    uint32_t mHeight = 0;
    std::vector<uint8_t> mCoverage;  // mWidth x mHeight, row by row
};

// glyphCount entries (codes 0 .. glyphCount - 1) on one page of pageSide texels; false with the
// reason when a glyph's code is outside the table, its image is short, or the page is full.
bool BuildFont(Font& font, const char* name, uint32_t pageSide, float lineHeight, int32_t glyphCount,
               const std::vector<FontGlyphImage>& glyphs, bool filtered, std::string& error);
