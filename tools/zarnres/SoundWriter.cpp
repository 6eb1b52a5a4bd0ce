// An audio file ("aud": Ogg Vorbis behind the engine's header) from a WAV file, which SoundPlay
// and AudioPlay then play under the name given.
//
//   zarnres <folder> sound door.aud door.wav

#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "sound/AudioData.h"

#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The WAV's layout, read by the audio layer that plays sounds; false when it is no WAV it plays.
bool ReadWavFormat(const std::string& path, audio::PcmFormat& format)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::unique_ptr<audio::SoundFile> file;
    std::unique_ptr<audio::SoundDecoder> decoder;
    if (audio::SoundFile::Open(path.c_str(), audio::SoundFile::HostCallbacks(), 0, 0, file) != audio::Result::kOk ||
        audio::OpenDecoder(std::move(file), audio::kModeDefault, nullptr, decoder) != audio::Result::kOk)
        return false;
    format = decoder->GetFormat();
    return format.type == audio::SoundType::kWav && format.lengthKnown && format.frames > 0 && format.rate > 0;
}

bool WriteSound(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("sound", args[0], "aud"))
        return false;
    audio::PcmFormat format;
    if (!ReadWavFormat(args[1], format)) {
        std::fprintf(stderr, "zarnres sound: %s is not a WAV file with sound in it (PCM, float, A-law or mu-law)\n",
                     args[1].c_str());
        return false;
    }
    AudioData header;
    header.mFilename = std::filesystem::path(args[1]).filename().string().c_str();
    header.mLength = float(double(format.frames) / format.rate);
    header.mFormatTag = 1;
    header.mChannels = uint16_t(format.channels);
    header.mSamplesPerSec = uint32_t(format.rate);
    header.mBitsPerSample = 16;
    header.mBlockAlign = uint16_t(format.channels * 2);
    header.mAvgBytesPerSec = header.mSamplesPerSec * header.mBlockAlign;
    return context.WriteAudio(args[0].c_str(), args[1], header, 4.0f, format.rate);
}

ResourceWriter sSound("sound", "<name.aud> <file.wav>", "an audio file (Ogg Vorbis inside) from a WAV file",
                      &WriteSound);

} // namespace
