// Reads a ".font" file (its stream header, the font's members, the glyph array and the texture
// pages) from arbitrary bytes on a recording device, then asks for the glyph of every character
// code: every input loads or fails, never crashes, and a loaded font answers every code.
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "render/text/Font.h"
#include "resources/FileMemory.h"

#include "gfx/RecordingDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static gfx::RecordingDriver* sDriver = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Font>();
        auto driver = std::make_unique<gfx::RecordingDriver>();
        gfx::RecordingDriver* kept = driver.get();
        RenderDevice::SetDriver(std::move(driver));
        RenderDevice::CreateDevice(nullptr);
        return kept;
    }();
    if (size > (1u << 20))
        return 0;
    sDriver->ClearCalls();
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.font")))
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
