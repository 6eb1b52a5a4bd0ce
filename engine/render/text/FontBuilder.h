#pragma once
// Makes a bitmap font from glyph coverage images: the glyphs are packed in rows onto one square
// page (white texels whose alpha is the coverage) and each gets its rectangle in texture
// coordinates. The resource writer makes its fonts so from font files, and tests make theirs by
// hand. Codes without an image get a rectangle of no width, which text draws with glyph 0.
// When any glyph is placed (its image is its whole ink, placed against its cell as its font file
// draws it), the font keeps every glyph's ink after its glyphs (Font::kInkTableMark): each glyph
// takes the room of its cell and its ink together on the page, the cell's rectangle laid over the
// ink where the pen stands.

#include "render/text/Font.h"

#include <cstdint>
#include <string>
#include <vector>

struct FontGlyphImage {
    int32_t mCode = 0;
    uint32_t mWidth = 0;   // 0: a glyph that takes no room
    uint32_t mHeight = 0;
    std::vector<uint8_t> mCoverage;  // mWidth x mHeight, row by row
    // Placed: the image is the glyph's ink, mLeft, mTop from its cell's top left (either may be
    // negative, and the ink may reach past the cell's right and bottom); the cell, mAdvance x
    // mCellHeight, is the room the character takes. Unplaced: the image is the cell.
    bool mbPlaced = false;
    int32_t mLeft = 0;
    int32_t mTop = 0;
    uint32_t mAdvance = 0;
    uint32_t mCellHeight = 0;
};

// glyphCount entries (codes 0 .. glyphCount - 1) on one page of pageSide texels; false with the
// reason when a glyph's code is outside the table, its image is short, or the page is full.
bool BuildFont(Font& font, const char* name, uint32_t pageSide, float lineHeight, int32_t glyphCount,
               const std::vector<FontGlyphImage>& glyphs, bool filtered, std::string& error);
