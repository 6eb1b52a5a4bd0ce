// Movies encoded in the test by libavcodec, opened through the layer and decoded into planes.
#include "MovieClips.h"
#include "movie/MovieStamps.h"

#include <cstdlib>
#include <iterator>

using namespace movie;

namespace {

const std::vector<ClipFrame> kColours = {{81, 90, 240, 255}, {145, 54, 34, 128}, {41, 240, 110, 0}};

// Every pixel of a plane within the tolerance of one value, and the padding past each row untouched.
::testing::AssertionResult PlaneIs(const FrameBuffers& fb, int set, Plane plane, int value, int tolerance)
{
    const PlaneSize& size = fb.planes[int(plane)];
    const PlaneBuffer& buffer = fb.sets[set][int(plane)];
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* row = buffer.data + int64_t(y) * buffer.pitch;
        for (uint32_t x = 0; x < size.width; ++x)
            if (std::abs(row[x] - value) > tolerance)
                return ::testing::AssertionFailure()
                       << "plane " << int(plane) << " (" << x << "," << y << ") is " << int(row[x]) << ", not " << value;
        for (int32_t x = int32_t(size.width); x < buffer.pitch; ++x)
            if (row[x] != PlaneMemory::kPad)
                return ::testing::AssertionFailure() << "plane " << int(plane) << " row " << y << " spilled";
    }
    return ::testing::AssertionSuccess();
}

struct CodecCase {
    const char* name;
    ClipSpec::Codec codec;
    ClipSpec::Container container;
    int tolerance;
};

class MovieCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MovieCodecTest, DecodesEachFrameIntoTheOtherSet)
{
    ClipSpec spec;
    spec.codec = GetParam().codec;
    spec.container = GetParam().container;
    spec.frames = kColours;
    FailingSource source(Clip(spec));
    ManualClock clock;
    std::string error;
    auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->FrameCount(), 3u);
    EXPECT_EQ(m->CurrentFrame(), 0u);

    PlaneMemory memory;
    FrameBuffers fb = memory.Register(*m);
    EXPECT_EQ(fb.width, 64u);
    EXPECT_EQ(fb.height, 48u);
    EXPECT_FALSE(fb.hasAlpha);
    EXPECT_EQ(fb.planes[int(Plane::kCr)].width, 32u);
    EXPECT_EQ(fb.planes[int(Plane::kCb)].height, 24u);
    EXPECT_EQ(fb.planes[int(Plane::kA)].width, 0u);

    int previousSet = -1;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        ASSERT_FALSE(m->Wait()) << frame;
        ASSERT_TRUE(m->DoFrame()) << m->LastError();
        EXPECT_EQ(m->CurrentFrame(), frame);
        FrameBuffers now;
        m->GetFrameBuffersInfo(&now);
        EXPECT_NE(now.currentSet, previousSet);
        previousSet = now.currentSet;
        const ClipFrame& c = kColours[frame - 1];
        int tol = GetParam().tolerance;
        EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kY, c.y, tol));
        EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kCb, c.cb, tol));
        EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kCr, c.cr, tol));
        m->NextFrame();
        clock.now += 40000;
    }
    EXPECT_FALSE(m->ReadError());
}

INSTANTIATE_TEST_SUITE_P(Clips, MovieCodecTest,
                         ::testing::Values(CodecCase{"Ffv1Nut", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut, 0},
                                           CodecCase{"Ffv1Matroska", ClipSpec::Codec::kFfv1,
                                                     ClipSpec::Container::kMatroska, 0},
                                           CodecCase{"Mpeg4Nut", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kNut, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Movie, AlphaClipsFillTheAlphaPlane)
{
    ClipSpec spec;
    spec.alpha = true;
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    ManualClock& clock = clip.clock;
    PlaneMemory memory;
    FrameBuffers fb = memory.Register(*m);
    ASSERT_TRUE(fb.hasAlpha);
    EXPECT_EQ(fb.planes[int(Plane::kA)].width, 64u);
    m->NextFrame();  // straight to the second frame: the first is decoded and passed over
    clock.now += 40000;
    ASSERT_TRUE(m->DoFrame()) << m->LastError();
    FrameBuffers now;
    m->GetFrameBuffersInfo(&now);
    EXPECT_EQ(m->CurrentFrame(), 2u);
    EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kY, 145, 0));
    EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kA, 128, 0));
}

