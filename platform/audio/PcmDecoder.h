#pragma once
// Uncompressed PCM (and the two G.711 companded codings) at a known place in the file: WAV, AIFF
// and AIFC, and headerless raw data.
// The container readers fill in the layout; reading and seeking are common.

#include "audio/SoundDecoder.h"

namespace audio {

class PcmDecoder : public SoundDecoder {
public:
    enum class Sample { kU8, kS8, kS16LE, kS16BE, kS24LE, kS24BE, kS32LE, kS32BE, kF32LE, kF32BE, kALaw, kMuLaw };

    explicit PcmDecoder(std::unique_ptr<SoundFile> file);
    ~PcmDecoder() override;

    int32_t Read(int16_t* out, int32_t frames) override;
    bool Seek(uint64_t frame) override;

    // For the readers: the data lies at dataStart, frames frames of the sample kind.
    void SetLayout(SoundType type, Sample sample, int32_t channels, int32_t rate, uint32_t dataStart, uint64_t frames);
    SoundFile& File() { return *mpFile; }

private:
    std::unique_ptr<SoundFile> mpFile;
    Sample mSample = Sample::kS16LE;
    uint32_t mDataStart = 0;
    uint64_t mPosition = 0;
    int32_t mFrameBytes = 2;
};

// The bytes one sample of the kind takes in the file.
int32_t BytesPerSample(PcmDecoder::Sample sample);

Result ReadWavHeader(PcmDecoder& decoder);
Result ReadAiffHeader(PcmDecoder& decoder);

} // namespace audio
