// Arbitrary bytes opened as a sound file (WAV, AIFF/AIFC, Ogg Vorbis, or raw PCM when asked)
// through memory file callbacks, then decoded a few blocks, sought and decoded again. The first
// byte picks the options: bit 0 raw PCM, bit 1 stereo, bit 2 an Ogg type suggested, bit 3 reads
// that come up short.
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
    uint32_t maxRead;
};
Input gInput;

audio::Result Open(const char*, uint32_t* size, void** handle, void*)
{
    gInput.position = 0;
    *size = gInput.size;
    *handle = &gInput;
    return audio::Result::kOk;
}

audio::Result Close(void*) { return audio::Result::kOk; }

audio::Result Read(void* handle, void* buffer, uint32_t size, uint32_t* read)
{
    Input& in = *static_cast<Input*>(handle);
    uint32_t n = size < in.size - in.position ? size : in.size - in.position;
    n = n < in.maxRead ? n : in.maxRead;
    std::memcpy(buffer, in.data + in.position, n);
    in.position += n;
    *read = n;
    return n == size ? audio::Result::kOk : audio::Result::kErrFileEof;
}

audio::Result Seek(void* handle, uint32_t position)
{
    Input& in = *static_cast<Input*>(handle);
    if (position > in.size)
        return audio::Result::kErrFileBad;
    in.position = position;
    return audio::Result::kOk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t options = data[0];
    gInput = Input{data + 1, uint32_t(size - 1), 0, (options & 8) ? 13u : ~0u};

    audio::FileCallbacks callbacks;
    callbacks.open = Open;
    callbacks.close = Close;
    callbacks.read = Read;
    callbacks.seek = Seek;
    audio::CreateSoundExInfo exinfo;
    exinfo.numChannels = (options & 2) ? 2 : 1;
    exinfo.defaultFrequency = 22050;
    exinfo.format = audio::SoundFormat::kPcm16;
    if (options & 4)
        exinfo.suggestedSoundType = audio::SoundType::kOggVorbis;

    std::unique_ptr<audio::SoundFile> file;
    if (audio::SoundFile::Open("fuzz", callbacks, 0, 0, file) != audio::Result::kOk)
        return 0;
    std::unique_ptr<audio::SoundDecoder> decoder;
    const audio::Mode mode = (options & 1) ? audio::kModeOpenRaw : audio::kModeDefault;
    if (audio::OpenDecoder(std::move(file), mode, &exinfo, decoder) != audio::Result::kOk)
        return 0;

    int16_t block[2 * 1024];
    for (int i = 0; i < 16 && decoder->Read(block, 1024) == 1024; ++i) {
    }
    const audio::PcmFormat& format = decoder->GetFormat();
    if (decoder->Seek(format.lengthKnown ? format.frames / 2 : 100))
        for (int i = 0; i < 4 && decoder->Read(block, 1024) == 1024; ++i) {
        }
    return 0;
}
