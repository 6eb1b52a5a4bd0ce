// The demo's music: a two-second chord as an audio file ("aud"), encoded from a WAV written for
// the purpose at 44100 Hz and resampled to 22050 Hz on the way, as game makers convert theirs.

#include "ResourceWriter.h"

#include "WavBytes.h"

#include "sound/AudioData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;

bool WriteDemoMusic(ResourceWriterContext& context)
{
    const char* const kSource = "demo_music_source.wav";
    // 2 s of A and E, one in each ear, at a third of full scale.
    const size_t frames = kRate * 2;
    std::vector<int16_t> pcm(frames * kChannels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        pcm[2 * i] = int16_t(std::lround(0.33 * 32767.0 * std::sin(2.0 * M_PI * 220.0 * t)));
        pcm[2 * i + 1] = int16_t(std::lround(0.33 * 32767.0 * std::sin(2.0 * M_PI * 330.0 * t)));
    }
    const std::string sourcePath = context.GetHostFolder() + "/" + kSource;
    const std::vector<uint8_t> wav = WavBytes(pcm, kChannels, kRate);
    {
        std::ofstream out(sourcePath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
        if (!out) {
            std::fprintf(stderr, "zarnres: cannot write %s\n", kSource);
            return false;
        }
    }
    AudioData header;
    header.mFilename = kSource;
    header.mLength = 2.0f;
    header.mFormatTag = 1;
    header.mChannels = kChannels;
    header.mSamplesPerSec = kRate;
    header.mAvgBytesPerSec = kRate * kChannels * 2;
    header.mBlockAlign = kChannels * 2;
    header.mBitsPerSample = 16;
    const bool ok = context.WriteAudio("demo_music.aud", sourcePath, header, 4.0f, 22050);
    std::remove(sourcePath.c_str());  // the game ships only the audio file
    return ok;
}

ResourceWriter sDemoMusic("demo-music", "the demo's music (aud, from a WAV)", &WriteDemoMusic);

} // namespace
