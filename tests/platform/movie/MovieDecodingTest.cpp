// Movies decode on threads of their own: the caller's questions never wait for a picture decoder,
// however slow, the sound is decoded whole meanwhile, and pictures keep their numbers when the
// decoder starts afresh at a key frame of an open group.
#include "HeldPictures.h"
#include "MovieClips.h"

#include <cstdlib>
#include <future>

using namespace movie;

namespace {

// Every sample handed over, and where the track said it ended.
struct Heard : SoundSink {
    std::vector<int16_t> samples;
    int32_t rate = 0;
    size_t endedAt = SIZE_MAX;
    void Write(const int16_t* data, uint32_t frames, int32_t channels, int32_t sampleRate) override
    {
        if (channels == 1)
            samples.insert(samples.end(), data, data + frames);
        rate = sampleRate;
    }
    void TrackEnded() override { endedAt = samples.size(); }
    double Seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
};

// Pictures that each differ from the one before: the luma says which frame a picture is.
ClipSpec Numbered(size_t frames, ClipSpec::Codec codec, ClipSpec::Container container)
{
    ClipSpec spec;
    spec.codec = codec;
    spec.container = container;
    for (size_t i = 0; i < frames; ++i)
        spec.frames.push_back({uint8_t(20 + 3 * i), 128, 128, 255});
    return spec;
}

int LumaOf(const Movie& m, const PlaneMemory& memory)
{
    FrameBuffers now;
    m.GetFrameBuffersInfo(&now);
    return memory.memory[now.currentSet][int(Plane::kY)][0];
}

// A decoder held after the first picture, and the caller's frames as a player makes them (a
// frame every 40 ms: wait, show what is ready, move on), on a thread of their own so that one that
// waited for the decoder would be seen: every frame returns, the movie ends by its clock at its
// true length on the one picture it has, and its sound is handed over as far ahead as ever and
// whole, to the end of the last picture.
TEST(MovieDecoding, NothingTheCallerAsksWaitsForAHeldDecoder)
{
    ClipSpec spec = Numbered(75, ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut);
    spec.soundRate = 22050;
    HeldPictures held(1);
    OpenedClip clip(spec);
    // However the test ends, the decoder is let go before the movie waits for it.
    struct Release {
        HeldPictures& held;
        ~Release() { held.Open(); }
    } release{held};
    ASSERT_TRUE(clip.m);
    Movie& m = *clip.m;
    Heard heard;
    m.SetSoundSink(&heard);
    PlaneMemory memory;
    memory.Register(m);
    const int64_t start = clip.clock.now;
    std::vector<std::string> problems;
    auto frames = std::async(std::launch::async, [&] {
        for (int frame = 0; frame < 100 && m.CurrentFrame() < m.FrameCount(); ++frame) {
            if (!m.Wait() && m.PictureReady(m.NextFrameNumber())) {
                if (!m.DoFrame())
                    problems.push_back(m.LastError());
                m.NextFrame();
            }
            // The sound's own thread gets a frame's time, as it would.
            m.WaitForDecoding();
            const double now = double(clip.clock.now - start) / 1e6;
            if (heard.Seconds() < std::min(3.0, now + 2.0) - 0.05)
                problems.push_back("at " + std::to_string(now) + " s the sound reaches " + std::to_string(heard.Seconds()));
            clip.clock.now += 40000;
        }
    });
    if (frames.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        held.Open();
        frames.wait();
        FAIL() << "a frame waited for the decoder";
    }
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ(m.CurrentFrame(), 75u);
    EXPECT_NEAR(double(clip.clock.now - start) / 1e6, 3.04, 0.001) << "ended by the clock at its length";
    EXPECT_EQ(LumaOf(m, memory), 20) << "the one picture decoded";
    EXPECT_EQ(held.Passed(), 1);
    EXPECT_NEAR(heard.Seconds(), 3.0, 0.041) << "the sound plays to the end of the last picture";
    EXPECT_EQ(heard.endedAt, heard.samples.size());
}

// A movie whose only key frame is its first, at 500 frames a second, so that the sound two
// seconds and more ahead of where it stands lies thousands of video packets on in the file, more
// than are ever kept queued for a decoder that is behind (here held after the first picture).
// The sound comes first: the packets the decoder could not start again from are passed over, the
// sound is handed over as far ahead as ever and whole, and the movie ends by its clock at its true
// length on the picture it has, with no line of damage.
TEST(MovieDecoding, ASoundFarAheadOfAHeldDecoderWithNoKeyFrameToSkipToIsReadWhole)
{
    ClipSpec spec;
    spec.codec = ClipSpec::Codec::kVp8;
    spec.container = ClipSpec::Container::kWebm;
    spec.width = 32;
    spec.height = 24;
    spec.rateNum = 500;
    spec.keyInterval = 100000;
    spec.soundRate = 8000;
    for (size_t i = 0; i < 5000; ++i)
        spec.frames.push_back({40, 128, 128, 255});
    HeldPictures held(1);
    OpenedClip clip(spec);
    struct Release {
        HeldPictures& held;
        ~Release() { held.Open(); }
    } release{held};
    ASSERT_TRUE(clip.m);
    Movie& m = *clip.m;
    ASSERT_EQ(m.FrameCount(), 5000u);
    Heard heard;
    m.SetSoundSink(&heard);
    PlaneMemory memory;
    memory.Register(m);
    const int64_t start = clip.clock.now;
    std::vector<std::string> problems;
    for (int frame = 0; frame < 400 && m.CurrentFrame() < m.FrameCount(); ++frame) {
        if (!m.Wait() && m.PictureReady(m.NextFrameNumber())) {
            if (!m.DoFrame())
                problems.push_back(m.LastError());
            m.NextFrame();
        }
        m.WaitForDecoding();
        const double now = double(clip.clock.now - start) / 1e6;
        if (heard.Seconds() < std::min(10.0, now + 2.0) - 0.05)
            problems.push_back("at " + std::to_string(now) + " s the sound reaches " + std::to_string(heard.Seconds()));
        clip.clock.now += 40000;
    }
    for (size_t i = 0; i < problems.size() && i < 5; ++i)
        ADD_FAILURE() << problems[i];
    EXPECT_EQ(m.CurrentFrame(), 5000u);
    EXPECT_NEAR(double(clip.clock.now - start) / 1e6, 10.04, 0.001) << "ended by the clock at its length";
    EXPECT_FALSE(m.ReadError()) << m.LastError();
    EXPECT_EQ(LumaOf(m, memory), 40) << "the one picture decoded";
    EXPECT_NEAR(heard.Seconds(), 10.0, 0.041) << "the sound plays to the end of the last picture";
    EXPECT_EQ(heard.endedAt, heard.samples.size());
}

// x265's open groups: the pictures that show just before each key frame after the first are
// stored after it and refer to the group before, so a decoder that starts afresh at the key frame
// leaves them out. The clock jumps from the first frame to the 36th: the movie starts again at the
// key frame due, shows each picture after it as the frame it is, and plays to its last.
TEST(MovieDecoding, AnOpenGroupMovieShowsTheFrameEachPictureIsAfterASkip)
{
    for (ClipSpec::Container container : {ClipSpec::Container::kMp4, ClipSpec::Container::kMatroska}) {
        SCOPED_TRACE(container == ClipSpec::Container::kMp4 ? "mp4" : "matroska");
        ClipSpec spec = Numbered(60, ClipSpec::Codec::kHevc, container);
        spec.width = 128;
        spec.height = 96;
        OpenedClip clip(spec);
        ASSERT_TRUE(clip.m);
        Movie& m = *clip.m;
        // An MP4 edit list cuts the last picture.
        const uint32_t count = m.FrameCount();
        ASSERT_GE(count, 59u);
        PlaneMemory memory;
        memory.Register(m);
        ASSERT_TRUE(m.DoFrame()) << m.LastError();
        EXPECT_NEAR(LumaOf(m, memory), 20, 2);
        m.NextFrame();
        clip.clock.now += 35 * 40000;
        ASSERT_TRUE(m.SkipToDueKey()) << "a key frame is due";
        const uint32_t key = m.NextFrameNumber();
        EXPECT_GT(key, 25u);
        EXPECT_LE(key, 36u);
        // Each picture shown is the frame it says it is: the key frame (or a later one decoded
        // meanwhile, the newest due: up to the 36th, as many as were decoded by then), then each
        // after it to the last.
        uint32_t shown = 0;
        while (m.CurrentFrame() < count) {
            ASSERT_TRUE(m.DoFrame()) << "after frame " << m.CurrentFrame() << ": " << m.LastError();
            const uint32_t frame = m.CurrentFrame();
            if (shown == 0) {
                EXPECT_GE(frame, key);
                EXPECT_LE(frame, 36u);
            } else if (frame <= 36u) {
                EXPECT_GT(frame, shown);
            } else {
                EXPECT_EQ(frame, shown + 1);
            }
            EXPECT_NEAR(LumaOf(m, memory), 20 + 3 * int(frame - 1), 2) << "frame " << frame;
            shown = frame;
            if (frame < count)
                m.NextFrame();
        }
        EXPECT_FALSE(m.ReadError());
    }
}

} // namespace
