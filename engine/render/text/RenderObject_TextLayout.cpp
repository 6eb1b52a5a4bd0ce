// Measuring the text with its font, and laying out the current page as glyph quads and the
// framed background.
#include "render/text/RenderObject_Text.h"
#include "render/RenderJoints.h"
#include "render/text/TextWordWidths.h"
#include "render/text/Utf8Text.h"

#include "foundation/ConsoleLine.h"
#include "render/textures/ZarnTexture.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsWhitespace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsLineBreak(uint8_t c)
{
    return c == '\n' || c == '\r';
}

// The size a page's texture records: what its file said, else what it holds.
void PageSize(const ZarnTexture& page, float& width, float& height)
{
    width = float(page.mLoadedWidth != 0 ? page.mLoadedWidth : page.mWidth);
    height = float(page.mLoadedHeight != 0 ? page.mLoadedHeight : page.mHeight);
}

// The 14 triangles of the background: the centre, four bands and four cut corners.
constexpr uint16_t kBackgroundIndices[42] = {0, 1, 3, 3, 1, 4, 2, 3, 6, 6, 3, 7, 7, 3, 4, 7, 4, 8, 8, 4, 5, 8, 5, 9,
                                             7, 8, 10, 8, 11, 10, 2, 0, 3, 4, 1, 5, 6, 7, 10, 11, 8, 9};

} // namespace

Font* RenderObject_Text::ResolveFont() const
{
    return mhFont.GetObject();
}

int32_t RenderObject_Text::CodeBeyondAscii(int32_t i) const
{
    return utf8::CodeAt(reinterpret_cast<const uint8_t*>(mText.c_str()), mText.Length(), size_t(i));
}

RenderObject_Text::GlyphMetrics RenderObject_Text::GetGlyphMetrics(const Font* font, int32_t code) const
{
    GlyphMetrics metrics;
    if (font == nullptr || code == utf8::kInside || code == utf8::kSoftHyphen || utf8::IsFormatCharacter(code))
        return metrics;
    const Font::GlyphInfo* glyph = font->GetGlyphOfNoWidth(code);
    metrics.mbNoWidth = glyph != nullptr;
    if (glyph == nullptr)
        glyph = font->GetGlyph(code);
    if (glyph == nullptr)
        return metrics;
    metrics.mpGlyph = glyph;
    // A page index from the file that names no page measures as nothing.
    if (glyph->mTexturePage < 0 || glyph->mTexturePage >= font->mTexturePages.GetSize())
        return metrics;
    float width = 0.0f, height = 0.0f;
    PageSize(font->mTexturePages[glyph->mTexturePage], width, height);
    const TRect<float>& cell = glyph->mGlyph;
    metrics.mWidth = (cell.right - cell.left) * width;
    metrics.mHeight = (cell.bottom - cell.top) * height;
    metrics.mPageWidth = width;
    metrics.mPageHeight = height;
    // The ink lies against the cell on their page as it lies against the pen; ink on another
    // page than its cell's is no ink of this glyph.
    const Font::GlyphInfo* ink = font->GetGlyphInk(glyph);
    if (ink != nullptr && ink->mTexturePage == glyph->mTexturePage) {
        metrics.mpInk = ink;
        metrics.mInkX = (ink->mGlyph.left - cell.left) * width;
        metrics.mInkY = (cell.bottom - ink->mGlyph.bottom) * height;
        metrics.mInkWidth = (ink->mGlyph.right - ink->mGlyph.left) * width;
        metrics.mInkHeight = (ink->mGlyph.bottom - ink->mGlyph.top) * height;
    }
    return metrics;
}

float RenderObject_Text::HyphenWidth(const Font* font) const
{
    return mKerning * GetGlyphMetrics(font, '-').mWidth;
}

float RenderObject_Text::AddedWidth(const Font* font, uint8_t c, int32_t i) const
{
    const float width = mKerning * GetGlyphMetrics(font, CodeOf(c, i)).mWidth;
    return c == '\t' ? 2.0f * width : width;
}

bool RenderObject_Text::WrapsAt(const Font* /*font*/, int32_t i, float sum) const
{
    return (mFlags & kWidthLimit) != 0 && (IsWhitespace(CharAt(i)) || IsSoftHyphenAt(i)) &&
           mWidthLimit < sum + GetWordWidth(i);
}

