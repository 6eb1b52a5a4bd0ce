// Many movies at once, each driven from a thread of its own as a game's frames drive one: waits,
// skips to due key frames, catch-up, rewinds, loops, pauses, reads that start to fail, and stops
// in the middle. A watchdog fails the test (and ends the process, whose threads cannot be got
// back) when any call of the caller's stands still; and every movie that is let settle must have
// its next picture ready, so that decoding threads that wait on each other are caught even
// though the caller's own waits are bounded.
#include "MovieClips.h"

#include "movie/MemorySource.h"
#include "movie/MovieDemuxer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace movie;

namespace {

using Clock = std::chrono::steady_clock;

// Reads fail from a byte on, set by the caller's thread while the reading thread reads.
class StressSource : public MovieSource {
public:
    explicit StressSource(const std::vector<uint8_t>& bytes) : mBytes(bytes.data(), bytes.size()) {}
    int32_t Read(uint8_t* buffer, int32_t size) override
    {
        const int64_t failAt = mFailAt.load();
        if (failAt >= 0 && int64_t(mBytes.Position()) >= failAt)
            return -1;
        return mBytes.Read(buffer, size);
    }
    bool Seek(int64_t position) override { return mBytes.Seek(position); }
    int64_t Size() const override { return mBytes.Size(); }
    void FailFrom(int64_t position) { mFailAt.store(position); }

private:
    MemorySource mBytes;
    std::atomic<int64_t> mFailAt{-1};
};

struct StressClip {
    const char* name;
    std::vector<uint8_t> bytes;
    int tolerance;  // of a picture's luma against the frame it says it is
};

// Each frame's luma says which it is. Open groups (HEVC), key frames every ten with a sound track
// (VP8 and Vorbis; MPEG-4 and PCM in Matroska and AVI), and pictures that are each a key frame with
// PCM sound (FFV1). The WebM and MPEG-4 Matroska clips are counted by their rate from their Cues;
// the NUT, AVI and HEVC Matroska clips as they play.
const std::vector<StressClip>& Clips()
{
    static const std::vector<StressClip> clips = [] {
        auto numbered = [](size_t frames, ClipSpec::Codec codec, ClipSpec::Container container, int32_t soundRate) {
            ClipSpec spec;
            spec.codec = codec;
            spec.container = container;
            spec.soundRate = soundRate;
            if (codec == ClipSpec::Codec::kHevc) {
                spec.width = 128;
                spec.height = 96;
            }
            for (size_t i = 0; i < frames; ++i)
                spec.frames.push_back({uint8_t(20 + 3 * i), 128, 128, 255});
            return Clip(spec);
        };
        std::vector<StressClip> made;
        made.push_back({"hevc", numbered(60, ClipSpec::Codec::kHevc, ClipSpec::Container::kMp4, 0), 2});
        made.push_back({"vp8", numbered(50, ClipSpec::Codec::kVp8, ClipSpec::Container::kWebm, 8000), 3});
        made.push_back({"ffv1", numbered(40, ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut, 22050), 0});
        made.push_back({"mpeg4", numbered(50, ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMatroska, 22050), 3});
        made.push_back({"avi", numbered(50, ClipSpec::Codec::kMpeg4, ClipSpec::Container::kAvi, 22050), 3});
        made.push_back({"hevc-mkv", numbered(60, ClipSpec::Codec::kHevc, ClipSpec::Container::kMatroska, 22050), 2});
        return made;
    }();
    return clips;
}

// What each worker is doing and since when: the watchdog reads it from the test's thread.
struct Watch {
    std::atomic<const char*> what{nullptr};
    std::atomic<int64_t> sinceUs{0};
};

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Longer than any bounded wait of the caller's (the longest is WaitForDecoding's), however busy
// the machine.
constexpr int64_t kStallUs = 20000000;

class Guarded {
public:
    Guarded(Watch& watch, const char* what) : mWatch(watch)
    {
        mWatch.sinceUs.store(NowUs());
        mWatch.what.store(what);
    }
    ~Guarded() { mWatch.what.store(nullptr); }

private:
    Watch& mWatch;
};

struct Counted : SoundSink {
    uint64_t frames = 0;
    void Write(const int16_t*, uint32_t count, int32_t, int32_t) override { frames += count; }
};

