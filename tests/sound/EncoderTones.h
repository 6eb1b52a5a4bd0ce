#pragma once
// Inputs for the encoder made from test tones: WAV files in any layout its reader takes, with room
// for the oddities it must get past.

#include "platform/audio/ToneFiles.h"

#include <cmath>
#include <cstring>

namespace enctest {

// A sine tone as a WAV file of the layout given.
struct WavLayout {
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    int tag = 1;                // 1 integer PCM, 3 float
    uint32_t fmtLength = 16;    // bytes past 16 are zeros
    tone::Bytes beforeData;     // whole chunks put between "fmt " and "data"
};

inline tone::Bytes SineWav(double hz, double amplitude, double seconds, const WavLayout& layout)
{
    const size_t frames = size_t(std::lround(seconds * layout.rate));
    tone::Bytes data;
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * hz * double(i) / layout.rate);
        for (int c = 0; c < layout.channels; ++c) {
            if (layout.tag == 3) {
                const float f = float(v);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                tone::PutLE(data, u, 4);
            } else if (layout.bits == 8) {
                data.push_back(uint8_t(std::lround(v * 127.0) + 128));
            } else {
                const double full = double(uint64_t(1) << (layout.bits - 1)) - 1;
                tone::PutLE(data, uint32_t(int32_t(std::llround(v * full))), layout.bits / 8);
            }
        }
    }
    tone::Bytes out;
    tone::PutTag(out, "RIFF");
    tone::PutLE(out, uint32_t(4 + 8 + layout.fmtLength + layout.beforeData.size() + 8 + data.size()), 4);
    tone::PutTag(out, "WAVE");
    tone::PutTag(out, "fmt ");
    tone::PutLE(out, layout.fmtLength, 4);
    const int bytes = layout.tag == 3 ? 4 : layout.bits / 8;
    tone::PutLE(out, uint32_t(layout.tag), 2);
    tone::PutLE(out, uint32_t(layout.channels), 2);
    tone::PutLE(out, uint32_t(layout.rate), 4);
    tone::PutLE(out, uint32_t(layout.rate * layout.channels * bytes), 4);
    tone::PutLE(out, uint32_t(layout.channels * bytes), 2);
    tone::PutLE(out, uint32_t(layout.bits), 2);
    for (uint32_t i = 16; i < layout.fmtLength; ++i)
        out.push_back(0);
    out.insert(out.end(), layout.beforeData.begin(), layout.beforeData.end());
    tone::PutTag(out, "data");
    tone::PutLE(out, uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace enctest