RenderObject_Text::WordWidthPass::WordWidthPass(const RenderObject_Text& text) : mText(text)
{
    if (text.mpWordWidths != nullptr)
        return;
    const Font* font = text.ResolveFont();
    const int32_t length = int32_t(text.mText.Length());
    mTable.mBefore.resize(size_t(length) + 1);
    mTable.mEnd.resize(size_t(length) + 1);
    mTable.mBefore[0] = 0.0;
    for (int32_t i = 0; i < length; ++i)
        mTable.mBefore[i + 1] = mTable.mBefore[i] + double(text.mKerning * text.GetGlyphMetrics(font, text.CodeAt(i)).mWidth);
    // From the end: where a walk that has met a word stops, then where one from each position
    // stops (blanks first, then the word, ended by a blank, tab or line break).
    // A soft hyphen ends a word as a blank does, and is passed over as a blank is before one.
    std::vector<int32_t> inWord(size_t(length) + 1);
    inWord[length] = length;
    mTable.mEnd[length] = length;
    for (int32_t i = length - 1; i >= 0; --i) {
        const uint8_t c = text.CharAt(i);
        const bool breaks = c == '\t' || IsLineBreak(c);
        const bool blank = c == ' ' || text.IsSoftHyphenAt(i);
        inWord[i] = breaks || blank ? i : inWord[i + 1];
        mTable.mEnd[i] = breaks ? i : blank ? mTable.mEnd[i + 1] : inWord[i + 1];
    }
    mTable.mHyphenWidth = text.HyphenWidth(font);
    text.mpWordWidths = &mTable;
    mbOwner = true;
}

RenderObject_Text::WordWidthPass::~WordWidthPass()
{
    if (mbOwner)
        mText.mpWordWidths = nullptr;
}

float RenderObject_Text::GetWordWidth(int32_t p) const
{
    const int32_t length = int32_t(mText.Length());
    // A word that ends at a soft hyphen counts the hyphen the line shows when it breaks there.
    if (mpWordWidths != nullptr && int32_t(mpWordWidths->mEnd.size()) == length + 1) {
        const int32_t from = std::clamp(p, 0, length);
        const int32_t end = mpWordWidths->mEnd[from];
        const float hyphen = end < length && IsSoftHyphenAt(end) ? mpWordWidths->mHyphenWidth : 0.0f;
        return float(mpWordWidths->mBefore[end] - mpWordWidths->mBefore[from]) + hyphen;
    }
    const Font* font = ResolveFont();
    float sum = 0.0f;
    bool word = false;
    for (int32_t i = std::max(p, 0); i < length; ++i) {
        const uint8_t c = CharAt(i);
        const bool soft = IsSoftHyphenAt(i);
        if (soft && word)
            return sum + HyphenWidth(font);
        if (c == '\t' || IsLineBreak(c) || (c == ' ' && word))
            break;
        sum += mKerning * GetGlyphMetrics(font, CodeOf(c, i)).mWidth;
        word = word || (c != ' ' && !soft);
    }
    return sum;
}

float RenderObject_Text::GetLineWidth(int32_t p) const
{
    const WordWidthPass pass(*this);
    const Font* font = ResolveFont();
    const int32_t length = int32_t(mText.Length());
    float sum = 0.0f;
    for (int32_t i = std::max(p, 0); i < length; ++i) {
        const uint8_t c = CharAt(i);
        if (WrapsAt(font, i, sum))
            return IsSoftHyphenAt(i) ? sum + HyphenWidth(font) : sum;
        if (IsLineBreak(c))
            break;
        sum += AddedWidth(font, c, i);
    }
    return sum;
}

float RenderObject_Text::GetLineStartX(int32_t p) const
{
    if ((mFlags & kAlignLeft) != 0)
        return 0.0f;
    const float width = -GetLineWidth(p);
    return (mFlags & kAlignCentered) != 0 ? width * 0.5f : width;
}

float RenderObject_Text::GetHeight() const
{
    const Font* font = ResolveFont();
    if (font == nullptr)
        return 0.0f;
    const WordWidthPass pass(*this);
    const int32_t length = int32_t(mText.Length());
    int32_t n = 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = CharAt(i);
        bool ends = WrapsAt(font, i, sum);
        if (!ends) {
            sum += AddedWidth(font, c, i);
            ends = IsLineBreak(c);
        }
        if (!ends)
            continue;
        if (n == mMaxLinesToDisplay - 1)
            break;
        ++n;
        sum = 0.0f;
    }
    return float(n - 1) * font->mHeight;
}

