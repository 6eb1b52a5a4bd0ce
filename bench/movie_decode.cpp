// Movie frames at 1280x720: the copy of a decoded picture into the three registered planes
// against memcpy of the same bytes, and a whole frame of the movie layer (demux, decode, copy)
// against libavcodec decoding the same packets alone, in the same run. And one update of the
// movie player on a machine that cannot decode the clip in real time (every reading of the clock
// finds it 50 ms on): its catch-up bounded as the player bounds it, against a frame's budget and
// against catching up every late frame in the update. And the picture thread's work on a 4K picture
// that the planes do not take as it is (10-bit or 4:2:2 converted, a phone's movie turned
// upright), against memcpy of the planes it makes.
#include "app/movies/MoviePlayer.h"
#include "movie/MemorySource.h"
#include "movie/AvLibrary.h"
#include "movie/Movie.h"
#include "movie/MoviePictureConverter.h"
#include "movie/MoviePlanes.h"
#include "movie/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kFrames = 100;

// A four-second MPEG-4 clip whose colour changes every frame.
const std::vector<uint8_t>& ClipBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        movie::ClipSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.codec = movie::ClipSpec::Codec::kMpeg4;
        for (int i = 0; i < kFrames; ++i)
            spec.frames.push_back({uint8_t(16 + i * 2), uint8_t(128 + i), uint8_t(200 - i), 255});
        std::vector<uint8_t> out;
        movie::WriteClip(spec, &out, nullptr);
        return out;
    }();
    return bytes;
}


int64_t FarAhead(void*) { return int64_t(1) << 50; }

struct Planes {
    std::vector<uint8_t> memory[movie::kFrameBufferSets][movie::kPlaneCount];
    movie::FrameBuffers buffers;

    void Register(movie::Movie& m)
    {
        m.GetFrameBuffersInfo(&buffers);
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p) {
                memory[s][p].resize(size_t(buffers.planes[p].width) * buffers.planes[p].height);
                buffers.sets[s][p] = {memory[s][p].data(), int32_t(buffers.planes[p].width)};
            }
        m.RegisterFrameBuffers(buffers);
    }
};

// The clip's packets, demuxed once, and a decoder for them.
struct RawDecoder {
    std::vector<AVPacket*> packets;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();

    RawDecoder()
    {
        const std::vector<uint8_t>& bytes = ClipBytes();
        movie::MemorySource source(bytes.data(), bytes.size());
        auto* buffer = static_cast<uint8_t*>(av_malloc(16384));
        AVIOContext* io = avio_alloc_context(
            buffer, 16384, 0, &source,
            [](void* o, uint8_t* b, int n) {
                int got = static_cast<movie::MemorySource*>(o)->Read(b, n);
                return got > 0 ? got : AVERROR_EOF;
            },
            nullptr, nullptr);
        AVFormatContext* format = avformat_alloc_context();
        format->pb = io;
        avformat_open_input(&format, nullptr, nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* decoder = nullptr;
        int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        for (AVPacket* p = av_packet_alloc(); av_read_frame(format, p) >= 0; p = av_packet_alloc())
            packets.push_back(p);
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    ~RawDecoder()
    {
        for (AVPacket* p : packets)
            av_packet_free(&p);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
    // One packet in, its picture out; the clip starts again after its last packet.
    void DecodeNext(size_t& next)
    {
        if (next == packets.size()) {
            avcodec_flush_buffers(codec);
            next = 0;
        }
        avcodec_send_packet(codec, packets[next++]);
        avcodec_receive_frame(codec, frame);
    }
};

void BM_MemcpyPlanes(benchmark::State& state)
{
    const size_t y = size_t(kWidth) * kHeight, c = y / 4;
    std::vector<uint8_t> from(y + 2 * c, 90), to(y + 2 * c);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), y);
        std::memcpy(to.data() + y, from.data() + y, c);
        std::memcpy(to.data() + y + c, from.data() + y + c, c);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(to.size()));
}
BENCHMARK(BM_MemcpyPlanes);

