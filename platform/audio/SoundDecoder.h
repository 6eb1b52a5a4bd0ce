#pragma once
// Turns the bytes of one sound into interleaved 16-bit PCM, mono or stereo. Opening reads and
// checks the header; a damaged or unknown file is refused there. Data that turns out damaged
// later is left out (the sound plays on after it, or ends there), and the decoder notes it.

#include "audio/AudioTypes.h"

#include <atomic>
#include <memory>

namespace audio {

class SoundFile;

struct PcmFormat {
    SoundType type = SoundType::kUnknown;
    int32_t channels = 0;  // 1 or 2
    int32_t rate = 0;      // frames per second
    int32_t bits = 16;     // of the stored data
    uint64_t frames = 0;   // valid when lengthKnown
    bool lengthKnown = false;
};

class SoundDecoder {
public:
    static constexpr int32_t kMinRate = 1000;
    static constexpr int32_t kMaxRate = 192000;

    virtual ~SoundDecoder() = default;

    const PcmFormat& GetFormat() const { return mFormat; }
    // Up to frames frames; fewer only at the end of the data (or where it is damaged).
    virtual int32_t Read(int16_t* out, int32_t frames) = 0;
    // False when the frame cannot be reached; the position is then unspecified.
    virtual bool Seek(uint64_t frame) = 0;
    // Whether a read left out damaged data so far; any thread may ask while another decodes.
    bool LeftOutDamage() const { return mbLeftOutDamage.load(std::memory_order_relaxed); }

protected:
    void NoteDamage() { mbLeftOutDamage.store(true, std::memory_order_relaxed); }

    PcmFormat mFormat;
    std::atomic<bool> mbLeftOutDamage{false};
};

// Chooses the decoder from the data (or raw PCM for kModeOpenRaw) and reads the header. The
// decoder owns the file from then on.
Result OpenDecoder(std::unique_ptr<SoundFile> file, Mode mode, const CreateSoundExInfo* exinfo,
                   std::unique_ptr<SoundDecoder>& decoder);

// Shared by the decoders: a channel count and rate this layer mixes.
inline bool IsPlayableLayout(int64_t channels, double rate)
{
    return (channels == 1 || channels == 2) && rate >= SoundDecoder::kMinRate && rate <= SoundDecoder::kMaxRate;
}

// kErrFormat for a layout IsPlayableLayout refuses, with what it is and what plays as the failure
// detail; kind names the file ("a WAV").
Result RefuseLayout(const char* kind, int64_t channels, double rate);

} // namespace audio