float RenderObject_Text::GetFirstLineY() const
{
    const Font* font = ResolveFont();
    const float height = font != nullptr ? font->mHeight : 0.0f;
    if ((mFlags & kAlignTop) != 0)
        return -height;
    if ((mFlags & kAlignBottom) != 0)
        return GetHeight() + height;
    return GetHeight() * 0.5f;
}

float RenderObject_Text::MeasureWidth(const String& text)
{
    const String kept = mText;
    mText = ComposedText(text);
    const float width = GetWidth();
    mText = kept;
    return width;
}

float RenderObject_Text::MeasureHeight(const String& text)
{
    const String kept = mText;
    mText = ComposedText(text);
    const float height = GetHeight();
    mText = kept;
    return height;
}

float RenderObject_Text::GetLineHeight()
{
    const Font* font = ResolveFont();
    return font != nullptr ? font->mHeight * mLeading : 0.0f;
}

int32_t RenderObject_Text::CountLines() const
{
    const int32_t length = int32_t(mText.Length());
    if (length == 0)
        return 1;
    const WordWidthPass pass(*this);
    const Font* font = ResolveFont();
    const bool limited = (mFlags & kWidthLimit) != 0;
    const bool centred = (mFlags & kAlignCentered) != 0;
    const float limit = (mFlags & kAlignRight) != 0 ? 0.0f : mWidthLimit;
    int32_t count = 1;
    float x = 0.0f;
    int32_t lastWrap = -1;
    for (int32_t i = 0; i < length;) {
        const uint8_t c = CharAt(i);
        if (limited && (IsWhitespace(c) || IsSoftHyphenAt(i))) {
            const float test = centred ? 2.0f * x : x;
            // One wrap per position: the character a wrap stops at is examined again on the
            // new line, where it cannot wrap a second time.
            if (i != lastWrap && limit < GetWordWidth(i) + test) {
                while (i < length && CharAt(i) == ' ')
                    ++i;
                if (count == mMaxLinesToDisplay)
                    return count;
                ++count;
                x = GetLineStartX(i);
                lastWrap = i;
                continue;
            }
        } else if (limited && mWidthLimit < x) {
            if (count == mMaxLinesToDisplay)
                return count;
            ++count;
            x = GetLineStartX(i + 1);
        }
        if (c == '\t') {
            x += 2.0f * GetGlyphMetrics(font, ' ').mWidth;
        } else if (IsLineBreak(c)) {
            x = GetLineStartX(i + 1);
            ++count;
        } else {
            const float width = GetGlyphMetrics(font, CodeOf(c, i)).mWidth;
            if (width > 0.0f || GetRenderEmptyChars())
                x += mKerning * width;
        }
        ++i;
    }
    return count;
}

