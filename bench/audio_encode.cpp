// The encoder front end over 60 s of 44.1 kHz stereo at quality 4 (read from a WAV file, written
// to /dev/null) against the same PCM through bare libvorbisenc calls from memory; and the
// resampler taking 60 s of stereo from 44100 to 22050 Hz against a plain loop applying the same
// filter table.
#include "sound/EncoderResampler.h"
#include "sound/VorbisEncoder.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisenc.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
// 44100 * 60 = 2646000 frames per channel.
constexpr size_t kFrames = size_t(kRate) * kSeconds;

// Music-like: two wandering tones, a different one in each ear.
struct Music {
    // Samples stay within -0.3 to 0.3, so scaling by 32767 gives at most about 9830 and cannot
    // overflow 16 bits.
    std::vector<float> left, right;
    std::string wavPath;

    Music() : left(kFrames), right(kFrames)
    {
        for (size_t i = 0; i < kFrames; ++i) {
            const double t = double(i) / kRate;
            left[i] = float(0.3 * std::sin(2.0 * M_PI * (220.0 + 30.0 * std::sin(t)) * t));
            right[i] = float(0.3 * std::sin(2.0 * M_PI * (330.0 + 40.0 * std::sin(t * 0.7)) * t));
        }
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/zarn-audio-encode-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        wavPath = std::string(folder) + "/music.wav";
        // A 44-byte WAV header, then 4 bytes per frame: two channels of 16 bits.
        std::vector<uint8_t> out(44 + kFrames * 4);
        // Writes the low bytes of v in little-endian order, as WAV needs, whatever the host's own
        // order: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
        auto put = [&](size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        std::copy_n("RIFF", 4, out.begin());
        // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44 plus the data.
        put(4, uint32_t(36 + kFrames * 4), 4);
        std::copy_n("WAVEfmt ", 8, out.begin() + 8);
        put(16, 16, 4);
        // Format 1 is plain PCM. The fields after it are channels, frame rate, bytes per second,
        // bytes per frame and bits per sample, and they must agree with one another.
        put(20, 1, 2);
        put(22, 2, 2);
        put(24, kRate, 4);
        put(28, kRate * 4, 4);
        put(32, 4, 2);
        put(34, 16, 2);
        std::copy_n("data", 4, out.begin() + 36);
        put(40, uint32_t(kFrames * 4), 4);
        for (size_t i = 0; i < kFrames; ++i) {
            // Going through int16_t and then uint16_t keeps the two's complement pattern of
            // negative samples: -1 is written as FF FF.
            put(44 + 4 * i, uint16_t(int16_t(std::lround(left[i] * 32767.0f))), 2);
            put(46 + 4 * i, uint16_t(int16_t(std::lround(right[i] * 32767.0f))), 2);
        }
        std::FILE* file = std::fopen(wavPath.c_str(), "wb");
        if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size())
            std::abort();
        std::fclose(file);
    }
    ~Music()
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(wavPath.c_str());
        rmdir(wavPath.substr(0, wavPath.rfind('/')).c_str());
    }
};

// Made on the first call and kept until the program exits, so the WAV file stays in place for
// every benchmark that uses its path.
Music& TheMusic()
{
    static Music music;
    return music;
}

