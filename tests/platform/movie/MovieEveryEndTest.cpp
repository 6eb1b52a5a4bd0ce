// However a movie's pass ends (its last picture, its sound outlasting the pictures, a one-picture
// clip mid-way, a damaged tail), counted at the open or as it plays, the movie says it is over
// within a frame or two of the later of its pictures and its sound, whether its caller stops
// moving on at the last picture or goes on asking; looped, each pass is followed by the next.
#include "MovieClips.h"
#include "foundation/RealTools.h"
#include "platform/os/TempFolder.h"

namespace {

using namespace movie;

struct EndCountingSink : SoundSink {
    void Write(const int16_t*, uint32_t, int32_t, int32_t) override {}
};

struct PassEnding {
    int64_t overAt = -1;  // when Over() first said so, from the start
    uint64_t passes = 0;
    uint32_t shown = 0;
};

constexpr int64_t kEndSlotUs = 10000;

// `stopsAtLast`: the caller stops moving on once the last picture shows and waits for the end, as
// the engine's player does; otherwise it moves on after every picture, as a careless caller might.
PassEnding PlayToTheEnd(Movie& m, ManualClock& clock, bool looping, bool stopsAtLast, int64_t untilUs)
{
    PassEnding ending;
    const int64_t start = clock.now;
    bool lastShown = false;
    for (int64_t at = 0; at <= untilUs; at += kEndSlotUs) {
        clock.now = start + at;
        m.WaitForDecoding();
        if (!looping && (m.Over() || m.ReadError())) {
            ending.overAt = at;
            break;
        }
        if (lastShown || m.Wait())
            continue;
        if (!m.DoFrame())
            continue;
        ending.passes = m.PassesEnded();
        ending.shown = std::max(ending.shown, m.CurrentFrame());
        if (stopsAtLast && !looping && m.CurrentFrame() == m.FrameCount()) {
            lastShown = true;
            continue;
        }
        m.NextFrame();
    }
    return ending;
}

TEST(MovieEveryEnd, EveryWayAPassEndsIsReported)
{
    TempFolder folder;
    const auto make = [&](const std::string& name, const std::string& pictures, const std::string& sound,
                          const char* options) {
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -t " + pictures +
                                  " -i testsrc=size=128x96:rate=25" +
                                  (sound.empty() ? std::string()
                                                 : " -f lavfi -t " + sound + " -i sine=frequency=440:sample_rate=48000") +
                                  " -pix_fmt yuv420p " + options + " " + path,
                              path + ".log");
    };
    const char* ts = "-c:v libx264 -preset ultrafast -c:a aac -f mpegts";
    const char* ps = "-c:v mpeg2video -c:a mp2 -f mpeg";
    ASSERT_TRUE(make("plain.ts", "1", "1", ts));
    ASSERT_TRUE(make("plain.mpg", "1", "1", ps));
    ASSERT_TRUE(make("long-sound.ts", "0.4", "1.2", ts));
    ASSERT_TRUE(make("long-sound.mpg", "0.4", "1.2", ps));
    ASSERT_TRUE(make("silent.mkv", "1", "", "-c:v libx264 -preset ultrafast -an"));
    ASSERT_TRUE(make("still.ts", "0.04", "1", ts));
    ASSERT_TRUE(make("clip.ts", "0.4", "0.4", ts));
    ASSERT_TRUE(make("card.ts", "0.04", "0.4", ts));
    const std::string plain = ReadAll(folder / "plain.ts");
    const struct {
        const char* name;
        std::string bytes;
        int64_t endUs;  // the later of pictures and sound; -1: wherever the damage ends it
    } shapes[] = {
        {"pictures and sound alike", plain, 1000000},
        {"a program stream", ReadAll(folder / "plain.mpg"), 1000000},
        {"sound outlasting the pictures", ReadAll(folder / "long-sound.ts"), 1200000},
        {"sound outlasting the pictures, program stream", ReadAll(folder / "long-sound.mpg"), 1200000},
        {"pictures alone", ReadAll(folder / "silent.mkv"), 1000000},
        {"one picture with narration", ReadAll(folder / "still.ts"), 1000000},
        {"a one-picture clip mid-way",
         ReadAll(folder / "clip.ts") + ReadAll(folder / "card.ts") + ReadAll(folder / "clip.ts"), 1200000},
        {"a damaged tail", plain.substr(0, plain.size() * 6 / 10 / 188 * 188), -1},
    };
    for (const auto& shape : shapes) {
        for (const bool big : {false, true}) {
            for (const bool looping : {false, true}) {
                for (const bool stopsAtLast : {true, false}) {
                    if (looping && !stopsAtLast)
                        continue;
                    SCOPED_TRACE(std::string(shape.name) + (big ? ", counted as it plays" : ", counted at the open") +
                                 (looping ? ", looped" : "") +
                                 (stopsAtLast ? ", the caller stopping at the last" : ", the caller moving on"));
                    SetCountByRateFromBytesForTest(big ? 0 : -1);
                    struct Restore {
                        ~Restore() { SetCountByRateFromBytesForTest(-1); }
                    } restore;
                    FailingSource source(std::vector<uint8_t>(shape.bytes.begin(), shape.bytes.end()));
                    ManualClock clock;
                    std::string error;
                    auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
                    ASSERT_TRUE(m) << error;
                    EndCountingSink sink;
                    m->SetSoundSink(&sink);
                    m->SetLooping(looping);
                    PlaneMemory memory;
                    memory.Register(*m);
                    // A hang bound far past any of these movies' ends.
                    const int64_t lengthUs = shape.endUs > 0 ? shape.endUs : 1000000;
                    const PassEnding ending = PlayToTheEnd(*m, clock, looping, stopsAtLast, looping ? lengthUs * 7 / 2 : 30000000);
                    EXPECT_GT(ending.shown, 0u);
                    if (looping) {
                        EXPECT_GE(ending.passes, 2u) << "shown " << ending.shown;
                        continue;
                    }
                    ASSERT_GE(ending.overAt, 0) << "never over; shown " << ending.shown << " of "
                                                << m->FrameCount() << ", " << m->LastError();
                    if (shape.endUs > 0) {
                        EXPECT_GE(ending.overAt, shape.endUs - 100000);
                        EXPECT_LE(ending.overAt, shape.endUs + 100000);
                    }
                }
            }
        }
    }
}

} // namespace
