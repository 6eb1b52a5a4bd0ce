// The demo's sound effect: a short chime as a plain 16-bit WAV file, which the audio layer
// decodes itself.

#include "ResourceWriter.h"

#include "WavBytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool WriteDemoChime(ResourceWriterContext& context)
{
    constexpr uint32_t kRate = 22050;
    // 0.5 s of 880 Hz at half of full scale.
    std::vector<int16_t> pcm(kRate / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(0.5 * 32767.0 * std::sin(2.0 * M_PI * 880.0 * double(i) / kRate)));
    return context.WriteBytes("demo_chime.wav", WavBytes(pcm, 1, kRate));
}

ResourceWriter sDemoChime("demo-chime", "the demo's sound effect (wav)", &WriteDemoChime);

} // namespace
