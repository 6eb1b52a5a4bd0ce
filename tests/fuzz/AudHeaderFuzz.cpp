// An audio file's header ("aud") loaded from arbitrary bytes: where its Ogg data begins and how
// long it is must come out within the file.
#include "FuzzBytesDirectory.h"

#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "sound/AudioData.h"
#include "sound/SoundMeta.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        SoundMeta::RegisterTypes();
        return &FuzzBytesDirectory::Mount(".aud");
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    AudioData* audio = SoundMeta::LoadAudioData(String("fuzz.aud"));
    if (audio == nullptr)
        return 0;
    if (audio->mHeaderLength < 0 || size_t(audio->mHeaderLength) + size_t(audio->mDataLength) != size)
        std::abort();
    GetMetaClassDescription<AudioData>()->Delete(audio);
    return 0;
}