int LumaShown(const Movie& m, const PlaneMemory& memory)
{
    FrameBuffers now;
    m.GetFrameBuffersInfo(&now);
    return memory.memory[now.currentSet][int(Plane::kY)][0];
}

// One worker: a few movies one after another, each driven by random steps.
class Worker {
public:
    Worker(int index, uint32_t seed, Watch& watch) : mIndex(index), mRandom(seed), mWatch(watch) {}

    void Run(int movies)
    {
        for (int i = 0; i < movies; ++i)
            PlayOne();
    }

    std::vector<std::string> mProblems;
    int mEnded = 0;    // movies that reached their last frame
    int mStopped = 0;  // movies stopped or failed on the way, on purpose

private:
    int Roll(int below) { return int(mRandom() % uint32_t(below)); }

    void Problem(const StressClip& clip, const Movie& m, const std::string& what)
    {
        if (mProblems.size() < 8)
            mProblems.push_back("worker " + std::to_string(mIndex) + ", " + clip.name + " at frame " +
                                std::to_string(m.CurrentFrame()) + ": " + what);
    }

    // DoFrame as the player calls it; a picture shown must be the frame it says it is.
    void Show(const StressClip& clip, Movie& m, const PlaneMemory& memory, bool failing)
    {
        const uint32_t before = m.CurrentFrame();
        bool shown;
        {
            Guarded guard(mWatch, "DoFrame");
            shown = m.DoFrame();
        }
        if (!shown) {
            if (!failing || !m.ReadError())
                Problem(clip, m, "DoFrame failed: " + m.LastError());
            return;
        }
        // A movie over by the clock stands at its last frame on the newest picture it had.
        const uint32_t frame = m.CurrentFrame();
        const int luma = LumaShown(m, memory);
        const int low = frame == m.FrameCount() ? 20 : 20 + 3 * int(frame - 1);
        // (One that ran out of time before any picture was shown has none: its planes stand unwritten.)
        const bool unwritten = !mbShownAny && luma == PlaneMemory::kPad;
        if (frame != before && frame >= 1 && !unwritten &&
            (luma < low - clip.tolerance || luma > 20 + 3 * int(frame - 1) + clip.tolerance))
            Problem(clip, m, "shows luma " + std::to_string(luma) + " as frame " + std::to_string(frame));
        mbShownAny = mbShownAny || (frame != before && !unwritten);
    }

    // With the clock held, the threads come to rest with the next picture (or the end) at hand.
    void Settle(const StressClip& clip, Movie& m)
    {
        Guarded guard(mWatch, "WaitForDecoding");
        if (!m.WaitForDecoding())
            Problem(clip, m, "decoding did not come to rest");
        else if (!m.ReadError() && !m.PictureReady(m.NextFrameNumber()))
            Problem(clip, m, "at rest with no picture for frame " + std::to_string(m.NextFrameNumber()));
    }

