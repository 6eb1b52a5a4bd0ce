// Reads a ".font" file (its stream header, the font's members, the glyph array and the texture
// pages) from arbitrary bytes on a recording device, then asks for the glyph of every character
// code: every input loads or fails, never crashes, and a loaded font answers every code with one
// of its own glyphs.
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
        for (int code = 0; code < 256; ++code) {
            const Font::GlyphInfo* glyph = font.GetGlyph(code);
            if ((glyph == nullptr) != font.mGlyphInfo.IsEmpty() ||
                (glyph && (glyph < font.mGlyphInfo.begin() || glyph >= font.mGlyphInfo.end())))
                std::abort();
        }
    }
    return 0;
}
