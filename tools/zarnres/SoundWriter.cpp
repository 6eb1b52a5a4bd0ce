// An audio file ("aud": Ogg Vorbis behind the engine's header) from a WAV file, which SoundPlay
// and AudioPlay then play under the name given.
//
//   zarnres <folder> sound door.aud door.wav

#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "sound/AudioData.h"

#include "audio/AudioResult.h"
#include "audio/SoundDecoder.h"
#include "audio/SoundFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Whether the file begins as a WAV does (RF64 being the WAV of more than 4 GB).
bool IsWav(const std::string& path)
{
    char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    const size_t got = file != nullptr ? std::fread(head, 1, sizeof head, file) : 0;
    if (file != nullptr)
        std::fclose(file);
    return got == sizeof head && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The WAV's layout, read by the audio layer that plays sounds; false, with the line that says why,
// when it is no WAV it plays.
bool ReadWavFormat(const std::string& path, audio::PcmFormat& format)
{
    std::error_code ec;
    std::unique_ptr<audio::SoundFile> file;
    std::unique_ptr<audio::SoundDecoder> decoder;
    audio::SetFailureDetail(nullptr);
    audio::Result result = audio::Result::kErrFileNotFound;
    if (std::filesystem::is_regular_file(path, ec)) {
        result = audio::SoundFile::Open(path.c_str(), audio::SoundFile::HostCallbacks(), 0, 0, file);
        if (result == audio::Result::kOk)
            result = audio::OpenDecoder(std::move(file), audio::kModeDefault, nullptr, decoder);
    }
    if (result == audio::Result::kOk) {
        format = decoder->GetFormat();
        if (format.type == audio::SoundType::kWav && format.lengthKnown && format.frames > 0 && format.rate > 0)
            return true;
    }
    // A WAV the engine would not play gets the engine's reason; anything else is no WAV.
    const char* detail = audio::FailureDetail();
    if (result != audio::Result::kOk && IsWav(path)) {
        std::fprintf(stderr, "zarnres sound: %s cannot be used: %s%s%s%s\n", path.c_str(), audio::ResultText(result),
                     *detail != '\0' ? " (" : "", detail, *detail != '\0' ? ")" : "");
    } else {
        std::fprintf(stderr, "zarnres sound: %s is not a WAV file with sound in it (PCM, float, A-law or mu-law)\n",
                     path.c_str());
    }
    return false;
}

bool WriteSound(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("sound", args[0], "aud"))
        return false;
    audio::PcmFormat format;
    if (!ReadWavFormat(args[1], format))
        return false;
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
