// Reads a ".font" file (its stream header, the font's members, the glyph array and the texture
// pages) from arbitrary bytes on a recording device, then asks for the glyph of every character
// code: every input loads or fails, never crashes, and a loaded font answers every code with one
// of its own glyphs, and every glyph with ink of its own table or none.
#include "RecordingDeviceFuzz.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "render/text/Font.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = StartFuzzRecordingDevice([] {
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Font>();
    });
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    MetaStream stream;
    if (!OpenFuzzStream(stream, data, size, "fuzz.font"))
        return 0;
    Font font;
    const bool read = Font::MetaOperation_Serialize(&font, GetMetaClassDescription<Font>(), nullptr, &stream) !=
                      eMetaOp_Fail;
    stream.Close();
    if (read) {
        // A glyph, its ink and a glyph of no width all lie in the table; the ink only past the
        // glyphs of the codes.
        const auto inside = [&font](const Font::GlyphInfo* glyph, int32_t from, int32_t to) {
            return glyph >= font.mGlyphInfo.begin() + from && glyph < font.mGlyphInfo.begin() + to;
        };
        const int32_t codes = font.GetCodeCount();
        const int32_t size = font.mGlyphInfo.GetSize();
        if (codes < 0 || codes > size)
            std::abort();
        for (int code = -1; code < 600; ++code) {
            const Font::GlyphInfo* glyph = font.GetGlyph(code);
            if ((glyph == nullptr) != font.mGlyphInfo.IsEmpty() || (glyph && !inside(glyph, 0, codes)))
                std::abort();
            const Font::GlyphInfo* ink = font.GetGlyphInk(glyph);
            if (ink != nullptr && !inside(ink, codes, size))
                std::abort();
            const Font::GlyphInfo* noWidth = font.GetGlyphOfNoWidth(code);
            if (noWidth != nullptr && !inside(noWidth, 0, codes))
                std::abort();
        }
    }
    return 0;
}
