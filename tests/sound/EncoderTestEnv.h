/*
 * Runs the encoder inside the test process and measures what it produces. A test passes its
 * arguments and a CapturedLog to RunTalvik, checks the status and the captured text, then gives
 * the output's path to Decode. The decoded channels go to Rms and Frequency, which compare the
 * tone by level and pitch because a lossy codec does not return the same samples.
 */
#pragma once
// What the encoder tests share: its messages caught in memory, its inputs made from test tones,
// and its output decoded again (through libvorbisfile) to be measured by level and frequency.

#include "EncoderTones.h"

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
        // The stream keeps the addresses of these members and updates them later, so the object
        // must stay where it is.
        mLog.mpOut = open_memstream(&mpOut, &mOutSize);
        mLog.mpErr = open_memstream(&mpErr, &mErrSize);
    }
    ~CapturedLog()
    {
        // Closing comes first, because it can still write to the buffer; afterwards the buffer
        // belongs to the caller, who has to free it.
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
        // The pointer and size are only current after a flush, and later writes may move the
        // buffer, hence the copy.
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
    // Set only once the whole stream has been read; after a read error the other fields are filled
    // but this stays false.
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
        // The library owns the pcm buffers and reuses them on the next read, so the samples are
        // copied out here.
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

// Counts rising zero crossings, one per cycle: 132 of them in 6615 samples at 22050 Hz give 440.
// An empty signal gives 0.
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
