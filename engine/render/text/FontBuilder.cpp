/*
 * Turns a list of coverage images into a finished font in one pass. The glyph table is first
 * filled with empty records and the page with transparent white; a pen then walks the page left to
 * right and top to bottom, in the order of the list, copying each image and writing its record by
 * code. The list is never sorted, so its order decides how tightly the page packs. Whether any
 * image is placed is settled before the table is sized, since that fixes both the record count and
 * the page margin.
 */
#include "render/text/FontBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The two argument checks leave the font as it was. A later failure leaves it partly built, so a
// caller that gets false must not use it.
bool BuildFont(Font& font, const char* name, uint32_t pageSide, float lineHeight, int32_t glyphCount,
               const std::vector<FontGlyphImage>& glyphs, bool filtered, std::string& error)
{
    if (glyphCount <= 0 || pageSide == 0) {
        error = "a font needs glyphs and a page";
        return false;
    }
    // The ink table's mark holds the number of codes as a float.
    if (glyphCount > (1 << 24)) {
        error = "a font holds at most " + std::to_string(1 << 24) + " codes";
        return false;
    }
    const bool inked = std::any_of(glyphs.begin(), glyphs.end(), [](const FontGlyphImage& g) { return g.mbPlaced; });
    font.mName = name;
    font.mbFiltered = filtered;
    font.mHeight = lineHeight;
    font.mGlyphInfo.ClearElements();
    // 128 codes with ink make 257 records: glyphs at 0 to 127, ink at 128 to 255, the mark at 256.
    const int32_t records = inked ? 2 * glyphCount + 1 : glyphCount;
    for (int32_t record = 0; record < records; ++record)
        font.mGlyphInfo.AppendElement(Font::GlyphInfo());
    font.mTexturePages.ClearElements();
    ZarnTexture* page = font.mTexturePages.AddDefaultElement();
    if (page == nullptr || !page->Create(pageSide, pageSide, true, false)) {
        error = "the page texture cannot be made";
        return false;
    }
    page->mName = std::string(name).append("_page0").c_str();
    uint32_t pitch = 0;
    uint8_t* texels = page->Lock(0, pitch);
    if (texels == nullptr) {
        error = "the page texture cannot be written";
        return false;
    }
    // White everywhere, so that linear filtering at glyph edges blends towards white, not black.
    for (uint32_t y = 0; y < pageSide; ++y)
        for (uint32_t x = 0; x < pageSide; ++x) {
            uint8_t* t = texels + y * pitch + x * 4;
            t[0] = t[1] = t[2] = 255, t[3] = 0;
        }
    const float side = float(pageSide);
    // TRect takes left, right, top, bottom. On a page of 256, left 64 and width 32 give 0.25 and
    // 0.375.
    const auto rect = [side](int64_t left, int64_t top, int64_t width, int64_t height) {
        return TRect<float>(float(left) / side, float(left + width) / side, float(top) / side, float(top + height) / side);
    };
    // One texel of gap keeps filtered glyphs from bleeding into their neighbours. Text draws a
    // glyph's ink with a texel of blank round it (where filtering fades its edges), so a font that
    // keeps its glyphs' ink keeps a blank texel at the page's edges too.
    const uint32_t margin = inked ? 1 : 0;
    uint32_t penX = margin, penY = margin, rowHeight = 0;
    bool ok = true;
    for (size_t placed = 0; placed < glyphs.size(); ++placed) {
        const FontGlyphImage& glyph = glyphs[placed];
        if (glyph.mCode < 0 || glyph.mCode >= glyphCount) {
            error = "glyph code " + std::to_string(glyph.mCode) + " is outside the table";
            ok = false;
            break;
        }
        if (glyph.mCoverage.size() < size_t(glyph.mWidth) * glyph.mHeight) {
            error = "the image of glyph " + std::to_string(glyph.mCode) + " is short";
            ok = false;
            break;
        }
        // The box the glyph takes on the page: its cell and its ink together, the cell's top left
        // at (cellX, cellY) inside it.
        const int64_t width = glyph.mWidth, height = glyph.mHeight;
        const int64_t left = glyph.mbPlaced ? glyph.mLeft : 0, top = glyph.mbPlaced ? glyph.mTop : 0;
        const int64_t cellWidth = glyph.mbPlaced ? int64_t(glyph.mAdvance) : width;
        const int64_t cellHeight = glyph.mbPlaced ? int64_t(glyph.mCellHeight) : height;
        const bool hasInk = width != 0 && height != 0;
        const int64_t boxLeft = hasInk ? std::min<int64_t>(0, left) : 0;
        const int64_t boxTop = hasInk ? std::min<int64_t>(0, top) : 0;
        // Advance 10 with ink 15 wide at left -2 gives boxLeft -2 and boxWidth max(10, 13) + 2 =
        // 15.
        const int64_t boxWidth = (hasInk ? std::max(cellWidth, left + width) : cellWidth) - boxLeft;
        const int64_t boxHeight = (hasInk ? std::max(cellHeight, top + height) : cellHeight) - boxTop;
        if (penX + boxWidth + margin > int64_t(pageSide)) {
            penX = margin;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        // Even a fresh row cannot take a box wider than the page less its margins, so width is
        // tested again after the wrap.
        if (boxWidth + 2 * margin > int64_t(pageSide) || penY + boxHeight + margin > int64_t(pageSide)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(glyph.mCode));
            error = "its " + std::to_string(glyphs.size()) + " glyphs do not fit one page of " +
                    std::to_string(pageSide) + "x" + std::to_string(pageSide) + " texels: the page is full at " +
                    code + ", glyph " + std::to_string(placed + 1) + " of them";
            ok = false;
            break;
        }
        // boxLeft and boxTop are never positive, so ink that starts before its cell pushes the
        // cell inwards and the ink stays inside the box.
        const int64_t cellX = int64_t(penX) - boxLeft, cellY = int64_t(penY) - boxTop;
        const int64_t inkX = cellX + left, inkY = cellY + top;
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x)
                texels[size_t(inkY + y) * pitch + size_t(inkX + x) * 4 + 3] = glyph.mCoverage[size_t(y * width + x)];
        // If a code comes twice, the later image's record wins, though both take room on the page.
        Font::GlyphInfo& info = font.mGlyphInfo[glyph.mCode];
        info.mTexturePage = 0;
        info.mGlyph = rect(cellX, cellY, cellWidth, cellHeight);
        // An unplaced glyph has left and top 0, so its ink record equals its cell.
        if (inked) {
            Font::GlyphInfo& ink = font.mGlyphInfo[glyphCount + glyph.mCode];
            ink.mTexturePage = 0;
            ink.mGlyph = rect(inkX, inkY, width, height);
        }
        // A box of no width leaves the pen where it is and adds no gap.
        penX += uint32_t(boxWidth) + (boxWidth != 0 ? 1 : 0);
        rowHeight = std::max(rowHeight, uint32_t(boxHeight));
    }
    if (inked) {
        Font::GlyphInfo& mark = font.mGlyphInfo[2 * glyphCount];
        mark.mTexturePage = Font::kInkTableMark;
        mark.mGlyph = TRect<float>(0.0f, 0.0f, float(glyphCount), float(glyphCount));
    }
    // A failure in the loop breaks out instead of returning, so the lock is released here in
    // either case.
    page->Unlock(0);
    page->mbIsMipMapped = false;
    return ok;
}
