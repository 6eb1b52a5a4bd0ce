// The longest frame of a frame loop while a big movie plays (4K and 8K, made by ffmpeg the first
// time they are asked for and kept in /tmp/zarn-bench-movies), in real time at sixty frames a
// second: the loop as the movie player runs it (a frame shows the newest decoded picture that is
// due and never waits for the decoder), against the reference of a loop whose frames wait for the
// picture they show, in the same run. Each also reports the pictures shown, how late the movie
// ended after its true length, and the least lead its sound had over a sound card playing it in
// real time (below zero the sound ran short). Pin it with taskset to see a machine that cannot
// keep up: `taskset -c 3 build/release/bench/bench_movie_big_frames`.
#include "movie/Movie.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct BigMovie {
    const char* name;
    const char* size;   // of the pictures
    const char* codec;  // ffmpeg's options for them
    int seconds;
};

// Pictures with detail and motion everywhere (testsrc2), and a tone.
const BigMovie kMovies[] = {
    {"h264_4k.mp4", "3840x2160", "-c:v libx264 -preset veryfast", 10},
    {"av1_4k.mkv", "3840x2160", "-c:v libsvtav1 -preset 12", 10},
    {"h264_8k.mp4", "7680x4320", "-c:v libx264 -preset ultrafast", 5},
    {"hevc_8k.mp4", "7680x4320", "-c:v libx265 -preset ultrafast -x265-params log-level=none", 5},
};

std::string MoviePath(const BigMovie& movie)
{
    const std::filesystem::path folder = "/tmp/zarn-bench-movies";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / movie.name).string();
    if (!std::filesystem::exists(path)) {
        const std::string part = (folder / (std::string("part-") + movie.name)).string();
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                                    std::string(movie.size) + ":rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
                                    std::to_string(movie.seconds) + " -pix_fmt yuv420p " + movie.codec + " -c:a aac " + part;
        if (std::system(command.c_str()) != 0)
            return std::string();
        std::filesystem::rename(part, path);
    }
    return path;
}

class FileSource : public movie::MovieSource {
public:
    explicit FileSource(const std::string& path) : mFile(std::fopen(path.c_str(), "rb"))
    {
        if (mFile) {
            std::fseek(mFile, 0, SEEK_END);
            mSize = std::ftell(mFile);
            std::fseek(mFile, 0, SEEK_SET);
        }
    }
    ~FileSource() override
    {
        if (mFile)
            std::fclose(mFile);
    }
    int32_t Read(uint8_t* buffer, int32_t size) override { return int32_t(std::fread(buffer, 1, size_t(size), mFile)); }
    bool Seek(int64_t position) override
    {
        return position >= 0 && position <= mSize && fseeko(mFile, position, SEEK_SET) == 0;
    }
    int64_t Size() const override { return mSize; }

private:
    FILE* mFile;
    int64_t mSize = 0;
};

int64_t NowUs(void*)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// A sound card that starts playing with the first samples and plays on in real time: the least
// lead the movie's sound kept over it.
struct SoundCard : movie::SoundSink {
    int64_t frames = 0;
    int32_t rate = 0;
    int64_t startUs = -1;
    int64_t leastLeadUs = INT64_MAX;
    void Write(const int16_t*, uint32_t count, int32_t, int32_t sampleRate) override
    {
        if (startUs < 0)
            startUs = NowUs(nullptr);
        frames += count;
        rate = sampleRate;
    }
    // Called at the start of each frame, before the movie hands over more: the lead is then at its least.
    void Played()
    {
        if (startUs >= 0 && rate > 0 && !ended)
            leastLeadUs = std::min(leastLeadUs, frames * 1000000 / rate - (NowUs(nullptr) - startUs));
    }
    void TrackEnded() override { ended = true; }
    bool ended = false;
};

void PlayBig(benchmark::State& state, const BigMovie& big, bool waits)
{
    const std::string path = MoviePath(big);
    if (path.empty())
        return state.SkipWithError("ffmpeg could not make the movie");
    for (auto _ : state) {
        FileSource source(path);
        std::string error;
        auto m = movie::Movie::Open(source, &NowUs, nullptr, &error);
        if (!m)
            return state.SkipWithError(error.c_str());
        movie::FrameBuffers fb;
        m->GetFrameBuffersInfo(&fb);
        std::vector<uint8_t> memory[movie::kFrameBufferSets][movie::kPlaneCount];
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p) {
                memory[s][p].resize(size_t(fb.planes[p].width) * fb.planes[p].height);
                fb.sets[s][p] = {memory[s][p].data(), int32_t(fb.planes[p].width)};
            }
        m->RegisterFrameBuffers(fb);
        SoundCard card;
        m->SetSoundSink(&card);
        double longest = 0.0;
        std::vector<double> updates;
        uint32_t shown = 0, last = 0;
        const Steady::time_point start = Steady::now();
        Steady::time_point tick = start;
        while (m->CurrentFrame() < m->FrameCount() && !m->ReadError()) {
            card.Played();
            const Steady::time_point begin = Steady::now();
            if (waits) {
                // The reference: the frame shows the picture due, waiting for it to be decoded.
                if (!m->Wait()) {
                    m->DoFrame();
                    m->NextFrame();
                }
            } else if (!m->Wait() && m->PictureReady(m->NextFrameNumber())) {
                m->DoFrame();
                if (m->ShouldSkip() && m->PictureReady(m->CurrentFrame() + 1)) {
                    m->NextFrame();
                    m->DoFrame();
                }
                if (m->CurrentFrame() < m->FrameCount())
                    m->NextFrame();
            }
            const double took = std::chrono::duration<double>(Steady::now() - begin).count();
            longest = std::max(longest, took);
            updates.push_back(took);
            if (m->CurrentFrame() != last) {
                last = m->CurrentFrame();
                ++shown;
            }
            tick += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(std::max(tick, Steady::now()));
        }
        const double played = std::chrono::duration<double>(Steady::now() - start).count();
        std::sort(updates.begin(), updates.end());
        state.counters["longest_frame_ms"] = longest * 1000.0;
        state.counters["median_frame_ms"] = updates.empty() ? 0.0 : updates[updates.size() / 2] * 1000.0;
        state.counters["pictures_shown"] = shown;
        state.counters["frames"] = m->FrameCount();
        state.counters["ended_late_s"] = played - double(m->FrameCount()) * m->RateDenominator() / m->RateNumerator();
        state.counters["sound_s"] = card.rate > 0 ? double(card.frames) / card.rate : 0.0;
        state.counters["least_sound_lead_ms"] = card.leastLeadUs == INT64_MAX ? 0.0 : double(card.leastLeadUs) / 1000.0;
    }
}

void RegisterAll()
{
    for (const BigMovie& big : kMovies) {
        const std::string name = std::string("BM_Play/") + big.name;
        benchmark::RegisterBenchmark(name.c_str(), [&big](benchmark::State& state) { PlayBig(state, big, false); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const std::string reference = std::string("BM_PlayWaitingForEachPicture/") + big.name;
        benchmark::RegisterBenchmark(reference.c_str(), [&big](benchmark::State& state) { PlayBig(state, big, true); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

const int kRegistered = (RegisterAll(), 0);

} // namespace
