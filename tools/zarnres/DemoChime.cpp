// The demo's sound effect: a short chime as a plain 16-bit WAV file, which the audio layer
// decodes itself.

#include "ResourceWriter.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A RIFF file of one "fmt " chunk (PCM) and one "data" chunk.
std::vector<uint8_t> Wav(const std::vector<int16_t>& pcm, uint32_t rate)
{
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    std::vector<uint8_t> out(44 + dataBytes);
    uint8_t* p = out.data();
    std::copy_n("RIFF", 4, p);
    StoreU32LE(p + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    StoreU32LE(p + 16, 16);
    StoreU16LE(p + 20, 1);  // PCM
    StoreU16LE(p + 22, 1);  // mono
    StoreU32LE(p + 24, rate);
    StoreU32LE(p + 28, rate * 2);
    StoreU16LE(p + 32, 2);
    StoreU16LE(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    StoreU32LE(p + 40, dataBytes);
    for (size_t i = 0; i < pcm.size(); ++i)
        StoreU16LE(p + 44 + 2 * i, uint16_t(pcm[i]));
    return out;
}

bool WriteDemoChime(ResourceWriterContext& context)
{
    constexpr uint32_t kRate = 22050;
    // 0.5 s of 880 Hz at half of full scale.
    std::vector<int16_t> pcm(kRate / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 880.0 * double(i) / kRate)));
    return context.WriteBytes("demo_chime.wav", Wav(pcm, kRate));
}

ResourceWriter sDemoChime("demo-chime", "the demo's sound effect (wav)", &WriteDemoChime);

} // namespace