    void PlayOne()
    {
        const StressClip& clip = Clips()[size_t(Roll(int(Clips().size())))];
        StressSource source(clip.bytes);
        ManualClock clock;
        std::string error;
        std::unique_ptr<Movie> m;
        {
            Guarded guard(mWatch, "Open");
            m = Movie::Open(source, ManualClock::Read, &clock, &error);
        }
        if (!m) {
            mProblems.push_back(std::string(clip.name) + " did not open: " + error);
            return;
        }
        static constexpr std::array<int, 4> kWaits = {0, 0, 2, 20};
        m->SetPictureWait(std::chrono::milliseconds(kWaits[size_t(Roll(int(kWaits.size())))]));
        bool looping = Roll(3) == 0;
        m->SetLooping(looping);
        Counted sink;
        m->SetSoundSink(&sink);
        PlaneMemory memory;
        memory.Register(*m);
        mbShownAny = false;
        bool failing = false;
        bool paused = false;
        int passes = 0;
        // (Counted as it plays, the count is the headers' until the reading reaches the end.)
        const uint32_t count = m->FrameCount();
        // The steps move the clock about a frame each on average: enough for a pass or two.
        const int steps = int(count) + Roll(int(count));
        for (int step = 0; step < steps + 400 && !(step >= steps && passes > 0); ++step) {
            const int roll = Roll(100);
            if (step >= steps) {
                // Past its steps the movie plays on to its end, frame by frame.
                clock.now += 40000;
            } else if (roll < 55) {
                clock.now += Roll(60000);
            } else if (roll < 65) {
                clock.now += 200000 + Roll(1300000);  // far behind: a skip to a due key frame
            } else if (roll < 72) {
                paused = !paused;
                m->Pause(paused);
                continue;
            } else if (roll < 80) {
                Settle(clip, *m);
                continue;
            } else if (roll < 83) {
                looping = !looping;
                m->SetLooping(looping);
            } else if (roll < 85 && !failing) {
                failing = true;
                source.FailFrom(Roll(int(source.Size())));
            } else if (roll < 87) {
                // Stopped in the middle, as a movie let go of is; destroyed at once or once stopped.
                Guarded guard(mWatch, "StopDecoding");
                m->StopDecoding();
                if (Roll(2) == 0)
                    for (int i = 0; i < 200 && !m->DecodingStopped(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++mStopped;
                Guarded end(mWatch, "~Movie");
                m.reset();
                return;
            }
            if (paused && step >= steps) {
                paused = false;
                m->Pause(false);
            }
            bool waiting;
            {
                Guarded guard(mWatch, "Wait");
                waiting = m->Wait();
            }
            if (waiting)
                continue;
            m->SkipToDueKey();
            Show(clip, *m, memory, failing);
            for (int caught = 0; caught < 4 && !m->ReadError() && m->ShouldSkip(); ++caught) {
                m->NextFrame();
                m->SkipToDueKey();
                Show(clip, *m, memory, failing);
            }
            if (m->ReadError())
                break;
            if (m->CurrentFrame() == m->FrameCount())
                ++passes;
            m->NextFrame();
        }
        if (m->ReadError()) {
            if (!failing)
                Problem(clip, *m, "read error: " + m->LastError());
            ++mStopped;
        } else if (passes == 0) {
            Problem(clip, *m, "never reached its end");
        } else {
            ++mEnded;
        }
        if (paused)
            m->Pause(false);
        Settle(clip, *m);
        Guarded end(mWatch, "~Movie");
        m.reset();
    }

    int mIndex;
    bool mbShownAny = false;
    std::mt19937 mRandom;
    Watch& mWatch;
};

// Six movies at a time, five each one after another, all driven at once: the skip, rewind, loop,
// pause, failure and stop paths of every movie's threads, against a watchdog.
TEST(MovieThreadsStress, ManyMoviesDrivenAtOnceNeverStandStill)
{
    ASSERT_EQ(Clips().size(), 6u);
    for (const StressClip& clip : Clips())
        ASSERT_FALSE(clip.bytes.empty()) << clip.name;
    SetCountByRateFromBytesForTest(0);
    struct Restore {
        ~Restore() { SetCountByRateFromBytesForTest(-1); }
    } restore;
    constexpr int kWorkers = 6;
    constexpr int kMovies = 5;
    const uint32_t seed = std::random_device{}();
    std::array<Watch, kWorkers> watches;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.push_back(std::make_unique<Worker>(i, seed + uint32_t(i), watches[size_t(i)]));
    std::atomic<int> running{kWorkers};
    std::vector<std::thread> threads;
    for (auto& worker : workers)
        threads.emplace_back([&, w = worker.get()] {
            w->Run(kMovies);
            --running;
        });
    while (running.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int64_t now = NowUs();
        for (int i = 0; i < kWorkers; ++i) {
            const char* what = watches[size_t(i)].what.load();
            if (what && now - watches[size_t(i)].sinceUs.load() > kStallUs) {
                // A thread that stands still cannot be got back: the process ends, naming it.
                std::fprintf(stderr, "MovieThreadsStress (seed %u): worker %d stood still in %s for %.0f s\n", seed, i,
                             what, double(kStallUs) / 1e6);
                std::fflush(stderr);
                std::abort();
            }
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    int ended = 0;
    for (auto& worker : workers) {
        for (const std::string& problem : worker->mProblems)
            ADD_FAILURE() << "seed " << seed << ": " << problem;
        ended += worker->mEnded + worker->mStopped;
    }
    EXPECT_EQ(ended, kWorkers * kMovies) << "seed " << seed;
}

} // namespace
