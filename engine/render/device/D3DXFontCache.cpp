/*
 * Finds, rasterises and draws fixed-size screen fonts. FindOrCreate searches a linked list by face
 * and size; on a miss, Create checks the name, finds a file and copies the glyph bitmaps into one
 * texture, noting where each lies and how far it moves the pen. DrawText splits the text with
 * BreakLines, which measures with those same advances, and draws a textured quad per visible
 * glyph. The list and the font folders share one static FontList, and a returned font stays valid
 * until ReleaseAll.
 */
#include "render/device/D3DXFontCache.h"

#include "render/device/RenderDevice.h"
#include "render/textures/ZarnTexture.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

namespace {

// The list owns its entries, and ReleaseAll is what frees them. The head has no mpPrev, the tail
// no mpNext, and an empty list has both ends null.
struct FontList {
    int32_t mCount = 0;
    D3DXFontCache::Entry* mpHead = nullptr;
    D3DXFontCache::Entry* mpTail = nullptr;
    std::vector<std::string> mFolders{"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype",
                                      "/usr/share/fonts"};
};

FontList& TheFontList()
{
    static FontList sList;
    return sList;
}

constexpr const char* kDefaultFace = "DejaVuSans.ttf";
// Space to '~', codes 32 to 126. The count has to match the size of mGlyphs in the header, which
// is indexed by the code minus kFirstChar.
constexpr int kFirstChar = 32;
constexpr int kCharCount = 95;
// Fonts larger than this are not debug text; the glyph texture would outgrow any device.
constexpr int32_t kMaxPointSize = 200;

// A face name only ever names a file inside the font folders.
bool IsPlainFaceName(const String& face)
{
    if (face.Empty() || face.Length() > 31)
        return false;
    for (size_t i = 0; i < face.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(face.c_str()[i]);
        // With no '/' or '.' allowed, a name such as "../x" is refused; FaceFile adds the
        // extension itself. The unsigned char above keeps bytes over 127 in the range isalnum
        // accepts.
        if (!std::isalnum(c) && c != ' ' && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file of a face: "<name without spaces>.ttf" in the first folder that holds it, any case.
std::string FindFontFile(const std::string& fileName)
{
    const std::string wanted = Lower(fileName);
    std::error_code error;
    // Folders are tried in list order, without their subfolders, and the first match wins. Passing
    // the error code makes a folder that cannot be opened an empty range instead of an exception,
    // so the search moves on to the next.
    for (const std::string& folder : TheFontList().mFolders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file(error) && Lower(entry.path().filename().string()) == wanted)
                return entry.path().string();
        }
    }
    return std::string();
}

std::string FaceFile(const String& face)
{
    std::string name;
    for (size_t i = 0; i < face.Length(); ++i) {
        if (face.c_str()[i] != ' ')
            name += face.c_str()[i];
    }
    std::string path = FindFontFile(name + ".ttf");
    return path.empty() ? FindFontFile(kDefaultFace) : path;
}

} // namespace

D3DXFont::~D3DXFont()
{
    delete mpTexture;
}

bool D3DXFont::Create(const String& faceName, int32_t pointSize)
{
    // The requested name is stored even when the default face's file is used, so the next request
    // for that name finds this entry.
    mFaceName = faceName;
    mPointSize = pointSize;
    if (pointSize <= 0 || pointSize > kMaxPointSize || !IsPlainFaceName(faceName)) {
        ConsoleLine(0, "Render") << "D3DXFontCache: no font \"" << faceName.c_str() << "\" of " << pointSize
                                 << " points";
        return false;
    }
    const std::string path = FaceFile(faceName);
    if (path.empty() || RenderDevice::GetDevice() == nullptr) {
        ConsoleLine(0, "Render") << "D3DXFontCache: no font file for \"" << faceName.c_str() << "\""
                                 << (path.empty() ? "" : " (no device)");
        return false;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        ConsoleLine(0, "Render") << "D3DXFontCache: \"" << path << "\" is not a font FreeType reads";
        if (library != nullptr)
            FT_Done_FreeType(library);
        return false;
    }
    // Points at the screen's 96 dots per inch, as a character height.
    mHeight = std::max(1, (pointSize * 96 + 36) / 72);
    // The 36 added above, half of 72, rounds to the nearest pixel: 11 points give 1092 / 72 = 15,
    // where 1056 / 72 would give 14.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(mHeight));
    mAscent = int32_t(face->size->metrics.ascender >> 6);

    // Glyphs in rows of a square-ish texture, one texel apart.
    const int cell = mHeight + 2;
    const int columns = 16;
    const int rows = (kCharCount + columns - 1) / columns;
    // Twice the estimated cells, rounded up to powers of two. At 12 points the height is 16 and
    // the cell 18, so 95 glyphs take 6 rows of 16: 576 texels become a width of 1024, and 216 a
    // height of 256.
    uint32_t width = 1, height = 1;
    while (width < uint32_t(columns * cell * 2))
        width <<= 1;
    while (height < uint32_t(rows * cell * 2))
        height <<= 1;
    // Held by the font from here on, so the failure path below need not free it: FindOrCreate
    // deletes the font, and the destructor deletes the texture.
    mpTexture = new ZarnTexture();
    uint32_t pitch = 0;
    uint8_t* texels = nullptr;
    // The copy below writes four bytes per texel, so a texture that came out in another format is
    // refused. The lock stands last in the condition so that it is tried only on a usable texture.
    if (!mpTexture->CreateWithFormat(width, height, gfx::Format::kA8R8G8B8) ||
        mpTexture->mD3DFormat != int32_t(gfx::Format::kA8R8G8B8) || (texels = mpTexture->Lock(0, pitch)) == nullptr) {
        ConsoleLine(0, "Render") << "D3DXFontCache: no " << width << "x" << height << " glyph texture";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    // Cleared row by row because pitch may exceed width * 4. Alpha 0 makes the gaps between glyphs
    // draw nothing.
    for (uint32_t y = 0; y < height; ++y)
        std::fill_n(texels + size_t(y) * pitch, size_t(width) * 4, uint8_t(0));
    int penX = 1, penY = 1, rowHeight = 0;
    for (int i = 0; i < kCharCount; ++i) {
        Glyph& g = mGlyphs[i];
        if (FT_Load_Char(face, FT_ULong(kFirstChar + i), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int w = int(bitmap.width), h = int(bitmap.rows);
        // A new row starts when the glyph and its one-texel gap would pass the right edge; it lies
        // below the tallest bitmap of the row just ended.
        if (penX + w + 1 > int(width)) {
            penX = 1;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        // The placing is stored before the bitmap test, so a space, or a glyph that found no room
        // in the texture, still moves the pen. Advances come in 1/64 pixel, and the shift by 6
        // leaves whole pixels.
        g.mAdvance = int16_t(slot->advance.x >> 6);
        g.mLeft = int16_t(slot->bitmap_left);
        g.mTop = int16_t(slot->bitmap_top);
        if (w <= 0 || h <= 0 || penY + h + 1 > int(height) || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue;
        g.mX = int16_t(penX);
        g.mY = int16_t(penY);
        g.mWidth = int16_t(w);
        g.mHeight = int16_t(h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            uint8_t* to = texels + size_t(penY + y) * pitch + size_t(penX) * 4;
            for (int x = 0; x < w; ++x) {
                // White texels with the glyph's coverage as alpha: the texture stage multiplies
                // them by the vertex colour, so one texture serves any text colour.
                to[4 * x + 0] = to[4 * x + 1] = to[4 * x + 2] = 255;
                to[4 * x + 3] = from[x];
            }
        }
        penX += w + 1;
        rowHeight = std::max(rowHeight, h);
    }
    mpTexture->Unlock(0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

int32_t D3DXFont::MeasureLine(const char* text, size_t length) const
{
    // Sums the whole-pixel advances DrawText moves its pen by, without kerning, so measured and
    // drawn widths agree. Bytes are taken singly: a two-byte UTF-8 character counts as two '?'.
    int32_t width = 0;
    for (size_t i = 0; i < length; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (c < kFirstChar || c >= kFirstChar + kCharCount)
            c = '?';
        width += mGlyphs[c - kFirstChar].mAdvance;
    }
    return width;
}

std::vector<std::pair<size_t, size_t>> D3DXFont::BreakLines(const String& text, int32_t width) const
{
    std::vector<std::pair<size_t, size_t>> lines;
    const char* s = text.c_str();
    const size_t n = text.Length();
    size_t start = 0;
    // The <= gives a text that ends in a line feed its empty last line: "a\n" yields (0, 1) and
    // (2, 2). Trailing spaces eaten by a break earn no such line.
    while (start <= n) {
        size_t end = start;
        size_t lastBreak = std::string::npos;
        // Grow the line word by word while it fits; a word wider than the line stands alone.
        while (end < n && s[end] != '\n') {
            size_t wordEnd = end;
            while (wordEnd < n && s[wordEnd] == ' ')
                ++wordEnd;
            while (wordEnd < n && s[wordEnd] != ' ' && s[wordEnd] != '\n')
                ++wordEnd;
            // The first word is accepted unmeasured; otherwise one wider than the line would leave
            // end at start and the outer loop would not advance. With 10-pixel characters and a
            // width of 50, "aaa bbb" measures 70 and splits into (0, 3) and (4, 7).
            if (lastBreak != std::string::npos && MeasureLine(s + start, wordEnd - start) > width)
                break;
            lastBreak = end = wordEnd;
        }
        lines.emplace_back(start, end);
        if (end >= n)
            break;
        start = end;
        // The break eats the line feed or the spaces it fell on.
        if (s[start] == '\n')
            ++start;
        else
            while (start < n && s[start] == ' ')
                ++start;
        if (start >= n && s[n - 1] != '\n')
            break;
    }
    return lines;
}

void D3DXFont::DrawText(const String& text, const RenderDevice::Rect& rect, uint32_t colour)
{
    gfx::Device* device = RenderDevice::GetDevice();
    if (device == nullptr || mpTexture == nullptr || text.Empty())
        return;
    using gfx::RenderState;
    using gfx::TransformType;
    // Pixels of the back buffer, y down, drawn over everything; the caller's transforms and
    // states come back afterwards.
    gfx::Matrix kept[3];
    const TransformType transforms[3] = {TransformType::kWorld, TransformType::kView, TransformType::kProjection};
    for (int i = 0; i < 3; ++i)
        device->GetTransform(transforms[i], kept[i]);
    // Each render state set below has to be in this list, or the caller would find it changed.
    const RenderState states[] = {RenderState::kZEnable,   RenderState::kZWriteEnable,    RenderState::kCullMode,
                                  RenderState::kAlphaBlendEnable, RenderState::kSrcBlend, RenderState::kDestBlend,
                                  RenderState::kBlendOp,   RenderState::kAlphaTestEnable};
    uint32_t keptStates[std::size(states)] = {};
    for (size_t i = 0; i < std::size(states); ++i)
        RenderDevice::GetRenderState(states[i], keptStates[i]);
    uint32_t keptFvf = device->GetFVF();

    int bufferWidth = 0, bufferHeight = 0;
    RenderDevice::GetScreenSize(bufferWidth, bufferHeight);
    gfx::Matrix projection;
    // Maps pixels to clip space: x becomes 2x / width - 1 and y becomes 1 - 2y / height, so in an
    // 800x600 buffer (400, 150) lands on (0, 0.5). The lower limit of 1 keeps the divisor off
    // zero.
    projection.m[0][0] = 2.0f / float(std::max(bufferWidth, 1));
    projection.m[1][1] = -2.0f / float(std::max(bufferHeight, 1));
    projection.m[3][0] = -1.0f;
    projection.m[3][1] = 1.0f;
    device->SetTransform(TransformType::kWorld, gfx::Matrix());
    device->SetTransform(TransformType::kView, gfx::Matrix());
    device->SetTransform(TransformType::kProjection, projection);
    RenderDevice::SetRenderState(RenderState::kZEnable, 0);
    RenderDevice::SetRenderState(RenderState::kZWriteEnable, 0);
    RenderDevice::SetRenderState(RenderState::kCullMode, gfx::Cull::kNone);
    RenderDevice::SetRenderState(RenderState::kAlphaTestEnable, 0);
    RenderDevice::SetRenderState(RenderState::kAlphaBlendEnable, 1);
    RenderDevice::SetRenderState(RenderState::kBlendOp, gfx::BlendOp::kAdd);
    RenderDevice::SetRenderState(RenderState::kSrcBlend, gfx::Blend::kSrcAlpha);
    RenderDevice::SetRenderState(RenderState::kDestBlend, gfx::Blend::kInvSrcAlpha);
    RenderDevice::SetTexture(0, mpTexture);
    RenderDevice::SetPixelShader(nullptr, 0);
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::SetFVF(gfx::Fvf::kPositionColourTex1);
    using gfx::TextureStageState;
    RenderDevice::SetTextureStageState(0, TextureStageState::kColorOp, gfx::TextureOp::kModulate);
    RenderDevice::SetTextureStageState(0, TextureStageState::kColorArg1, gfx::TextureArg::kTexture);
    RenderDevice::SetTextureStageState(0, TextureStageState::kColorArg2, gfx::TextureArg::kDiffuse);
    RenderDevice::SetTextureStageState(0, TextureStageState::kAlphaOp, gfx::TextureOp::kModulate);
    RenderDevice::SetTextureStageState(0, TextureStageState::kAlphaArg1, gfx::TextureArg::kTexture);
    RenderDevice::SetTextureStageState(0, TextureStageState::kAlphaArg2, gfx::TextureArg::kDiffuse);

    // The layout has to follow kPositionColourTex1: position, packed colour, one pair of texture
    // coordinates, 24 bytes in all.
    struct TextVertex {
        float x, y, z;
        uint32_t mColor;
        float u, v;
    };
    std::vector<TextVertex> vertices;
    const float tw = float(mpTexture->mWidth), th = float(mpTexture->mHeight);
    const int32_t lineHeight = std::max(mHeight, 1);
    int32_t y = rect.top;
    for (const auto& [start, end] : BreakLines(text, rect.right - rect.left)) {
        // Tested by the line's top, so the last line may reach past the rectangle: with 16-pixel
        // lines in a height of 40, lines start at 0, 16 and 32, and the third ends at 48.
        if (y >= rect.bottom)
            break;
        int32_t pen = rect.left;
        for (size_t i = start; i < end; ++i) {
            int c = static_cast<unsigned char>(text.c_str()[i]);
            if (c < kFirstChar || c >= kFirstChar + kCharCount)
                c = '?';
            const Glyph& g = mGlyphs[c - kFirstChar];
            if (g.mWidth > 0) {
                // y + mAscent is the baseline, and mTop is how far the bitmap rises above it: y
                // 100, ascent 15 and top 12 put the quad's upper edge at 103.
                const float x0 = float(pen + g.mLeft), y0 = float(y + mAscent - g.mTop);
                const float x1 = x0 + float(g.mWidth), y1 = y0 + float(g.mHeight);
                const float u0 = float(g.mX) / tw, v0 = float(g.mY) / th;
                const float u1 = float(g.mX + g.mWidth) / tw, v1 = float(g.mY + g.mHeight) / th;
                const TextVertex quad[6] = {{x0, y0, 0, colour, u0, v0}, {x1, y0, 0, colour, u1, v0},
                                            {x0, y1, 0, colour, u0, v1}, {x1, y0, 0, colour, u1, v0},
                                            {x1, y1, 0, colour, u1, v1}, {x0, y1, 0, colour, u0, v1}};
                vertices.insert(vertices.end(), std::begin(quad), std::end(quad));
            }
            pen += g.mAdvance;
        }
        y += lineHeight;
    }
    if (!vertices.empty())
        device->DrawPrimitiveUP(gfx::PrimitiveType::kTriangleList, uint32_t(vertices.size() / 3), vertices.data(),
                                sizeof(TextVertex));

    for (int i = 0; i < 3; ++i)
        device->SetTransform(transforms[i], kept[i]);
    for (size_t i = 0; i < std::size(states); ++i)
        RenderDevice::SetRenderState(states[i], keptStates[i]);
    RenderDevice::SetFVF(keptFvf);
}

D3DXFontCache::Entry* D3DXFontCache::FindOrCreate(const String& faceName, int32_t pointSize)
{
    FontList& list = TheFontList();
    for (Entry* e = list.mpHead; e != nullptr; e = e->mpNext) {
        // Lengths are compared first so that std::equal stays inside the stored name. Two
        // spellings of one face, such as "DejaVu Sans" and "DejaVuSans", get separate entries.
        if (e->mPointSize == pointSize && e->mFaceName.Length() == faceName.Length() &&
            std::equal(faceName.c_str(), faceName.c_str() + faceName.Length(), e->mFaceName.c_str()))
            return e;
    }
    Entry* entry = new (std::nothrow) Entry();
    if (entry == nullptr)
        return nullptr;
    // A font that could not be made is not kept: the next call tries again.
    if (!entry->Create(faceName, pointSize)) {
        delete entry;
        return nullptr;
    }
    entry->mpPrev = list.mpTail;
    if (list.mpTail != nullptr)
        list.mpTail->mpNext = entry;
    else
        list.mpHead = entry;
    list.mpTail = entry;
    ++list.mCount;
    return entry;
}

void D3DXFontCache::ReleaseAll()
{
    FontList& list = TheFontList();
    // The list moves on before the old head is deleted, as its mpNext goes with it. Each deletion
    // also deletes the font's texture, and pointers handed out by FindOrCreate are dead
    // afterwards.
    while (Entry* head = list.mpHead) {
        list.mpHead = head->mpNext;
        if (list.mpHead != nullptr)
            list.mpHead->mpPrev = nullptr;
        delete head;
        --list.mCount;
    }
    list.mpTail = nullptr;
    list.mCount = 0;
}

int32_t D3DXFontCache::GetCount()
{
    return TheFontList().mCount;
}

// Affects later file searches only; fonts already in the list keep their glyphs.
void D3DXFontCache::SetFontFolders(std::vector<std::string> folders)
{
    TheFontList().mFolders = std::move(folders);
}

const std::vector<std::string>& D3DXFontCache::GetFontFolders()
{
    return TheFontList().mFolders;
}
