#include "render/text/FontBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool BuildFont(Font& font, const char* name, uint32_t pageSide, float lineHeight, int32_t glyphCount,
               const std::vector<FontGlyphImage>& glyphs, bool filtered, std::string& error)
{
    if (glyphCount <= 0 || pageSide == 0) {
        error = "a font needs glyphs and a page";
        return false;
    }
    font.mName = name;
    font.mbFiltered = filtered;
    font.mHeight = lineHeight;
    font.mGlyphInfo.ClearElements();
    for (int32_t code = 0; code < glyphCount; ++code)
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
    // One texel of gap keeps filtered glyphs from bleeding into their neighbours.
    uint32_t penX = 0, penY = 0, rowHeight = 0;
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
        if (penX + glyph.mWidth > pageSide) {
            penX = 0;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        if (glyph.mWidth > pageSide || penY + glyph.mHeight > pageSide) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", unsigned(glyph.mCode));
            error = "its " + std::to_string(glyphs.size()) + " glyphs do not fit one page of " +
                    std::to_string(pageSide) + "x" + std::to_string(pageSide) + " texels: the page is full at " +
                    code + ", glyph " + std::to_string(placed + 1) + " of them";
            ok = false;
            break;
        }
        for (uint32_t y = 0; y < glyph.mHeight; ++y)
            for (uint32_t x = 0; x < glyph.mWidth; ++x)
                texels[(penY + y) * pitch + (penX + x) * 4 + 3] = glyph.mCoverage[y * glyph.mWidth + x];
        Font::GlyphInfo& info = font.mGlyphInfo[glyph.mCode];
        info.mTexturePage = 0;
        info.mGlyph = TRect<float>(float(penX) / side, float(penX + glyph.mWidth) / side, float(penY) / side,
                                   float(penY + glyph.mHeight) / side);
        penX += glyph.mWidth + (glyph.mWidth != 0 ? 1 : 0);
        rowHeight = std::max(rowHeight, glyph.mHeight);
    }
    page->Unlock(0);
    page->mbIsMipMapped = false;
    return ok;
}