void BM_FillPlanes(benchmark::State& state)
{
    RawDecoder raw;
    size_t next = 0;
    raw.DecodeNext(next);
    movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
    auto m = movie::Movie::Open(source, FarAhead, nullptr, nullptr);
    Planes planes;
    planes.Register(*m);
    std::string error;
    for (auto _ : state) {
        movie::FillPlanes(*raw.frame, planes.buffers, 0, &error);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWidth * kHeight * 3 / 2));
}
BENCHMARK(BM_FillPlanes);

void BM_DecodeOnly(benchmark::State& state)
{
    RawDecoder raw;
    size_t next = 0;
    for (auto _ : state) {
        raw.DecodeNext(next);
        benchmark::DoNotOptimize(raw.frame->data[0]);
    }
}
BENCHMARK(BM_DecodeOnly);

void BM_DecodeAndFill(benchmark::State& state)
{
    movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
    auto m = movie::Movie::Open(source, FarAhead, nullptr, nullptr);
    Planes planes;
    planes.Register(*m);
    for (auto _ : state) {
        if (!m->DoFrame())
            state.SkipWithError(m->LastError().c_str());
        m->NextFrame();
    }
}
BENCHMARK(BM_DecodeAndFill);

// The open of the clip: the probe, the count of its frames and the decoder's set-up. The engine
// runs it on a thread of its own, off the frame loop.
void BM_Open(benchmark::State& state)
{
    for (auto _ : state) {
        movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
        auto m = movie::Movie::Open(source, FarAhead, nullptr, nullptr);
        if (!m)
            state.SkipWithError("no movie");
        benchmark::DoNotOptimize(m.get());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// What the frame loop pays when a movie starts: its first frame, the open done.
void BM_FirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
        auto m = movie::Movie::Open(source, FarAhead, nullptr, nullptr);
        Planes planes;
        planes.Register(*m);
        state.ResumeTiming();
        if (!m->DoFrame())
            state.SkipWithError(m->LastError().c_str());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// What the frame loop pays when a looping movie starts again: the file's demuxer opened afresh and
// the first frame decoded.
void BM_FirstFrameAgain(benchmark::State& state)
{
    movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
    auto m = movie::Movie::Open(source, FarAhead, nullptr, nullptr);
    Planes planes;
    planes.Register(*m);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t frame = 1; frame <= m->FrameCount(); ++frame) {
            m->DoFrame();
            m->NextFrame();
        }
        state.ResumeTiming();
        if (!m->DoFrame())
            state.SkipWithError(m->LastError().c_str());
        m->NextFrame();
    }
}
BENCHMARK(BM_FirstFrameAgain)->Unit(benchmark::kMillisecond)->Iterations(20);

// A clock that has moved on by a step at every reading: decoding slower than the movie's rate.
struct SlowMachineClock {
    int64_t now = 0;
    static int64_t Read(void* self)
    {
        auto* clock = static_cast<SlowMachineClock*>(self);
        clock->now += 50000;
        return clock->now;
    }
};

// One update as the movie player makes it (MoviePlayer::DecodeFrame through the engine's movie
// library, without the textures' lock): bounded, a picture not decoded yet is not due, and the
// catch-up stops after the player's count of frames or its time; unbounded (the reference, the
// player before the movie decoded on threads of its own), every late frame is waited for and
// shown in the update.
void PlayerUpdate(movie::Movie& m, bool bounded)
{
    if (m.Wait() || (bounded && !m.PictureReady(m.NextFrameNumber())))
        return;
    m.DoFrame();
    const auto start = std::chrono::steady_clock::now();
    int caughtUp = 0;
    while (m.ShouldSkip() && (!bounded || m.PictureReady(m.CurrentFrame() + 1))) {
        if (bounded && (caughtUp >= MoviePlayer::kMostCatchUpFrames ||
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
                            MoviePlayer::kCatchUpSeconds))
            break;
        m.NextFrame();
        m.DoFrame();
        ++caughtUp;
    }
    m.NextFrame();
}