TEST(Movie, FramesFallDueByTheRateAndPausesHoldThem)
{
    ClipSpec spec;
    spec.rateNum = 10;  // 100 ms a frame
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    ManualClock& clock = clip.clock;
    PlaneMemory memory;
    memory.Register(*m);
    EXPECT_FALSE(m->Wait());
    ASSERT_TRUE(m->DoFrame());
    EXPECT_FALSE(m->ShouldSkip());
    m->NextFrame();
    clock.now += 99999;
    EXPECT_TRUE(m->Wait());
    clock.now += 1;
    EXPECT_FALSE(m->Wait());

    m->Pause(true);
    EXPECT_TRUE(m->Wait());
    clock.now += 500000;
    m->Pause(false);
    EXPECT_FALSE(m->Wait());       // the pause moved the timeline, so frame 2 is due, not late
    EXPECT_FALSE(m->ShouldSkip());
    clock.now += 100000;
    EXPECT_TRUE(m->ShouldSkip());  // frame 3 is due too: decoding is behind
    m->NextFrame();
    EXPECT_FALSE(m->ShouldSkip()) << "the last frame is never skipped";
}

// Each container the engine plays, with a codec it is met with.
struct ContainerCase {
    const char* name;
    ClipSpec::Codec codec;
    ClipSpec::Container container;
};
const ContainerCase kContainers[] = {
    {"ogg", ClipSpec::Codec::kTheora, ClipSpec::Container::kOgg},
    {"nut", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut},
    {"matroska", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMatroska},
    {"avi", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kAvi},
    {"mp4", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMp4},
    {"webm", ClipSpec::Codec::kVp8, ClipSpec::Container::kWebm},
};

// Pictures that stay several frame times: Theora's encoder drops the repeats, the others are
// given one picture stamped at the start of its run. At every moment up to the last picture the
// picture decoded is the clip's picture for that moment, in every container, as the player
// decodes (what is due, skipping what is late).
TEST(Movie, FramesFallDueAtTheirStampsInEveryContainer)
{
    const uint32_t holds[] = {1, 10, 5, 1, 1, 20, 3, 10, 9, 30};
    for (const ContainerCase& c : kContainers) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.rateNum = 30;
        spec.codec = c.codec;
        spec.container = c.container;
        spec.soundRate = 22050;
        std::vector<uint8_t> lumaAt;  // of each frame time
        for (size_t i = 0; i < std::size(holds); ++i) {
            spec.frames.push_back({uint8_t(40 + 20 * i), 128, 128, 255, holds[i]});
            lumaAt.insert(lumaAt.end(), holds[i], spec.frames.back().y);
        }
        OpenedClip clip(spec);
        ASSERT_TRUE(clip.m);
        auto& m = clip.m;
        PlaneMemory memory;
        const FrameBuffers fb = memory.Register(*m);
        const int64_t start = clip.clock.now;
        m->Wait();  // the timeline starts with the first question, here at the start
        size_t checked = 0;
        for (size_t slot = 0; slot < lumaAt.size() && m->CurrentFrame() < m->FrameCount(); ++slot, ++checked) {
            clip.clock.now = start + (int64_t(slot) * 1000000 + 500000) / 30;
            if (!m->Wait()) {
                ASSERT_TRUE(m->DoFrame()) << m->LastError();
                while (m->ShouldSkip()) {
                    m->NextFrame();
                    ASSERT_TRUE(m->DoFrame()) << m->LastError();
                }
                m->NextFrame();
            }
            FrameBuffers now;
            m->GetFrameBuffersInfo(&now);
            ASSERT_TRUE(PlaneIs(fb, now.currentSet, Plane::kY, lumaAt[slot], 6)) << "frame time " << slot;
        }
        // An MP4 edit list cuts the last picture; the others reach it where the clip has it.
        EXPECT_GE(checked, size_t(lumaAt.size() - holds[std::size(holds) - 1] - holds[std::size(holds) - 2]));
    }
}

TEST(Movie, AfterTheLastFrameItStartsAgain)
{
    ClipSpec spec;
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    ManualClock& clock = clip.clock;
    PlaneMemory memory;
    FrameBuffers fb = memory.Register(*m);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m->DoFrame());
        m->NextFrame();
        clock.now += 40000;
    }
    EXPECT_FALSE(m->Wait());
    ASSERT_TRUE(m->DoFrame()) << m->LastError();
    EXPECT_EQ(m->CurrentFrame(), 1u);
    FrameBuffers now;
    m->GetFrameBuffersInfo(&now);
    EXPECT_TRUE(PlaneIs(fb, now.currentSet, Plane::kY, kColours[0].y, 0));
}

