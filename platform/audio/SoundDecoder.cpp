/*
 * Picks the decoder for a sound's bytes and hands it back with its header read. OpenDecoder takes
 * raw PCM on the caller's word, through OpenRaw; other data goes to Sniff, which looks at the
 * first 12 bytes and leaves a guess as the failure detail in case nothing matches. A WAV, AIFF or
 * Ogg match clears that guess before the header is read, so a later refusal does not carry it.
 */
#include "audio/SoundDecoder.h"

#include "audio/PcmDecoder.h"
#include "audio/SoundFile.h"
#include "audio/VorbisDecoder.h"

#include <cstdio>
#include <cstring>

namespace audio {

namespace {

enum class Container { kUnknown, kWav, kAiff, kOgg };

// What an unknown file most likely is, for the failure detail.
const char* GuessKind(const uint8_t* head, uint32_t got)
{
    if (got >= 4 && std::memcmp(head, "MThd", 4) == 0)
        return "a MIDI file, which this engine does not play";
    // Without an ID3 tag an MP3 frame is told by its 11 set sync bits: FF FB passes, as FB & E0 is
    // E0.
    if ((got >= 3 && std::memcmp(head, "ID3", 3) == 0) || (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return "an MP3 file, which this engine does not play";
    if (got >= 4 && std::memcmp(head, "RIFF", 4) == 0)
        return "a RIFF file that is not a WAV";
    return "not a WAV, AIFF or Ogg Vorbis file";
}

Container Sniff(SoundFile& file)
{
    uint8_t head[12] = {};
    const uint32_t got = file.Read(head, sizeof(head));
    // Back to the start, so that whichever decoder gets the file finds it at its first byte.
    file.Seek(0);
    SetFailureDetail(GuessKind(head, got));
    // RF64 is the WAV of more than 4 GB, its sizes in a "ds64" chunk.
    if (got >= 12 && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        return Container::kWav;
    if (got >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
        (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        return Container::kAiff;
    if (got >= 4 && std::memcmp(head, "OggS", 4) == 0)
        return Container::kOgg;
    // MP3, MIDI, WMA, tracker modules and anything else are not decoded here.
    return Container::kUnknown;
}

Result OpenRaw(std::unique_ptr<SoundFile> file, const CreateSoundExInfo* exinfo, std::unique_ptr<SoundDecoder>& decoder)
{
    if (!exinfo || exinfo->format != SoundFormat::kPcm16 || !IsPlayableLayout(exinfo->numChannels, exinfo->defaultFrequency))
        return Result::kErrInvalidParam;
    // A trailing part of a frame is dropped: 1003 bytes of stereo at 4 bytes a frame make 250
    // frames.
    const uint64_t frames = file->GetSize() / (2u * uint32_t(exinfo->numChannels));
    std::unique_ptr<PcmDecoder> pcm(new PcmDecoder(std::move(file)));
    pcm->SetLayout(SoundType::kRaw, PcmDecoder::Sample::kS16LE, exinfo->numChannels, exinfo->defaultFrequency, 0,
                   frames);
    decoder = std::move(pcm);
    return Result::kOk;
}

} // namespace

// The channel count is judged first, so a file wrong in both is refused for its channels. Call it
// for a layout already found unplayable, since it returns an error whatever it is given.
Result RefuseLayout(const char* kind, int64_t channels, double rate)
{
    char detail[160];
    if (channels != 1 && channels != 2) {
        std::snprintf(detail, sizeof detail, "%s of %lld channels; this engine plays mono and stereo sounds", kind,
                      static_cast<long long>(channels));
    } else {
        std::snprintf(detail, sizeof detail, "%s at %.0f Hz; this engine plays %d to %d Hz", kind, rate,
                      int(SoundDecoder::kMinRate), int(SoundDecoder::kMaxRate));
    }
    SetFailureDetail(detail);
    return Result::kErrFormat;
}

Result OpenDecoder(std::unique_ptr<SoundFile> file, Mode mode, const CreateSoundExInfo* exinfo,
                   std::unique_ptr<SoundDecoder>& decoder)
{
    decoder.reset();
    if (!file)
        return Result::kErrInvalidParam;
    if (mode & kModeOpenRaw)
        return OpenRaw(std::move(file), exinfo, decoder);

    const Container kind = Sniff(*file);
    switch (kind) {
    case Container::kWav:
    case Container::kAiff: {
        const bool wav = kind == Container::kWav;
        // The file moves into the decoder before the header is read, so a refused header frees
        // both on return and the caller's decoder stays empty.
        std::unique_ptr<PcmDecoder> pcm(new PcmDecoder(std::move(file)));
        SetFailureDetail(nullptr);
        const Result result = wav ? ReadWavHeader(*pcm) : ReadAiffHeader(*pcm);
        if (result != Result::kOk)
            return result;
        decoder = std::move(pcm);
        return Result::kOk;
    }
    case Container::kOgg: SetFailureDetail(nullptr); return OpenVorbisDecoder(file, decoder);
    case Container::kUnknown: break;
    }
    // A suggested Ogg type names what the data should have been.
    if (exinfo && exinfo->suggestedSoundType == SoundType::kOggVorbis)
        return Result::kErrFileBad;
    return Result::kErrFormat;
}

} // namespace audio