void RenderObject_Text::Layout()
{
    mbLayoutDirty = false;
    const Font* font = ResolveFont();
    if (font == nullptr)
        return;

    if (mhDialogFile.GetObjectName().Length() != 0) {
        String line;
        if (RenderJoints::Get().LookUpDialogText(mhDialogFile, mDialogTextName, line))
            mText = ComposedText(line);
    }

    const WordWidthPass pass(*this);
    BuildPages();
    if (mText.Length() == 0 && (mFlags & kBackground) == 0)
        return;

    mCurPage = GetCurrentPage();
    int32_t s = 0, end = 0;
    GetPageRange(s, end);
    const int32_t n = end - s;
    // Past 65535 indices the page's quads go into 32-bit indices rather than wrap around.
    const bool tooLong = 6 * int64_t(n) > 65535;
    if (tooLong)
        ConsoleLine(0, nullptr) << "Text is too long...";

    mGlyphVertexCount = 4 * n;
    mGlyphQuadCount = 0;
    mBoundsMinX = mBoundsMaxX = mBoundsMinY = mBoundsMaxY = 0.0f;
    bool filled = false;
    if (n > 0 && mGlyphIndices.Create(6 * n, tooLong ? ZarnIndexBuffer::kFormatIndex32 : ZarnIndexBuffer::kFormatIndex16) &&
        mGlyphPositions.Create(4 * n, 12, 1, 0) && mGlyphTexCoords.Create(4 * n, 8, 3, 0)) {
        filled = mGlyphIndices.Lock() && mGlyphPositions.Lock(0) && mGlyphTexCoords.Lock(0);
    }

    const bool limited = (mFlags & kWidthLimit) != 0;
    const bool centred = (mFlags & kAlignCentered) != 0;
    const float limit = (mFlags & kAlignRight) != 0 ? 0.0f : mWidthLimit;
    const float step = font->mHeight * mLeading;
    const bool renderEmpty = GetRenderEmptyChars();
    float x = GetLineStartX(s);
    float y = GetFirstLineY();
    int32_t line = 0, quads = 0, lastWrap = 0;
    std::vector<int32_t> quadPages;
    float* positions = filled ? reinterpret_cast<float*>(mGlyphPositions.GetLockedData()) : nullptr;
    float* uvs = filled ? reinterpret_cast<float*>(mGlyphTexCoords.GetLockedData()) : nullptr;

    // One quad: at (qx, qy) of qw x qh units, showing r of its page.
    const auto emit = [&](float qx, float qy, float qw, float qh, const TRect<float>& r, int32_t page) {
        if (filled) {
            const int32_t v = 4 * quads;
            const float corner[4][3] = {{qx, qy + qh, 1.0f}, {qx, qy, 1.0f}, {qx + qw, qy, 1.0f}, {qx + qw, qy + qh, 1.0f}};
            std::memcpy(positions + v * 3, corner, sizeof corner);
            const float uv[4][2] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
            std::memcpy(uvs + v * 2, uv, sizeof uv);
        }
        quadPages.push_back(page);
        ++quads;
    };
    // Ink at (inkX, inkY), and half the blank texel round it on its page, where filtering fades
    // its edges (fonts that draw rectangles hold that blank in them); to the middle of that texel,
    // so that nothing past it is sampled.
    // The ink's own union: with ink past its glyph's room (an italic's overhang, an accent above
    // the line, a mark), the background covers it as well as the glyphs' rooms.
    bool inked = false;
    float inkMinX = 0.0f, inkMaxX = 0.0f, inkMinY = 0.0f, inkMaxY = 0.0f;
    const auto emitInk = [&](float inkX, float inkY, const GlyphMetrics& g) {
        if (g.mInkWidth > 0.0f && g.mInkHeight > 0.0f) {
            inkMinX = inked ? std::min(inkMinX, inkX) : inkX;
            inkMaxX = inked ? std::max(inkMaxX, inkX + g.mInkWidth) : inkX + g.mInkWidth;
            inkMinY = inked ? std::min(inkMinY, inkY) : inkY;
            inkMaxY = inked ? std::max(inkMaxY, inkY + g.mInkHeight) : inkY + g.mInkHeight;
            inked = true;
        }
        const float u = g.mPageWidth > 0.0f ? 0.5f / g.mPageWidth : 0.0f;
        const float v = g.mPageHeight > 0.0f ? 0.5f / g.mPageHeight : 0.0f;
        const TRect<float>& r = g.mpInk->mGlyph;
        emit(inkX - 0.5f, inkY - 0.5f, g.mInkWidth + 1.0f, g.mInkHeight + 1.0f,
             TRect<float>(r.left - u, r.right + u, r.top - v, r.bottom + v), g.mpGlyph->mTexturePage);
    };
    // A glyph at the pen: its whole ink where its font draws it, else its rectangle.
    const auto emitGlyph = [&](const GlyphMetrics& g) {
        if (g.mpInk != nullptr)
            emitInk(x + g.mInkX, y + g.mInkY, g);
        else
            emit(x, y, g.mWidth, g.mHeight, g.mpGlyph->mGlyph, g.mpGlyph->mTexturePage);
    };
    const GlyphMetrics hyphen = GetGlyphMetrics(font, '-');
    // Marks go on the glyph before them: centred over its ink, and above a tall letter raised as
    // far as it stands above an "x" (the fonts place marks for the small letters).
    const GlyphMetrics ex = GetGlyphMetrics(font, 'x');
    const bool exInked = ex.mpInk != nullptr && ex.mInkHeight > 0.0f;
    bool hasBase = false;
    float baseLeft = 0.0f, baseRight = 0.0f, baseTop = 0.0f;  // the top from the line's bottom
    const auto emitMark = [&](const GlyphMetrics& g) {
        if (g.mpInk == nullptr || g.mInkWidth <= 0.0f || g.mInkHeight <= 0.0f)
            return;
        float markX = x + g.mInkX, markY = g.mInkY;
        if (hasBase)
            markX = 0.5f * (baseLeft + baseRight - g.mInkWidth);
        if (hasBase && exInked) {
            const float exTop = ex.mInkY + ex.mInkHeight;
            if (markY > 0.5f * (ex.mInkY + exTop)) {
                markY += std::max(baseTop - exTop, 0.0f);
                baseTop = std::max(baseTop, markY + g.mInkHeight);
            }
        }
        emitInk(markX, y + markY, g);
    };

    for (int32_t i = 0; i < n;) {
        uint8_t c = CharAt(s + i);
        if (limited) {
            const bool soft = IsSoftHyphenAt(s + i);
            if (IsWhitespace(c) || soft) {
                const float test = centred ? 2.0f * x : x;
                if (limit < GetWordWidth(s + i) + test) {
                    // A line that breaks at a soft hyphen ends with a hyphen.
                    if (soft && hyphen.mpGlyph != nullptr && hyphen.mWidth > 0.0f)
                        emitGlyph(hyphen);
                    lastWrap = i;
                    const int32_t from = i;
                    while (i < n - 1 && CharAt(s + i) == ' ')
                        ++i;
                    if (line == mMaxLinesToDisplay - 1)
                        break;
                    ++line;
                    // A wrapping tab, line break or soft hyphen is used up by the wrap.
                    if (i == from)
                        ++i;
                    x = GetLineStartX(s + i);
                    y -= step;
                    hasBase = false;
                    continue;
                }
            } else if (mWidthLimit < x) {
                if (line == mMaxLinesToDisplay - 1)
                    break;
                ++line;
                x = GetLineStartX(s + lastWrap + 1);
                y -= step;
                hasBase = false;
            }
        }
        const GlyphMetrics g = GetGlyphMetrics(font, CodeOf(c, s + i));
        if (c == '\t') {
            // The space glyph measured on the tab's own page.
            const Font::GlyphInfo* space = font->GetGlyph(' ');
            if (space != nullptr)
                x += 2.0f * (space->mGlyph.right - space->mGlyph.left) * g.mPageWidth;
            hasBase = false;
        } else if (IsLineBreak(c)) {
            x = GetLineStartX(s + i + 1);
            y -= step;
            hasBase = false;
        } else if (g.mbNoWidth) {
            emitMark(g);
        } else if (g.mWidth > 0.0f || renderEmpty) {
            if (c != ' ' && g.mpGlyph != nullptr) {
                emitGlyph(g);
                hasBase = g.mpInk != nullptr && g.mInkWidth > 0.0f;
                baseLeft = x + g.mInkX;
                baseRight = baseLeft + g.mInkWidth;
                baseTop = g.mInkY + g.mInkHeight;
            } else {
                hasBase = false;
            }
            mBoundsMinX = std::min(mBoundsMinX, x);
            x += mKerning * g.mWidth;
            mBoundsMaxX = std::max(mBoundsMaxX, x);
            mBoundsMinY = std::min(mBoundsMinY, y);
            mBoundsMaxY = std::max(mBoundsMaxY, y + g.mHeight);
        }
        ++i;
    }
    if (inked) {
        mBoundsMinX = std::min(mBoundsMinX, inkMinX);
        mBoundsMaxX = std::max(mBoundsMaxX, inkMaxX);
        mBoundsMinY = std::min(mBoundsMinY, inkMinY);
        mBoundsMaxY = std::max(mBoundsMaxY, inkMaxY);
    }
    mGlyphQuadCount = quads;
    GroupQuadsByPage(quadPages, font->mTexturePages.GetSize(), filled ? 6 * n : 0);

    if (filled) {
        mGlyphIndices.Unlock();
        mGlyphPositions.Unlock();
        mGlyphTexCoords.Unlock();
    }
    if ((mFlags & kBackground) != 0)
        BuildBackground();
}

