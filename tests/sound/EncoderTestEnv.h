#pragma once
// What the encoder tests share: its messages caught in memory, its inputs made from test tones,
// and its output decoded again (through libvorbisfile) to be measured by level and frequency.

#include "platform/audio/ToneFiles.h"
#include "platform/os/TempFolder.h"

#include "sound/VorbisEncoder.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace enctest {

// The encoder's two streams, kept in memory.
class CapturedLog {
public:
    CapturedLog()
    {
        mLog.mpOut = open_memstream(&mpOut, &mOutSize);
        mLog.mpErr = open_memstream(&mpErr, &mErrSize);
    }
    ~CapturedLog()
    {
        std::fclose(mLog.mpOut);
        std::fclose(mLog.mpErr);
        std::free(mpOut);
        std::free(mpErr);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    EncoderLog& Log() { return mLog; }
    std::string Out()
    {
        std::fflush(mLog.mpOut);
        return std::string(mpOut, mOutSize);
    }
    std::string Err()
    {
        std::fflush(mLog.mpErr);
        return std::string(mpErr, mErrSize);
    }

private:
    EncoderLog mLog;
    char* mpOut = nullptr;
    char* mpErr = nullptr;
    size_t mOutSize = 0;
    size_t mErrSize = 0;
};

inline int RunTalvik(std::vector<std::string> args, CapturedLog& log)
{
    args.insert(args.begin(), "talvik");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    return EncoderMain(int(argv.size()), argv.data(), log.Log());
}

inline std::string Text(const tone::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct Decoded {
    bool ok = false;
    int channels = 0;
    long rate = 0;
    uint32_t serial = 0;
    std::vector<std::vector<float>> samples;  // per channel
};

inline Decoded Decode(const std::string& path)
{
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return d;
    const vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    d.serial = uint32_t(ov_serialnumber(&file, -1));
    d.samples.resize(size_t(d.channels));
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got < 0) {
            ov_clear(&file);
            return d;
        }
        if (got == 0)
            break;
        for (int c = 0; c < d.channels; ++c)
            d.samples[size_t(c)].insert(d.samples[size_t(c)].end(), pcm[c], pcm[c] + got);
    }
    ov_clear(&file);
    d.ok = true;
    return d;
}

// Measured over the middle of a signal, away from the encoder's and filters' edges.
inline double Rms(const std::vector<float>& s)
{
    const size_t from = s.size() / 5, to = s.size() - s.size() / 5;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

inline double Frequency(const std::vector<float>& s, long rate)
{
    const size_t from = s.size() / 5, to = s.size() - s.size() / 5;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++crossings;
    return to > from ? crossings * double(rate) / double(to - from) : 0;
}

} // namespace enctest

namespace enctest {

// A WAV file of a sine tone in any of the layouts the encoder reads, with room for the oddities
// its reader must get past.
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
