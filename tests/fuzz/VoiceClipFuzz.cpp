// A voice clip ("vox") loaded from arbitrary bytes, its decoder opened, then range reads across
// and past its packets. The first 8 bytes choose four reads (a start and a length each); the
// clip is the rest.
#include "FuzzBytesDirectory.h"

#include "foundation/ByteOrder.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "sound/SoundMeta.h"
#include "sound/SpeexCodec.h"
#include "sound/VoiceData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        SoundMeta::RegisterTypes();
        return &FuzzBytesDirectory::Mount(".vox");
    }();
    constexpr size_t kReads = 8;
    if (size < kReads || size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data + kReads, data + size);
    VoiceData* voice = SoundMeta::LoadVoiceData(String("fuzz.vox"));
    if (voice == nullptr)
        return 0;
    SpeexDecoder decoder;
    if (voice->OpenDecoder(decoder)) {
        int32_t last = -1;
        static int16_t out[4096];
        for (size_t i = 0; i < kReads; i += 2) {
            const int64_t first = int64_t(LoadU16LE(data + i)) * 3;
            const int64_t count = 1 + int64_t(data[i] ^ data[i + 1]) * 16;
            voice->ReadSamples(decoder, last, first, first + count, out, uint32_t(count * 2));
        }
        voice->Read(decoder, last, 0.0f, 0.1f, out, sizeof(out));
    }
    GetMetaClassDescription<VoiceData>()->Delete(voice);
    return 0;
}