void BM_BareVorbisEncode(benchmark::State& state)
{
    Music& music = TheMusic();
    // The samples the front end reads from its file, as 16-bit values in memory.
    std::vector<int16_t> left(kFrames), right(kFrames);
    // The same scaling and rounding as in the WAV file, so both encoders get identical samples.
    for (size_t i = 0; i < kFrames; ++i) {
        left[i] = int16_t(std::lround(music.left[i] * 32767.0f));
        right[i] = int16_t(std::lround(music.right[i] * 32767.0f));
    }
    for (auto _ : state) {
        size_t bytes = 0;
        vorbis_info info;
        vorbis_info_init(&info);
        // libvorbisenc takes quality as a fraction, so 0.4 is the quality 4 given to the front
        // end.
        vorbis_encode_init_vbr(&info, 2, kRate, 0.4f);
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        vorbis_dsp_state dsp;
        vorbis_analysis_init(&dsp, &info);
        vorbis_block block;
        vorbis_block_init(&dsp, &block);
        ogg_stream_state stream;
        ogg_stream_init(&stream, 1);
        ogg_packet h0, h1, h2;
        vorbis_analysis_headerout(&dsp, &comment, &h0, &h1, &h2);
        // The three header packets must come first in the stream. The flush after them forces them
        // out onto pages of their own, so that audio starts on a fresh page.
        ogg_stream_packetin(&stream, &h0);
        ogg_stream_packetin(&stream, &h1);
        ogg_stream_packetin(&stream, &h2);
        ogg_page page;
        while (ogg_stream_flush(&stream, &page))
            bytes += size_t(page.header_len + page.body_len);
        // The loop runs one pass beyond the data: 2583 full blocks, one of 1008 frames, then one
        // with n = 0 that ends the stream.
        for (size_t at = 0;; at += 1024) {
            const size_t n = at < kFrames ? std::min<size_t>(1024, kFrames - at) : 0;
            float** buffer = vorbis_analysis_buffer(&dsp, 1024);
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = float(left[at + i]) / 32768.0f;
                buffer[1][i] = float(right[at + i]) / 32768.0f;
            }
            // A count of 0 tells libvorbis that the input is over, which lets it release its last
            // blocks.
            vorbis_analysis_wrote(&dsp, int(n));
            // One write may complete no block or several, so blocks are drained until none is
            // ready.
            while (vorbis_analysis_blockout(&dsp, &block) == 1) {
                vorbis_analysis(&block, nullptr);
                // Packets pass through the bitrate manager, which is why vorbis_analysis gets no
                // packet to fill and they are fetched by the flush call below.
                vorbis_bitrate_addblock(&block);
                ogg_packet packet;
                while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page))
                        bytes += size_t(page.header_len + page.body_len);
                }
            }
            if (n == 0)
                break;
        }
        // ogg_stream_pageout waits until a page is well filled, so a last partial page may still
        // need forcing out.
        while (ogg_stream_flush(&stream, &page))
            bytes += size_t(page.header_len + page.body_len);
        benchmark::DoNotOptimize(bytes);
        // Cleared in reverse order of setup: the block depends on the dsp state, and that on the
        // info.
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
}
BENCHMARK(BM_BareVorbisEncode)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EncoderFrontEnd(benchmark::State& state)
{
    // Fetching the path here builds the music and its file before timing starts.
    const std::string& wav = TheMusic().wavPath;
    EncoderLog log;
    log.mpErr = std::fopen("/dev/null", "w");
    // The count passed to EncoderMain must equal the number of entries here, nine with the program
    // name.
    const char* args[] = {"talvik", "-Q", "-q", "4", "-s", "1", "-o", "/dev/null", wav.c_str()};
    for (auto _ : state)
        if (EncoderMain(9, args, log) != 0)
            state.SkipWithError("the encoder failed");
    std::fclose(log.mpErr);
}
BENCHMARK(BM_EncoderFrontEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// The left and right channels of the music as an encoder source, from memory.
class MusicSource : public EncoderSource {
public:
    MusicSource()
    {
        mChannels = 2;
        mRate = kRate;
        mTotalFrames = int64_t(kFrames);
    }
    // Hands out the next frames and returns how many, 0 once the music is used up. Since n never
    // exceeds what is left, mAt stops at kFrames and the subtraction cannot wrap.
    long Read(float** buffer, int frames) override
    {
        const size_t n = std::min(size_t(frames), kFrames - mAt);
        std::copy_n(TheMusic().left.begin() + long(mAt), n, buffer[0]);
        std::copy_n(TheMusic().right.begin() + long(mAt), n, buffer[1]);
        mAt += n;
        return long(n);
    }

private:
    // Only moves forward, so a source serves for one pass over the music.
    size_t mAt = 0;
};

void BM_PlainFilterLoop(benchmark::State& state)
{
    Music& music = TheMusic();
    ResamplerFilter filter;
    MakeResamplerFilter(kRate, kRate / 2, filter);
    const size_t taps = size_t(filter.mTaps);  // one phase: every second input starts an output
    // Each channel behind taps zeros of history, so that the loop needs no bounds test.
    std::vector<std::vector<float>> padded;
    for (const std::vector<float>* channel : {&music.left, &music.right}) {
        padded.emplace_back(taps, 0.0f);
        padded.back().insert(padded.back().end(), channel->begin(), channel->end());
    }
    // 1323000 outputs per channel are written, one for each second input frame.
    std::vector<float> out(kFrames / 2 + 1);
    for (auto _ : state) {
        for (const std::vector<float>& x : padded) {
            // Output k weighs the inputs from 2k backwards. In the padded data the newest is at
            // taps + 2k and the oldest at 2k + 1, so even k = 0 reads from index 1 and never
            // before the start.
            for (size_t k = 0; 2 * k < kFrames; ++k) {
                float sum = 0.0f;
                for (size_t t = 0; t < taps; ++t)
                    sum += filter.mTable[t] * x[taps + 2 * k - t];
                out[k] = sum;
            }
            // Told to the compiler per channel, because the second channel overwrites the first
            // one's output.
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_PlainFilterLoop)->Unit(benchmark::kMillisecond);

void BM_EncoderResampler(benchmark::State& state)
{
    // Called for its side effect: the music is made now and not inside the first timed iteration.
    TheMusic();
    EncoderLog log;
    std::vector<float> left(4096), right(4096);
    float* buffer[2] = {left.data(), right.data()};
    for (auto _ : state) {
        // The resampler takes ownership of its source, which cannot rewind, so each iteration
        // makes both anew and their creation is part of the time.
        auto resampler = EncoderResampler::Create(std::make_unique<MusicSource>(), kRate / 2, log);
        size_t made = 0;
        // Asks for 1024 frames at a time, well within the 4096 each buffer holds, until a read
        // returns zero or less.
        for (long got; (got = resampler->Read(buffer, 1024)) > 0;)
            made += size_t(got);
        benchmark::DoNotOptimize(made);
    }
}
BENCHMARK(BM_EncoderResampler)->Unit(benchmark::kMillisecond);

} // namespace
