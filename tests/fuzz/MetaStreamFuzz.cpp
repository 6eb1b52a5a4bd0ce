// Opens a MetaStream over arbitrary bytes and reads it the way serializers do. The first byte
// chooses the start offset and the next eight a script of reads; the rest is the file.
#include "foundation/DebugOutput.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"
#include "meta/FileMemory.h"

#include <cstddef>
#include <cstdint>

namespace {
// Treats part of the input as a small program for one MetaStream: entering and leaving blocks,
// skipping, advancing, and reading strings or raw bytes. Once the stream opens, its version
// entries are looked up, then up to 64 steps run unless the stream fails sooner. A depth count
// pairs the block calls, so blocks still open are ended before the close.
struct ZarnTexture {};
} // namespace

template <>
struct MetaType<ZarnTexture> {
    static const char* TypeInfoName() { return "class ZarnTexture"; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        GetMetaClassDescription<int>();
        GetMetaClassDescription<String>();
        GetMetaClassDescription<ZarnTexture>();
        return true;
    }();
    (void)sReady;
    // Nine bytes are the offset and the script, so an input of exactly nine gives an empty file.
    if (size < 9 || size > (1u << 20))
        return 0;
    const int startOffset = data[0] & 0x0F;
    const uint8_t* script = data + 1;
    auto* file = new FileMemory();
    file->Write(data + 9, int(size - 9));
    file->Seek(0, FileInterface::kSeekSet);

    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.bin"), startOffset))
        return 0;
    for (int i = 0; i < stream.GetVersionInfoCount(); ++i)
        stream.FindVersionInfo(GetMetaClassDescription<int>());

    int depth = 0;
    for (int step = 0; step < 64 && !stream.IsFailed(); ++step) {
        // A slot keeps its case on every pass, since 8 * 37 = 296 is a multiple of 8, but op >> 3
        // changes: a zero first byte gives 0 at step 0 and 40 at step 8.
        const uint8_t op = uint8_t(script[step % 8] ^ (step * 37));
        uint8_t buffer[64];
        switch (op & 7) {
        case 0: {
            String s;
            stream.SerializeString(s);
            break;
        }
        case 1:
            if (depth < 16 && stream.BeginBlock())
                ++depth;
            break;
        case 2:
            if (depth > 0) {
                stream.EndBlock();
                --depth;
            }
            break;
        case 3:
            stream.SkipToEndOfBlock();
            break;
        case 4:
            stream.Advance(op >> 3);
            break;
        case 5:
            // op >> 3 is at most 31, so the largest read is 63 bytes and fits the 64-byte buffer.
            stream.ReadData(buffer, 1 + (op >> 3) * 2);
            break;
        case 6:
            stream.ReadData(buffer, 4);
            break;
        default:
            stream.GetPosition();
            break;
        }
    }
    while (depth-- > 0)
        stream.EndBlock();
    stream.Close();
    return 0;
}