void RenderObject_Text::GroupQuadsByPage(const std::vector<int32_t>& quadPages, int32_t pageCount, int32_t indexCount)
{
    mGlyphPageRuns.clear();
    mGlyphQuadOrder.clear();
    // A page index from the file that names no page draws nothing rather than another page.
    std::vector<int32_t> perPage(size_t(std::max(pageCount, 0)), 0);
    for (const int32_t page : quadPages) {
        if (page >= 0 && page < pageCount)
            ++perPage[size_t(page)];
    }
    int32_t first = 0;
    for (int32_t page = 0; page < pageCount; ++page) {
        if (perPage[size_t(page)] == 0)
            continue;
        mGlyphPageRuns.push_back(GlyphPageRun{page, first, perPage[size_t(page)]});
        perPage[size_t(page)] = first;  // from here on: the next place of the page's run
        first += mGlyphPageRuns.back().mCount;
    }
    mGlyphQuadOrder.assign(size_t(first), 0);
    int32_t k = 0;
    for (int32_t quad = 0; quad < int32_t(quadPages.size()); ++quad) {
        const int32_t page = quadPages[size_t(quad)];
        if (page < 0 || page >= pageCount)
            continue;
        const int32_t place = perPage[size_t(page)]++;
        mGlyphQuadOrder[size_t(place)] = quad;
        if (indexCount > 0) {
            const int32_t v = 4 * quad;
            const int32_t order[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
            for (int32_t i = 0; i < 6; ++i)
                mGlyphIndices.SetIndex(6 * place + i, order[i]);
        }
        ++k;
    }
    // Past the placed quads, only a zero-filled tail.
    for (int32_t i = 6 * k; i < indexCount; ++i)
        mGlyphIndices.SetIndex(i, 0);
}

void RenderObject_Text::BuildBackground()
{
    float minX = mBoundsMinX, maxX = mBoundsMaxX, minY = mBoundsMinY, maxY = mBoundsMaxY;
    if (mMinWidth > maxX - minX) {
        if ((mFlags & kAlignLeft) != 0) {
            maxX = mMinWidth;
        } else if ((mFlags & kAlignCentered) != 0) {
            minX = -0.5f * mMinWidth;
            maxX = 0.5f * mMinWidth;
        } else {
            minX = maxX - mMinWidth;
        }
    }
    if (mMinHeight > maxY - minY) {
        if ((mFlags & kAlignTop) != 0) {
            minY = maxY - mMinHeight;
        } else if ((mFlags & kAlignBottom) != 0) {
            maxY = mMinHeight;
        } else {
            const float grow = 0.5f * (mMinHeight - (maxY - minY));
            minY -= grow;
            maxY += grow;
        }
    }
    mBoundsMinX = minX, mBoundsMaxX = maxX, mBoundsMinY = minY, mBoundsMaxY = maxY;
    const float ex = mExtrudeX, ey = mExtrudeY;
    const float positions[12][3] = {
        {minX - ex, maxY, 1.0f}, {minX - ex, minY, 1.0f}, {minX, maxY + ey, 1.0f}, {minX, maxY, 1.0f},
        {minX, minY, 1.0f},      {minX, minY - ey, 1.0f}, {maxX, maxY + ey, 1.0f}, {maxX, maxY, 1.0f},
        {maxX, minY, 1.0f},      {maxX, minY - ey, 1.0f}, {maxX + ex, maxY, 1.0f}, {maxX + ex, minY, 1.0f},
    };
    if (mBackgroundPositions.Create(12, 12, 1, 0) && mBackgroundPositions.Lock(0)) {
        std::memcpy(mBackgroundPositions.GetLockedData(), positions, sizeof positions);
        mBackgroundPositions.Unlock();
    }
    if (mBackgroundTexCoords.Create(12, 8, 3, 0) && mBackgroundTexCoords.Lock(0)) {
        std::memset(mBackgroundTexCoords.GetLockedData(), 0, 12 * 8);
        mBackgroundTexCoords.Unlock();
    }
    if (mBackgroundIndices.Create(42, ZarnIndexBuffer::kFormatIndex16) && mBackgroundIndices.Lock()) {
        for (int32_t k = 0; k < 42; ++k)
            mBackgroundIndices.SetIndex(k, kBackgroundIndices[k]);
        mBackgroundIndices.Unlock();
    }
}
