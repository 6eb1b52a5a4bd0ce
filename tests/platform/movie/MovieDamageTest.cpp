// Movies damaged as the world damages them: padded with junk after their end, and a picture that
// claims another size than its stream. Each plays what it holds, or ends with its reason, and
// neither makes the layer read, allocate or decode beyond its bounds.
#include "MovieClips.h"
#include "MovieDamage.h"

#include <sys/resource.h>

namespace {

using namespace movie;

// The demo's television clip: a second of six colours, and a tone. (Theora's encoder drops the
// repeated pictures, and an Ogg clip of it ends with its last new one.)
ClipSpec DemoClip()
{
    const ClipFrame colours[] = {{235, 128, 128, 255}, {210, 16, 146, 255}, {170, 166, 16, 255},
                                 {145, 54, 34, 255},   {106, 202, 222, 255}, {81, 90, 240, 255}};
    ClipSpec spec;
    spec.soundRate = 22050;
    for (int frame = 0; frame < 25; ++frame)
        spec.frames.push_back(colours[frame * 6 / 25]);
    return spec;
}

struct CountingSink : SoundSink {
    uint64_t frames = 0;
    void Write(const int16_t*, uint32_t count, int32_t, int32_t) override { frames += count; }
};

// Plays the movie's first `frames` pictures as fast as they decode: the sound frames handed over,
// or -1 when a picture failed.
int64_t PlayFrames(Movie& m, uint32_t frames)
{
    CountingSink sink;
    m.SetSoundSink(&sink);
    PlaneMemory memory;
    memory.Register(m);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        if (!m.DoFrame()) {
            ADD_FAILURE() << "frame " << frame << ": " << m.LastError();
            return -1;
        }
        m.NextFrame();
    }
    return int64_t(sink.frames);
}

int64_t PeakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The demo's movie padded to 1.5 GB, with zeros or with random bytes, and the same clip in each
// container the engine is shown with: the movie opens with its own frames (and, where the junk
// happens to read as more of them, those fail to decode and end it), plays every one of its
// pictures and the sound that goes with them, and what the layer reads of the junk is bounded, not
// a pass over 1.5 GB.
TEST(MovieDamage, APaddedMoviePlaysToItsEndReadingLittleOfItsJunk)
{
    struct Case {
        const char* name;
        ClipSpec::Codec codec;
        ClipSpec::Container container;
    };
    const Case cases[] = {
        {"nut", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut},
        {"matroska", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMatroska},
        {"ogg", ClipSpec::Codec::kTheora, ClipSpec::Container::kOgg},
        {"webm", ClipSpec::Codec::kVp8, ClipSpec::Container::kWebm},
        {"avi", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kAvi},
        {"mp4, its index after its pictures", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMp4},
    };
    constexpr int64_t kJunk = int64_t(1536) << 20;
    for (const Case& c : cases) {
        ClipSpec spec = DemoClip();
        spec.codec = c.codec;
        spec.container = c.container;
        const std::vector<uint8_t> clip = Clip(spec);
        // What the clip plays without its junk.
        FailingSource whole(clip);
        ManualClock wholeClock;
        auto plain = Movie::Open(whole, ManualClock::Read, &wholeClock, nullptr);
        ASSERT_TRUE(plain) << c.name;
        const int64_t sound = PlayFrames(*plain, plain->FrameCount());
        for (bool zeros : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (zeros ? ", zeros" : ", random bytes"));
            moviedamage::PaddedSource source(clip, kJunk, zeros);
            ManualClock clock;
            std::string error;
            auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
            ASSERT_TRUE(m) << error;
            // (A big file no index counts is counted as it plays: its count is known by its end.)
            EXPECT_NEAR(double(PlayFrames(*m, plain->FrameCount())), double(sound), 22050.0 * 0.02);
            EXPECT_GE(m->FrameCount(), plain->FrameCount());
            EXPECT_LT(source.mBytesRead, int64_t(96) << 20) << "of a clip of " << clip.size();
        }
    }
}

// A VP8 clip of 16x12 whose first key frame claims 16368x15859 (as a fuzzed one did) ends at that
// frame, before the decoder makes a picture of that size; it neither starts again from the first
// frame nor reads on. (One that claims a size small enough to decode is a picture of another size,
// which is fitted into the movie's.)
TEST(MovieDamage, APictureThatClaimsAnotherSizeEndsTheMovie)
{
    const struct {
        uint16_t width, height;
    } claims[] = {{16368, 15859}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(std::to_string(claim.width) + "x" + std::to_string(claim.height));
        ClipSpec spec;
        spec.width = 16;
        spec.height = 12;
        spec.codec = ClipSpec::Codec::kVp8;
        spec.container = ClipSpec::Container::kWebm;
        for (int i = 0; i < 10; ++i)
            spec.frames.push_back({uint8_t(40 + 20 * i), 128, 128, 255});
        std::vector<uint8_t> bytes = Clip(spec);
        ASSERT_TRUE(moviedamage::ClaimVp8FrameSize(bytes, claim.width, claim.height));
        const int64_t peakBefore = PeakMemoryKb();
        FailingSource source(bytes);
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        PlaneMemory memory;
        memory.Register(*m);
        EXPECT_FALSE(m->DoFrame());
        EXPECT_TRUE(m->ReadError());
        EXPECT_FALSE(m->LastError().empty());
        const int64_t read = source.mBytesRead;
        for (int i = 0; i < 30; ++i) {
            m->NextFrame();
            EXPECT_FALSE(m->DoFrame());
        }
        EXPECT_EQ(m->CurrentFrame(), 0u);
        EXPECT_EQ(source.mBytesRead, read) << "the movie read on";
        EXPECT_LT(PeakMemoryKb() - peakBefore, 64 * 1024) << "kB more at the peak";
    }
}

} // namespace