void SlowMachineUpdates(benchmark::State& state, bool bounded)
{
    SlowMachineClock clock;
    movie::MemorySource source(ClipBytes().data(), ClipBytes().size());
    auto m = movie::Movie::Open(source, &SlowMachineClock::Read, &clock, nullptr);
    if (!m)
        return state.SkipWithError("no movie");
    Planes planes;
    planes.Register(*m);
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        PlayerUpdate(*m, bounded);
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["longest update ms"] = longest * 1000.0;
}

void BM_SlowMachineUpdate(benchmark::State& state) { SlowMachineUpdates(state, true); }
BENCHMARK(BM_SlowMachineUpdate)->Unit(benchmark::kMillisecond);

// The reference: every late frame decoded in one update, as before the bound.
void BM_SlowMachineUpdateUnbounded(benchmark::State& state) { SlowMachineUpdates(state, false); }
BENCHMARK(BM_SlowMachineUpdateUnbounded)->Unit(benchmark::kMillisecond);

constexpr int k4KWidth = 3840;
constexpr int k4KHeight = 2160;

void BM_Memcpy4KPlanes(benchmark::State& state)
{
    const size_t y = size_t(k4KWidth) * k4KHeight, c = y / 4;
    std::vector<uint8_t> from(y + 2 * c, 90), to(y + 2 * c);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), y + 2 * c);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy4KPlanes)->Unit(benchmark::kMillisecond);

// One 4K picture of the format, as the decoder hands it over, through the converter set to the turn.
void Convert4K(benchmark::State& state, AVPixelFormat format, int rotation)
{
    std::string error;
    if (!movie::LoadAvLibrary(&error))
        return state.SkipWithError(error.c_str());
    AVFrame* decoded = av_frame_alloc();
    decoded->format = format;
    decoded->width = k4KWidth;
    decoded->height = k4KHeight;
    if (av_frame_get_buffer(decoded, 0) < 0)
        return state.SkipWithError("out of memory");
    for (int p = 0; p < 4 && decoded->buf[p]; ++p)
        for (size_t i = 0; i < decoded->buf[p]->size; ++i)
            decoded->buf[p]->data[i] = uint8_t(i * 7 >> 3);
    // Samples in range for a format of more than 8 bits.
    if (av_pix_fmt_desc_get(format)->comp[0].depth > 8)
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? k4KHeight / 2 : k4KHeight); ++y) {
                auto* row = reinterpret_cast<uint16_t*>(decoded->data[p] + size_t(y) * decoded->linesize[p]);
                for (int x = 0; x < decoded->linesize[p] / 2; ++x)
                    row[x] = uint16_t((x + y) & 1023);
            }
    movie::MoviePictureConverter converter;
    converter.Setup(rotation, false);
    AVFrame* work = av_frame_alloc();
    for (auto _ : state) {
        state.PauseTiming();
        av_frame_ref(work, decoded);
        state.ResumeTiming();
        if (!converter.Convert(work, &error))
            return state.SkipWithError(error.c_str());
        state.PauseTiming();
        av_frame_unref(work);
        state.ResumeTiming();
    }
    av_frame_free(&work);
    av_frame_free(&decoded);
}

void BM_Convert4K10Bit(benchmark::State& state) { Convert4K(state, AV_PIX_FMT_YUV420P10LE, 0); }
BENCHMARK(BM_Convert4K10Bit)->Unit(benchmark::kMillisecond);

void BM_Convert4K422_10Bit(benchmark::State& state) { Convert4K(state, AV_PIX_FMT_YUV422P10LE, 0); }
BENCHMARK(BM_Convert4K422_10Bit)->Unit(benchmark::kMillisecond);

void BM_Turn4K(benchmark::State& state) { Convert4K(state, AV_PIX_FMT_YUV420P, 90); }
BENCHMARK(BM_Turn4K)->Unit(benchmark::kMillisecond);

void BM_Convert4K10BitAndTurn(benchmark::State& state) { Convert4K(state, AV_PIX_FMT_YUV420P10LE, 90); }
BENCHMARK(BM_Convert4K10BitAndTurn)->Unit(benchmark::kMillisecond);

} // namespace
