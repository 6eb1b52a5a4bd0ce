#pragma once
// A process-wide cache of screen fonts, one per face name and point size, for debug and tool text
// (RenderDevice::DrawScreenText). A font is a glyph texture rasterised from a font file through
// FreeType at the screen's 96 dots per inch; its texture dies with the device, so the device code
// empties the cache before every creation or reset and at shutdown. The engine's own text uses
// bitmap fonts, not this cache.
//
// Face names map to font files in the font folders: the name without spaces plus ".ttf", any
// case ("DejaVu Sans" is DejaVuSans.ttf); a face that has no file takes the default face, as system
// fonts fall back to one. Main thread only.

#include "foundation/String.h"

#include <cstdint>
#include <string>
#include <vector>

class ZarnTexture;

namespace RenderDevice {
struct Rect;
}

// One cached font: a list entry holding the face name, point size and glyph texture.
class D3DXFont {
public:
    ~D3DXFont();
    // Character height in pixels.
    int32_t GetHeight() const { return mHeight; }
    // Draws text in back-buffer pixels inside rect, breaking lines between words at the right
    // edge and at line feeds, in a packed A8R8G8B8 colour. Transforms and the states it
    // changes are put back.
    void DrawText(const String& text, const RenderDevice::Rect& rect, uint32_t colour);
    // The pixel width of one line of text (no breaks).
    int32_t MeasureLine(const char* text, size_t length) const;
    // Where each line of text starts and ends (byte offsets) when broken to width pixels.
    std::vector<std::pair<size_t, size_t>> BreakLines(const String& text, int32_t width) const;

private:
    friend class D3DXFontCache;
    struct Glyph {
        int16_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;  // in the texture
        int16_t mLeft = 0, mTop = 0, mAdvance = 0;        // placing against the pen
    };
    D3DXFont() = default;
    bool Create(const String& faceName, int32_t pointSize);

    D3DXFont* mpPrev = nullptr;
    D3DXFont* mpNext = nullptr;
    String mFaceName;
    int32_t mPointSize = 0;
    int32_t mHeight = 0;
    int32_t mAscent = 0;
    ZarnTexture* mpTexture = nullptr;
    Glyph mGlyphs[95];  // ' ' to '~'; other bytes draw as '?'
};

class D3DXFontCache {
public:
    using Entry = D3DXFont;

    // The entry of the face and size (the face compared byte for byte), made and appended when
    // there is none. Null, with a line, when it cannot be made; a failure is not kept, so a later
    // call tries again.
    static Entry* FindOrCreate(const String& faceName, int32_t pointSize);
    // Releases every entry and its font, head first.
    static void ReleaseAll();
    static int32_t GetCount();

    // The folders searched for font files, in order.
    static void SetFontFolders(std::vector<std::string> folders);
    static const std::vector<std::string>& GetFontFolders();
};
