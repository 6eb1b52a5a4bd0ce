#pragma once
// The bitmap font resource (".font"): a rectangle per character code on texture pages that the
// font owns, and in the fonts our writer makes the rectangle of each glyph's whole ink beside it.
// Loaded by the object cache through its serializer; text objects measure and lay out their
// characters with GetGlyph. Main thread only.

#include "foundation/DCArray.h"
#include "foundation/String.h"
#include "foundation/TRect.h"
#include "meta/MetaType.h"
#include "render/textures/ZarnTexture.h"

#include <cstdint>

class Font {
public:
    // One character: where it lies on which page, in texture coordinates.
    struct GlyphInfo {
        int32_t mTexturePage = 0;
        TRect<float> mGlyph;
    };

    Font();
    // Copies the glyphs and makes a copy of every page's image.
    Font(const Font& other);
    Font& operator=(const Font&) = delete;
    ~Font();

    // A font that keeps each glyph's whole bitmap (our font writer makes such fonts) has, after
    // the glyph of every code, one more record per code: the rectangle of that glyph's whole ink on
    // the same page, which may reach past the glyph's own rectangle on every side (an italic's
    // overhang, an accent above the ascender, a mark of no width). The glyph's rectangle stays the
    // room the character takes, as in every font; the ink lies against it on the page as it lies
    // against the pen. A last record marks such a table: no width, the number of
    // codes as its top, kInkTableMark as its page. Fonts without it draw each glyph's rectangle.
    static constexpr int32_t kInkTableMark = -0x4B4E49;

    // The codes that have glyphs: every record, or the records before the ink in a font that
    // keeps its glyphs' ink.
    int32_t GetCodeCount() const
    {
        const int32_t count = mGlyphInfo.mSize;
        if (count < 3 || (count & 1) == 0)
            return count;
        const GlyphInfo& last = mGlyphInfo.mpStorage[count - 1];
        const int32_t codes = (count - 1) / 2;
        return last.mTexturePage == kInkTableMark && last.mGlyph.top == float(codes) ? codes : count;
    }

    // The glyph of a character code: its own, or glyph 0 when its rectangle has no width or the
    // font has no glyph for the code. Null only for a font without glyphs; a page index read from
    // the file is the caller's to check against mTexturePages.
    const GlyphInfo* GetGlyph(int code) const
    {
        const GlyphInfo* glyphs = mGlyphInfo.mpStorage;
        const int32_t count = GetCodeCount();
        if (count <= 0)
            return nullptr;
        // Without branches on the glyph: text mixes codes with and without glyphs of their own,
        // and a mispredicted test costs more than the whole lookup.
        uint32_t index = uint32_t(code) < uint32_t(count) ? uint32_t(code) : 0u;
        const TRect<float>& rect = glyphs[index].mGlyph;
        index &= 0u - uint32_t(rect.right - rect.left != 0.0f);
        return glyphs + index;
    }

    // The whole ink of one of this font's glyphs (as GetGlyph gives them), or null in a font that
    // keeps none.
    const GlyphInfo* GetGlyphInk(const GlyphInfo* glyph) const
    {
        const int32_t codes = GetCodeCount();
        if (codes == mGlyphInfo.mSize || glyph < mGlyphInfo.mpStorage || glyph >= mGlyphInfo.mpStorage + codes)
            return nullptr;
        return glyph + codes;
    }

    // In a font that keeps its glyphs' ink, a character whose own glyph takes no room (a
    // combining mark, a joiner): that glyph, whose ink (if any) is drawn without moving the pen.
    // Null otherwise, and for codes without a glyph (no rectangle at all).
    const GlyphInfo* GetGlyphOfNoWidth(int code) const
    {
        const int32_t codes = GetCodeCount();
        if (codes == mGlyphInfo.mSize || code < 0 || code >= codes)
            return nullptr;
        const TRect<float>& cell = mGlyphInfo.mpStorage[code].mGlyph;
        return cell.right == cell.left && cell.bottom != cell.top ? mGlyphInfo.mpStorage + code : nullptr;
    }

    // Why the font's text cannot show as letters (no glyphs, no page, or no glyph for any printable
    // ASCII character, whose codes then draw glyph 0), or null when it can.
    const char* WhyTextCannotShow() const;

    String mName;
    bool mbFiltered = true;
    float mHeight = 0.0f;
    float mWiiScale = 0.5f;
    DCArray<GlyphInfo> mGlyphInfo;
    DCArray<ZarnTexture> mTexturePages;

    // Member by member in both directions; a read that fails fails the load.
    static int MetaOperation_Serialize(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);
};

template <>
struct MetaType<Font> {
    static const char* TypeInfoName() { return "class Font"; }
    static void InitMetaDescription(MetaClassDescription& description);
};

template <>
struct MetaType<Font::GlyphInfo> {
    static const char* TypeInfoName();
    static void InitMetaDescription(MetaClassDescription& description);
};