TEST(Movie, ASoundTrackDoesNotDisturbThePictures)
{
    ClipSpec spec;
    spec.frames = kColours;
    spec.soundRate = 22050;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    EXPECT_EQ(m->FrameCount(), 3u);
    PlaneMemory memory;
    memory.Register(*m);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m->DoFrame()) << m->LastError();
        m->NextFrame();
    }
    m->SetVolume(0, 70000);
    EXPECT_EQ(m->GetVolume(), 65536);
    m->SetVolume(0, -5);
    EXPECT_EQ(m->GetVolume(), 0);
}

TEST(Movie, BytesThatAreNoMovieDoNotOpen)
{
    ClipSpec spec;
    spec.frames = kColours;
    std::vector<uint8_t> good = Clip(spec);
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        std::vector<uint8_t>(100, 0),
        std::vector<uint8_t>(good.begin(), good.begin() + 24),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        FailingSource source(cases[i]);
        ManualClock clock;
        std::string error;
        EXPECT_FALSE(Movie::Open(source, ManualClock::Read, &clock, &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
}

TEST(Movie, AReadFailureIsAReadError)
{
    ClipSpec spec;
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    FailingSource& source = clip.source;
    PlaneMemory memory;
    memory.Register(*m);
    // A clip this small sits whole in the reader's buffer; the failure shows when it reads again,
    // in the next pass (which starts once the clock has passed the last picture's end).
    source.mFailAt = 0;
    ManualClock& clock = clip.clock;
    bool failed = false;
    for (int i = 0; i < 8 && !failed; ++i) {
        failed = !m->DoFrame();
        m->NextFrame();
        clock.now += 1000000;
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(m->ReadError());
    EXPECT_FALSE(m->LastError().empty());
    EXPECT_FALSE(m->DoFrame()) << "a movie with a read error decodes no more";
}

TEST(Movie, NothingDecodesWithoutRegisteredPlanes)
{
    ClipSpec spec;
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    EXPECT_FALSE(m->DoFrame());
    EXPECT_FALSE(m->ReadError());
    FrameBuffers fb;
    m->GetFrameBuffersInfo(&fb);
    std::vector<uint8_t> small(8);
    for (auto& set : fb.sets)
        for (auto& plane : set)
            plane = {small.data(), 4};  // a pitch narrower than the plane
    m->RegisterFrameBuffers(fb);
    EXPECT_FALSE(m->DoFrame());
}

} // namespace

namespace {

// Short clips give the demuxer little to measure the rate from; the stamps still say it.
TEST(Movie, TheRateComesFromShortClipsToo)
{
    struct Case {
        size_t frames;
        ClipSpec::Container container;
    };
    const Case cases[] = {{2, ClipSpec::Container::kNut},      {3, ClipSpec::Container::kNut},
                          {2, ClipSpec::Container::kMatroska}, {12, ClipSpec::Container::kMatroska}};
    for (const Case& c : cases) {
        ClipSpec spec;
        spec.rateNum = 10;
        spec.container = c.container;
        spec.frames = std::vector<ClipFrame>(c.frames, ClipFrame{});
        FailingSource source(Clip(spec));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << c.frames << ": " << error;
        EXPECT_EQ(m->FrameCount(), c.frames);
        EXPECT_EQ(double(m->RateNumerator()) / m->RateDenominator(), 10.0) << c.frames;
    }
}

} // namespace

namespace {

struct RecordingSink : SoundSink {
    std::vector<int16_t> samples;
    int32_t channels = 0;
    int32_t rate = 0;
    size_t endedAt = SIZE_MAX;  // the samples written when the track said it ended
    void Write(const int16_t* data, uint32_t frames, int32_t channelCount, int32_t sampleRate) override
    {
        samples.insert(samples.end(), data, data + size_t(frames) * size_t(channelCount));
        channels = channelCount;
        rate = sampleRate;
    }
    void TrackEnded() override { endedAt = samples.size(); }
    int Peak() const
    {
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
};

TEST(Movie, TheSoundTrackReachesTheSinkAtTheVolume)
{
    ClipSpec spec;
    spec.frames = std::vector<ClipFrame>(6, ClipFrame{});
    spec.soundRate = 8000;  // a tone of peak 8000
    const std::vector<uint8_t> bytes = Clip(spec);
    struct Case {
        int32_t volume;
        int low, high;
    };
    const Case cases[] = {{32768, 7900, 8000}, {16384, 3950, 4000}, {65536, 15800, 16000}, {0, 0, 0}};
    for (const Case& c : cases) {
        FailingSource source(bytes);
        ManualClock clock;
        auto m = Movie::Open(source, ManualClock::Read, &clock, nullptr);
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->HasSound());
        RecordingSink sink;
        m->SetSoundSink(&sink);
        m->SetVolume(0, c.volume);
        PlaneMemory memory;
        memory.Register(*m);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(m->DoFrame()) << m->LastError();
            m->NextFrame();
        }
        EXPECT_EQ(sink.channels, 1) << c.volume;
        EXPECT_EQ(sink.rate, 8000) << c.volume;
        EXPECT_GE(sink.samples.size(), 320u * 4) << "the track keeps pace with the pictures";
        EXPECT_GE(sink.Peak(), c.low) << c.volume;
        EXPECT_LE(sink.Peak(), c.high) << c.volume;
    }
}

// The movie lasts until its pictures and its sound have both ended: a track as long as the pictures
// is handed over to the end of the last picture, one two seconds longer to its own end while the
// last picture stands, the sink is told the track ended there, and the movie is over only then,
// in every container.
TEST(Movie, EveryContainerHandsItsSoundOverToItsOwnEnd)
{
    for (const ContainerCase& c : kContainers) {
        for (uint32_t extra : {0u, 50u}) {
            SCOPED_TRACE(std::string(c.name) + (extra ? ", sound two seconds longer" : ""));
            ClipSpec spec;
            for (int i = 0; i < 50; ++i)  // two seconds; no picture a repeat of the one before
                spec.frames.push_back({uint8_t(i % 2 ? 60 : 180), uint8_t(16 + 4 * i), 128, 255});
            spec.codec = c.codec;
            spec.container = c.container;
            spec.soundRate = 22050;
            spec.soundExtraFrames = extra;
            FailingSource source(Clip(spec));
            ManualClock clock;
            const int64_t start = clock.now;
            auto m = Movie::Open(source, ManualClock::Read, &clock, nullptr);
            ASSERT_TRUE(m);
            ASSERT_TRUE(m->HasSound());
            RecordingSink sink;
            m->SetSoundSink(&sink);
            PlaneMemory memory;
            memory.Register(*m);
            for (uint32_t i = 0; i < m->FrameCount(); ++i) {
                ASSERT_TRUE(m->DoFrame()) << m->LastError();
                m->NextFrame();
            }
            // The clock runs on to past the sound's end, the last picture standing.
            const int64_t soundUs = int64_t(50 + extra) * 40000;
            bool overEarly = false;
            for (int64_t t = 0; t <= soundUs - 100000; t += 20000) {
                clock.now = start + t;
                EXPECT_TRUE(m->Wait()) << "the next pass is not due at " << t;
                overEarly = overEarly || m->Over();
            }
            EXPECT_FALSE(overEarly) << "over before its sound ended";
            for (int64_t t = soundUs - 100000; t <= soundUs + 200000; t += 20000) {
                clock.now = start + t;
                m->Wait();
            }
            // (The decoding threads are let reach the sound's end, however busy the machine.)
            EXPECT_TRUE(m->WaitForDecoding());
            m->Wait();
            EXPECT_TRUE(m->Over());
            EXPECT_EQ(m->CurrentFrame(), m->FrameCount()) << "the last picture stands";
            const size_t sound = size_t(soundUs) * 22050 / 1000000;
            EXPECT_GE(sink.samples.size(), sound * 98 / 100) << "the sound plays to its end";
            EXPECT_LE(sink.samples.size(), sound + 2048) << "and no further";
            EXPECT_EQ(sink.endedAt, sink.samples.size()) << "and says it ended there";
        }
    }
}

TEST(Movie, TheSoundIsHandedOverAheadOfThePicturesAndPlacedByItsStamps)
{
    struct Case {
        const char* name;
        ClipSpec::Codec codec;
        ClipSpec::Container container;
        int32_t delayFrames;  // the sound starts with this picture
    };
    const Case cases[] = {
        {"nut", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut, 0},
        {"nut, late sound", ClipSpec::Codec::kFfv1, ClipSpec::Container::kNut, 10},
        {"matroska, late sound", ClipSpec::Codec::kMpeg4, ClipSpec::Container::kMatroska, 10},
        {"ogg, sound stored late", ClipSpec::Codec::kTheora, ClipSpec::Container::kOgg, 0},
    };
    constexpr double kRate = 22050.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSpec spec;
        spec.codec = c.codec;
        spec.container = c.container;
        spec.soundRate = int32_t(kRate);
        spec.soundDelayFrames = c.delayFrames;
        for (int i = 0; i < 50; ++i)  // two seconds; no picture a repeat of the one before
            spec.frames.push_back({uint8_t(i % 2 ? 60 : 180), uint8_t(16 + 4 * i), 128, 255});
        FailingSource source(Clip(spec));
        ManualClock clock;
        auto m = Movie::Open(source, ManualClock::Read, &clock, nullptr);
        ASSERT_TRUE(m);
        RecordingSink sink;
        m->SetSoundSink(&sink);
        PlaneMemory memory;
        memory.Register(*m);
        double streamStart = -1.0;  // the picture's time when the sink got its first samples
        for (uint32_t frame = 1; frame <= m->FrameCount(); ++frame) {
            ASSERT_TRUE(m->DoFrame()) << m->LastError();
            m->NextFrame();
            if (streamStart < 0.0 && !sink.samples.empty())
                streamStart = (frame - 1) / 25.0;
            const double reach = streamStart + double(sink.samples.size()) / kRate;
            if (frame / 25.0 >= c.delayFrames / 25.0 && frame / 25.0 + 0.25 < 2.0) {
                EXPECT_GE(reach, frame / 25.0 + 0.2) << "after picture " << frame;
            }
        }
        const auto first = std::find_if(sink.samples.begin(), sink.samples.end(), [](int16_t s) { return std::abs(s) > 100; });
        ASSERT_NE(first, sink.samples.end());
        EXPECT_NEAR(streamStart + double(first - sink.samples.begin()) / kRate, c.delayFrames / 25.0, 0.01)
            << "the tone starts with its picture";
        EXPECT_NEAR(streamStart + double(sink.samples.size()) / kRate, 2.0, 0.05) << "and ends with the last";
    }
}

TEST(Movie, AClipWithoutSoundIsSilent)
{
    ClipSpec spec;
    spec.frames = kColours;
    OpenedClip clip(spec);
    ASSERT_TRUE(clip.m);
    auto& m = clip.m;
    EXPECT_FALSE(m->HasSound());
}

// Pictures leave the decoder in stamp order, whatever order the file keeps them in; frames that
// cannot all be timed by their stamps are timed by the rate instead.
TEST(MovieStamps, PresentationTimesAreTheSortedStampsAndTheLastFramesEnd)
{
    const struct {
        const char* name;
        std::vector<PacketStamp> packets;
        int32_t num, den;
        bool timed;
        std::vector<int64_t> times;
    } cases[] = {
        {"in order", {{0, 1}, {1, 1}, {11, 1}}, 1, 30, true, {0, 33333, 366666, 400000}},
        {"stored out of order", {{4, 2}, {10, 2}, {6, 2}, {8, 2}}, 1, 1000, true, {0, 2000, 4000, 6000, 8000}},
        {"a last frame without a duration shows for the fallback", {{0, 0}, {5, 0}}, 1, 10, true, {0, 500000, 540000}},
        {"a missing stamp", {{0, 1}, {kNoStamp, 1}}, 1, 30, false, {}},
        {"a span no time holds", {{INT64_MIN + 1, 1}, {INT64_MAX, 1}}, 1, 1, false, {}},
        {"a tick too long for the time", {{0, 1}, {INT64_MAX / 2, 1}}, 1000, 1, false, {}},
        {"no time base", {{0, 1}}, 0, 1, false, {}},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> times = {-1};
        EXPECT_EQ(PresentationTimes(c.packets, c.num, c.den, 40000, &times), c.timed) << c.name;
        EXPECT_EQ(times, c.times) << c.name;
    }
}

// The spacing of a clip's first and last stamps: a missing stamp (the demuxer's no-value mark) or
// a difference no int64 holds is no spacing, never a wrapped one.
TEST(MovieStamps, ASpanNeedsTwoStampsAndADifferenceThatFits)
{
    const struct {
        int64_t first;
        int64_t last;
        bool known;
        int64_t span;
    } cases[] = {
        {0, 48000, true, 48000},
        {-1000, 2000, true, 3000},
        {kNoStamp, 48000, false, 0},
        {0, kNoStamp, false, 0},
        {kNoStamp, kNoStamp, false, 0},
        {INT64_MIN + 1, INT64_MAX, false, 0},
        {INT64_MAX, INT64_MIN + 1, false, 0},
    };
    for (const auto& c : cases) {
        int64_t span = 0;
        EXPECT_EQ(StampSpan(c.first, c.last, &span), c.known) << c.first << " " << c.last;
        if (c.known) {
            EXPECT_EQ(span, c.span);
        }
    }
}

} // namespace
