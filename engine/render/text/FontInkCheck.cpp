#include "render/text/FontInkCheck.h"

#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "render/text/Font.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

enum Fault { kNoNumber, kNegativeSize, kPastPage, kFarFromCell, kFaultCount };

constexpr const char* kFaultText[kFaultCount] = {
    "is not a number",
    "has a negative size",
    "lies past its page",
    "lies farther from its glyph than the glyph is tall",
};

// Texture coordinates a hair past the page's edges are rounding, not a fault.
constexpr float kSlack = 1.0f / 65536.0f;

// The gap between two spans, 0 where they overlap or touch.
float Gap(float a0, float a1, float b0, float b1) { return std::max({0.0f, b0 - a1, a0 - b1}); }

int FindFault(const TRect<float>& ink, const TRect<float>& cell, float pageWidth, float pageHeight)
{
    const float values[] = {ink.left, ink.right, ink.top, ink.bottom};
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
        return kNoNumber;
    if (ink.right < ink.left || ink.bottom < ink.top)
        return kNegativeSize;
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return v >= -kSlack && v <= 1.0f + kSlack; }))
        return kPastPage;
    // Ink of no area draws nothing wherever it lies.
    if (ink.right == ink.left || ink.bottom == ink.top)
        return kFaultCount;
    // A writer lays each glyph's ink over its rectangle, or beside it within a few texels (a mark
    // of no width): a gap of the glyph's whole height is none of that. In texels where the page's
    // size is known.
    const float cellHeight = std::fabs(cell.bottom - cell.top) * pageHeight;
    const float across = Gap(ink.left, ink.right, std::min(cell.left, cell.right), std::max(cell.left, cell.right)) *
                         pageWidth;
    const float down = Gap(ink.top, ink.bottom, std::min(cell.top, cell.bottom), std::max(cell.top, cell.bottom)) *
                       pageHeight;
    if (std::isfinite(cellHeight) && (across > cellHeight || down > cellHeight))
        return kFarFromCell;
    return kFaultCount;
}

} // namespace

void MendGlyphInk(Font& font, const String& fileName)
{
    const int32_t codes = font.GetCodeCount();
    if (codes == font.mGlyphInfo.GetSize())
        return;
    int32_t count[kFaultCount] = {};
    int32_t first[kFaultCount] = {};
    for (int32_t code = 0; code < codes; ++code) {
        Font::GlyphInfo& cell = font.mGlyphInfo[code];
        Font::GlyphInfo& ink = font.mGlyphInfo[codes + code];
        // Ink on another page than its glyph's is never drawn, so it is no fault here.
        if (ink.mTexturePage != cell.mTexturePage)
            continue;
        float pageWidth = 1.0f, pageHeight = 1.0f;
        if (cell.mTexturePage >= 0 && cell.mTexturePage < font.mTexturePages.GetSize()) {
            const ZarnTexture& page = font.mTexturePages[cell.mTexturePage];
            if (page.mWidth != 0 && page.mHeight != 0)
                pageWidth = float(page.mWidth), pageHeight = float(page.mHeight);
        }
        const int fault = FindFault(ink.mGlyph, cell.mGlyph, pageWidth, pageHeight);
        if (fault == kFaultCount)
            continue;
        if (count[fault]++ == 0)
            first[fault] = code;
        ink.mGlyph = cell.mGlyph;
    }
    for (int fault = 0; fault < kFaultCount; ++fault) {
        if (count[fault] != 0)
            ConsoleLine(0, "Render") << "Font \"" << fileName << "\": the ink of " << count[fault]
                                     << (count[fault] == 1 ? " glyph " : " glyphs ") << kFaultText[fault]
                                     << " (the first of code " << first[fault]
                                     << "); those glyphs draw as their rectangles";
    }
}
