// Movies that no index counts, counted by the reading thread as their first pass plays: a skip
// made while the count is still being made, and a loop, each show every picture as the frame it is
// and end with the true count.
#include "MovieClips.h"

#include "movie/MovieDemuxer.h"

namespace {

using namespace movie;

constexpr uint32_t kFrames = 300;

int LumaOfFrame(uint32_t frame)
{
    return 16 + int((frame - 1) % 74) * 3;
}

struct CountedForm {
    const char* name;
    ClipSpec::Codec codec;
    ClipSpec::Container container;
    int tolerance;
};

// Forms the layer counts as they play (however small, for the test): each with PCM sound, which
// the reading thread reads ahead of the pictures.
const CountedForm kForms[] = {
    {"ffv1 in nut", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut, 0},
    {"mpeg-4 in avi", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kAvi, 3},
    {"hevc open groups in matroska", ClipSpec::Codec::kHevc, ClipSpec::Container::kMatroska, 3},
};

ClipSpec NumberedClip(const CountedForm& form)
{
    ClipSpec spec;
    spec.codec = form.codec;
    spec.container = form.container;
    spec.soundRate = 22050;
    if (form.codec == ClipSpec::Codec::kHevc) {
        spec.width = 128;
        spec.height = 96;
    }
    for (uint32_t frame = 1; frame <= kFrames; ++frame)
        spec.frames.push_back({uint8_t(LumaOfFrame(frame)), 128, 128, 255});
    return spec;
}

struct CountAsItPlays : ::testing::Test {
    void SetUp() override { SetCountByRateFromBytesForTest(0); }
    void TearDown() override { SetCountByRateFromBytesForTest(-1); }
};

int Luma(const Movie& m, const PlaneMemory& memory)
{
    FrameBuffers now;
    m.GetFrameBuffersInfo(&now);
    return memory.memory[now.currentSet][int(Plane::kY)][0];
}

// The clock jumps far past what the reading thread has read: the movie goes on from the furthest
// key frame read, without waiting for the reading, and plays on from there to its true end.
TEST_F(CountAsItPlays, ASkipPastWhatWasReadGoesOnFromTheFurthestKeyFrameRead)
{
    for (const CountedForm& form : kForms) {
        SCOPED_TRACE(form.name);
        OpenedClip clip(NumberedClip(form));
        ASSERT_TRUE(clip.m);
        Movie& m = *clip.m;
        ASSERT_FALSE(m.FrameCountSettled());
        PlaneMemory memory;
        memory.Register(m);
        ASSERT_TRUE(m.DoFrame()) << m.LastError();
        ASSERT_EQ(m.CurrentFrame(), 1u);
        EXPECT_NEAR(Luma(m, memory), LumaOfFrame(1), form.tolerance);
        m.NextFrame();
        const int64_t start = clip.clock.now;
        clip.clock.now = start + int64_t(kFrames - 21) * 40000;
        ASSERT_TRUE(m.SkipToDueKey()) << "a key frame was read";
        // The reading has gone no further than the pictures and sound it reads ahead of frame 1.
        EXPECT_FALSE(m.FrameCountSettled());
        const uint32_t key = m.NextFrameNumber();
        EXPECT_GT(key, 2u);
        EXPECT_LT(key, kFrames - 20) << "past what was read";
        if (form.codec != ClipSpec::Codec::kHevc) {
            EXPECT_EQ(key % 10, 1u) << key;
        }
        uint32_t shown = m.CurrentFrame();
        for (int step = 0; step < 1000 && !(m.CurrentFrame() == m.FrameCount() && m.FrameCountSettled()); ++step) {
            ASSERT_TRUE(m.DoFrame()) << m.LastError();
            const uint32_t frame = m.CurrentFrame();
            ASSERT_GE(frame, shown);
            if (frame != shown) {
                ASSERT_GE(frame, key);
                ASSERT_NEAR(Luma(m, memory), LumaOfFrame(frame), form.tolerance) << "frame " << frame;
            }
            shown = frame;
            if (frame == m.FrameCount() && m.FrameCountSettled())
                break;
            m.NextFrame();
            // Never past the last frame's time: a movie over by the clock ends on the newest
            // picture it has, whichever that is on a busy machine.
            clip.clock.now = std::min(clip.clock.now + 40000, start + int64_t(kFrames - 1) * 40000);
        }
        EXPECT_TRUE(m.FrameCountSettled());
        EXPECT_EQ(m.FrameCount(), kFrames);
        EXPECT_EQ(m.CurrentFrame(), kFrames);
        EXPECT_FALSE(m.ReadError()) << m.LastError();
    }
}

// A looping movie played a frame at a time from its open: its count is made as its first pass
// plays, it is never at its count before its last frame, and its next pass follows on from the
// first frame, each picture the frame it is, its sound handed on across the loop.
TEST_F(CountAsItPlays, ALoopingMovieStartsItsNextPassAtItsFirstFrame)
{
    struct Heard : SoundSink {
        uint64_t frames = 0;
        void Write(const int16_t*, uint32_t count, int32_t, int32_t) override { frames += count; }
    };
    for (const CountedForm& form : kForms) {
        SCOPED_TRACE(form.name);
        OpenedClip clip(NumberedClip(form));
        ASSERT_TRUE(clip.m);
        Movie& m = *clip.m;
        ASSERT_FALSE(m.FrameCountSettled());
        m.SetLooping(true);
        Heard heard;
        m.SetSoundSink(&heard);
        PlaneMemory memory;
        memory.Register(m);
        uint32_t passes = 0, expected = 1;
        for (uint32_t step = 0; step < kFrames + 40; ++step) {
            ASSERT_TRUE(m.DoFrame()) << "step " << step << ": " << m.LastError();
            ASSERT_EQ(m.CurrentFrame(), expected) << "step " << step;
            ASSERT_NEAR(Luma(m, memory), LumaOfFrame(expected), form.tolerance) << "step " << step;
            if (m.CurrentFrame() == m.FrameCount()) {
                ASSERT_TRUE(m.FrameCountSettled()) << "at its count only at its end";
                ++passes;
            }
            expected = m.CurrentFrame() == m.FrameCount() ? 1 : expected + 1;
            m.NextFrame();
            clip.clock.now += 40000;
        }
        EXPECT_EQ(passes, 1u);
        EXPECT_EQ(m.FrameCount(), kFrames);
        // The sink was handed sound through the loop: the first pass whole and the second's start.
        EXPECT_GT(heard.frames, uint64_t(22050) * (kFrames + 30) / 25);
    }
}

} // namespace
