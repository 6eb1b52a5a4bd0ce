// Movies whose stamps jump: clips put end to end whose times start again, go back, or leap ahead,
// and a stream whose 33-bit stamps wrap. Each plays as one timeline, both clips whole, with no
// note, where a player plays them; a leap ahead in a container whose stamps never break is a still
// the file holds, and is held.
#include "MovieClips.h"
#include "movie/MovieDemuxer.h"
#include "foundation/RealTools.h"
#include "platform/os/TempFolder.h"

#include <cstdlib>

namespace {

using namespace movie;

struct JoinedSoundSink : SoundSink {
    size_t frames = 0;
    int32_t rate = 0;
    int32_t channels = 0;
    uint32_t formats = 0;  // how many times the format changed, the first included
    size_t heard = 0;      // frames not silent
    void Write(const int16_t* samples, uint32_t count, int32_t channelCount, int32_t sampleRate) override
    {
        frames += count;
        for (uint32_t i = 0; i < count; ++i)
            heard += std::abs(samples[size_t(i) * size_t(channelCount)]) > 100;
        if (sampleRate != rate || channelCount != channels)
            ++formats;
        rate = sampleRate;
        channels = channelCount;
    }
};

TEST(MovieJoinedClips, EveryJumpInTheStampsPlaysOnAsOneTimeline)
{
    TempFolder folder;
    // `seconds` of a test picture and a tone, its stamps starting `offset` seconds on.
    const auto clip = [&](const std::string& name, const char* options, const char* offset, int seconds = 1) {
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=128x96:rate=25 -f lavfi -i "
                              "sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) +
                                  " -pix_fmt yuv420p " + options + " -output_ts_offset " + offset + " " + path,
                              path + ".log");
    };
    const auto join = [&](const char* first, const char* second, const char* name) {
        return realtools::Run("cat " + (folder / first) + " " + (folder / second) + " > " + (folder / name));
    };
    const char* ts = "-c:v libx264 -c:a aac -f mpegts";
    const char* ps = "-c:v mpeg2video -c:a mp2 -f mpeg";
    const char* ogg = "-c:v libtheora -c:a libvorbis";
    ASSERT_TRUE(clip("at0.ts", ts, "0"));
    ASSERT_TRUE(clip("at5.ts", ts, "5"));
    ASSERT_TRUE(clip("at10.ts", ts, "10"));
    ASSERT_TRUE(clip("at100.ts", ts, "100"));
    // 2^33 ticks of 90 kHz are 95443.72 s: two seconds that wrap 0.8 s in.
    ASSERT_TRUE(clip("wraps.ts", ts, "95441.5", 2));
    ASSERT_TRUE(clip("at0.mpg", ps, "0"));
    ASSERT_TRUE(clip("at10.mpg", ps, "10"));
    ASSERT_TRUE(clip("at5.mpg", ps, "5"));
    ASSERT_TRUE(clip("at0.ogv", ogg, "0"));
    ASSERT_TRUE(join("at0.ts", "at0.ts", "restarts.ts"));
    ASSERT_TRUE(join("at10.ts", "at5.ts", "goes-back.ts"));
    ASSERT_TRUE(join("at0.ts", "at100.ts", "leaps.ts"));
    ASSERT_TRUE(join("wraps.ts", "wraps.ts", "wraps-twice.ts"));
    ASSERT_TRUE(join("at0.mpg", "at0.mpg", "restarts.mpg"));
    ASSERT_TRUE(join("at10.mpg", "at5.mpg", "goes-back.mpg"));
    ASSERT_TRUE(join("at0.ogv", "at0.ogv", "chained.ogv"));
    ASSERT_TRUE(join("chained.ogv", "at0.ogv", "chained3.ogv"));
    // Links long enough that a stretch read at the end lies in the last alone. (Each link is the
    // same file: a link of streams numbered anew is another case, below.)
    ASSERT_TRUE(clip("long.ogv", ogg, "0", 5));
    ASSERT_TRUE(join("long.ogv", "long.ogv", "long-chained.ogv"));
    ASSERT_TRUE(join("long-chained.ogv", "long.ogv", "long3.ogv"));
    // Pictures 26 on shown three seconds late, in a container whose stamps never break: a still.
    const std::string held = folder / "held.mkv";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -t 2 -i testsrc=size=128x96:rate=25 "
                               "-vf \"setpts='if(gte(N,25),PTS+3/TB,PTS)'\" -c:v libx264 -pix_fmt yuv420p " + held,
                               held + ".log"));
    const struct {
        const char* file;
        uint32_t frames;
        int64_t secondUs;  // when picture 26 shows
        bool sound;
        // Taken for a big file: counted without reading it whole at the open, or as it plays.
        bool big = false;
    } cases[] = {
        {"restarts.ts", 50, 1000000, true},
        {"goes-back.ts", 50, 1000000, true},
        {"leaps.ts", 50, 1000000, true},
        {"wraps.ts", 50, 1000000, true},
        {"wraps-twice.ts", 100, 1000000, true},
        {"restarts.mpg", 50, 1000000, true},
        {"goes-back.mpg", 50, 1000000, true},
        {"chained.ogv", 50, 1000000, true},
        {"chained3.ogv", 75, 1000000, true},
        {"held.mkv", 50, 4000000, false},
        {"restarts.ts", 50, 1000000, true, true},
        {"goes-back.ts", 50, 1000000, true, true},
        {"wraps-twice.ts", 100, 1000000, true, true},
        {"restarts.mpg", 50, 1000000, true, true},
        {"chained.ogv", 50, 1000000, true, true},
        {"chained3.ogv", 75, 1000000, true, true},
        {"long-chained.ogv", 250, 1000000, true, true},
        {"long3.ogv", 375, 1000000, true, true},
    };
    constexpr int64_t kSlotUs = 10000;
    for (const auto& c : cases) [&] {
        SCOPED_TRACE(std::string(c.file) + (c.big ? " taken for big" : ""));
        struct BigFiles {
            explicit BigFiles(bool big) { SetCountByRateFromBytesForTest(big ? 0 : -1); }
            ~BigFiles() { SetCountByRateFromBytesForTest(-1); }
        } big(c.big);
        const std::string bytes = ReadAll(folder / c.file);
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        if (m->FrameCountSettled())
            EXPECT_EQ(m->FrameCount(), c.frames);
        EXPECT_EQ(m->OpenNote(), "");
        JoinedSoundSink sink;
        m->SetSoundSink(&sink);
        PlaneMemory memory;
        memory.Register(*m);
        const int64_t start = clock.now;
        const int64_t lengthUs = int64_t(c.frames) * 40000 + (c.secondUs - 1000000);
        uint32_t shown = 0;
        int64_t secondAt = -1;
        for (int64_t at = 0; at < lengthUs + 1000000 && shown < c.frames; at += kSlotUs) {
            clock.now = start + at;
            if (m->Wait())
                continue;
            ASSERT_TRUE(m->DoFrame()) << m->LastError() << " after " << shown << " at " << at;
            m->NextFrame();
            if (m->CurrentFrame() != shown) {
                ASSERT_EQ(m->CurrentFrame(), shown + 1) << "at " << at << " us";
                shown = m->CurrentFrame();
                if (shown == 26)
                    secondAt = at;
            }
        }
        EXPECT_EQ(shown, c.frames);
        // Past the end of both clips the movie is over, its sound heard to the end.
        clock.now = start + lengthUs + 500000;
        for (int wait = 0; wait < 60 && !m->WaitForDecoding(); ++wait) {
        }
        m->Wait();
        EXPECT_TRUE(m->Over());
        EXPECT_TRUE(m->FrameCountSettled());
        EXPECT_EQ(m->FrameCount(), c.frames);
        EXPECT_EQ(m->LastError(), "");
        EXPECT_NEAR(double(secondAt), double(c.secondUs), 100000.0);
        if (c.sound) {
            ASSERT_EQ(sink.rate, 48000);
            EXPECT_NEAR(double(sink.frames), double(c.frames) / 25 * 48000, 48000 * 0.15);
        }
    }();
}

} // namespace

// A TS file missing packets mid-way (no clip joined there: no key frame follows the mark) is
// damaged there, and ends at the same picture whether it is counted at the open or as it plays:
// the pictures held while the marks were in doubt are never shown.
TEST(MovieJoinedClips, ATsFileMissingPacketsEndsAtTheSamePictureHoweverItIsCounted)
{
    TempFolder folder;
    const std::string made = folder / "whole.ts";
    ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=128x96:rate=25 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000 -t 2 -pix_fmt yuv420p -c:v libx264 -g 250 "
                               "-c:a aac -f mpegts " + made,
                               made + ".log"));
    const std::string whole = ReadAll(made);
    constexpr size_t kTsPacket = 188;
    const size_t from = whole.size() / 2 / kTsPacket * kTsPacket;
    const std::string bytes = whole.substr(0, from) + whole.substr(from + 20 * kTsPacket);
    uint32_t ends[2] = {};
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "counted as it plays" : "counted at the open");
        SetCountByRateFromBytesForTest(big ? 0 : -1);
        struct Restore {
            ~Restore() { SetCountByRateFromBytesForTest(-1); }
        } restore;
        FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        ManualClock clock;
        std::string error;
        auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->FrameCountSettled(), !big);
        PlaneMemory memory;
        memory.Register(*m);
        const int64_t start = clock.now;
        uint32_t shown = 0;
        for (int64_t at = 0; at < 4000000 && !m->Over(); at += 10000) {
            clock.now = start + at;
            if (m->Wait())
                continue;
            if (!m->DoFrame())
                break;
            m->NextFrame();
            // Past its last picture the movie starts again.
            if (m->CurrentFrame() < shown)
                break;
            if (m->CurrentFrame() != shown) {
                ASSERT_EQ(m->CurrentFrame(), shown + 1) << "at " << at << " us";
                shown = m->CurrentFrame();
            }
        }
        EXPECT_TRUE(m->FrameCountSettled());
        EXPECT_EQ(m->FrameCount(), shown);
        EXPECT_GT(shown, 10u);
        EXPECT_LT(shown, 40u);
        ends[big] = shown;
    }
    EXPECT_EQ(ends[0], ends[1]);
}

// Ogg links from two files, each with streams of its own numbers: the demuxer reads no link after
// the first. The first plays, and the movie says why it ends there, counted at the open or as it
// plays.
TEST(MovieJoinedClips, OggLinksOfTheirOwnStreamsPlayTheFirstAndSayWhy)
{
    TempFolder folder;
    const auto clip = [&](const std::string& name, int seconds) {
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=128x96:rate=25 -f lavfi -i "
                              "sine=frequency=440:sample_rate=48000 -t " + std::to_string(seconds) +
                                  " -pix_fmt yuv420p -c:v libtheora -c:a libvorbis " + path,
                              path + ".log");
    };
    ASSERT_TRUE(clip("one.ogv", 1));
    ASSERT_TRUE(clip("five.ogv", 5));
    const std::string one = ReadAll(folder / "one.ogv"), five = ReadAll(folder / "five.ogv");
    const struct {
        const char* name;
        std::string bytes;
        uint32_t first;
    } cases[] = {{"one-five", one + five, 25}, {"five-one", five + one, 125}};
    for (const auto& c : cases) {
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " counted as it plays" : " counted at the open"));
            SetCountByRateFromBytesForTest(big ? 0 : -1);
            struct Restore {
                ~Restore() { SetCountByRateFromBytesForTest(-1); }
            } restore;
            FailingSource source(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
            ManualClock clock;
            std::string error;
            auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
            ASSERT_TRUE(m) << error;
            PlaneMemory memory;
            memory.Register(*m);
            const int64_t start = clock.now;
            uint32_t shown = 0;
            for (int64_t at = 0; at < 8000000 && !m->Over(); at += 10000) {
                clock.now = start + at;
                if (m->Wait())
                    continue;
                if (!m->DoFrame())
                    break;
                m->NextFrame();
                if (m->CurrentFrame() < shown)
                    break;
                shown = m->CurrentFrame();
            }
            EXPECT_EQ(shown, c.first);
            EXPECT_TRUE(m->FrameCountSettled());
            EXPECT_EQ(m->FrameCount(), c.first);
            EXPECT_EQ(m->OpenNote(), "the file is damaged after frame " + std::to_string(c.first) +
                                         " (it is Ogg links put end to end, and the streams the links after the "
                                         "first begin cannot be read); it plays to there");
        }
    }
}

// Every form of join (MPEG-TS, program stream, chained Ogg) by every size of step between the
// clips' stamps, back (a short first clip whose second starts again) or ahead: the second clip
// starts where the first ends, the sound neither doubled nor cut, counted at the open or as it plays.
TEST(MovieJoinedClips, EveryStepAtAJoinStartsTheNextClipWhereTheLastEnds)
{
    TempFolder folder;
    const struct {
        const char* extension;
        const char* options;
        bool offsets;  // the container keeps a clip's stamps starting past 0 in every stream
    } forms[] = {
        {"ts", "-c:v libx264 -c:a aac -f mpegts", true},
        {"mpg", "-c:v mpeg2video -c:a mp2 -f mpeg", true},
        // Streams of the same numbers in every link, as a file joined to itself has.
        {"ogv", "-c:v libtheora -c:a libvorbis -fflags +bitexact", false},
    };
    const struct {
        int firstFrames;     // of the first clip, from 0
        const char* second;  // where the second clip's second of stamps starts
    } steps[] = {
        {2, "0"}, {5, "0"}, {25, "0"}, {25, "0.5"}, {25, "0.92"}, {25, "0.98"}, {25, "1"}, {25, "1.02"},
        {25, "1.5"}, {25, "4"}, {25, "30"},
    };
    for (const auto& form : forms) {
        const auto clip = [&](const std::string& name, const std::string& seconds, const char* offset) {
            const std::string path = folder / name;
            return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=128x96:rate=25 -f lavfi "
                                  "-i sine=frequency=440:sample_rate=48000 -t " + seconds + " -pix_fmt yuv420p " +
                                      form.options + " -output_ts_offset " + offset + " " + path,
                                  path + ".log");
        };
        for (const auto& step : steps) {
            if (!form.offsets && std::string(step.second) != "0")
                continue;
            const std::string first = std::to_string(step.firstFrames) + "." + form.extension;
            const std::string second = std::string("at") + step.second + "." + form.extension;
            SCOPED_TRACE(first + " then " + second);
            ASSERT_TRUE(clip(first, std::to_string(step.firstFrames / 25.0), "0"));
            ASSERT_TRUE(clip(second, "1", step.second));
            const std::string bytes = ReadAll(folder / first) + ReadAll(folder / second);
            const uint32_t frames = uint32_t(step.firstFrames) + 25;
            // Counted at the open, and as it plays, as a big file is.
            for (const bool big : {false, true}) {
                SCOPED_TRACE(big ? "counted as it plays" : "counted at the open");
                SetCountByRateFromBytesForTest(big ? 0 : -1);
                struct Restore {
                    ~Restore() { SetCountByRateFromBytesForTest(-1); }
                } restore;
                FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
                ManualClock clock;
                std::string error;
                auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
                ASSERT_TRUE(m) << error;
                if (m->FrameCountSettled())
                    EXPECT_EQ(m->FrameCount(), frames);
                EXPECT_EQ(m->OpenNote(), "");
                JoinedSoundSink sink;
                m->SetSoundSink(&sink);
                PlaneMemory memory;
                memory.Register(*m);
                const int64_t begin = clock.now;
                uint32_t shown = 0;
                int64_t secondAt = -1;
                for (int64_t at = 0; at < 60000000 && shown < frames; at += 10000) {
                    clock.now = begin + at;
                    if (m->Wait())
                        continue;
                    ASSERT_TRUE(m->DoFrame()) << m->LastError() << " after " << shown << " at " << at;
                    m->NextFrame();
                    if (m->CurrentFrame() < shown)
                        break;
                    if (m->CurrentFrame() != shown) {
                        EXPECT_EQ(m->CurrentFrame(), shown + 1) << "at " << at << " us";
                        shown = m->CurrentFrame();
                        if (shown == uint32_t(step.firstFrames) + 1)
                            secondAt = at;
                    }
                }
                const int64_t lengthUs = int64_t(frames) * 40000;
                clock.now = begin + lengthUs + 500000;
                for (int wait = 0; wait < 60 && !m->WaitForDecoding(); ++wait) {
                }
                m->Wait();
                EXPECT_EQ(shown, frames);
                EXPECT_TRUE(m->Over());
                EXPECT_EQ(m->LastError(), "");
                EXPECT_NEAR(double(secondAt), step.firstFrames * 40000.0, 20000.0);
                EXPECT_NEAR(double(sink.frames), double(lengthUs) / 1e6 * 48000, 48000 * 0.05);
                EXPECT_TRUE(m->FrameCountSettled());
                EXPECT_EQ(m->FrameCount(), frames);
                EXPECT_EQ(m->OpenNote(), "");
            }
        }
    }
}

// Every limit the first clip might set, changed by the next: a larger picture (up to far more
// than the first's), a smaller one, sound of another rate or channel count, and sound in some
// clips only. Every clip plays whole, its pictures fitted to the first's size and its sound heard
// in the format of the first clip that has sound, counted at the open or as it plays.
TEST(MovieJoinedClips, EveryClipAfterTheFirstPlaysWhateverItsSizeAndSound)
{
    TempFolder folder;
    const struct {
        const char* extension;
        const char* options;
        // Left out for now: MPEG audio's decoder labels the first block after a change of rate
        // with the rate before it.
        bool rateChanges;
        // MPEG-2's decoder lets go the picture before a change of size: the movie ends a picture
        // short, that its count.
        bool losesOneAtASize;
    } forms[] = {
        {"ts", "-c:v libx264 -preset ultrafast -c:a aac -f mpegts", true, false},
        {"mpg", "-c:v mpeg2video -c:a mp2 -f mpeg", false, true},
    };
    struct Clip {
        const char* size = nullptr;
        int rate = 0;
        int channels = 0;  // 0: a clip without sound
        int pictures = 10; // over 0.4 s, its sound's length
    };
    const Clip clips[][3] = {
        {{"128x96", 48000, 2}, {"3840x2160", 48000, 2}},
        {{"128x96", 48000, 2}, {"1920x1080", 44100, 1}},
        {{"640x480", 44100, 1}, {"16x16", 48000, 2}},
        {{"128x96", 48000, 1}, {"128x96", 32000, 2}},
        {{"128x96", 32000, 2}, {"200x600", 48000, 2}},
        {{"128x96", 48000, 0}, {"128x96", 48000, 2}},
        {{"128x96", 48000, 0}, {"128x96", 48000, 0}, {"128x96", 44100, 2}},
        {{"128x96", 48000, 2}, {"128x96", 48000, 0}, {"128x96", 48000, 2}},
        {{"128x96", 48000, 2}, {"128x96", 48000, 0}},
        // A title card: one picture, with narration.
        {{"128x96", 48000, 2}, {"128x96", 48000, 2, 1}, {"128x96", 48000, 2}},
        {{"128x96", 48000, 0}, {"320x240", 44100, 1, 1}, {"128x96", 48000, 2}},
    };
    for (const auto& form : forms) {
        for (const auto& pair : clips) {
            int rates = 0;
            bool resized = false;
            for (const Clip& c : pair) {
                rates |= c.size && c.channels ? (c.rate == 32000 ? 1 : c.rate == 44100 ? 2 : 4) : 0;
                resized |= c.size && std::string(c.size) != pair[0].size;
            }
            if (!form.rateChanges && rates != 1 && rates != 2 && rates != 4)
                continue;
            std::string bytes;
            std::string name;
            uint32_t frames = 0, sounding = 0, lasting = 0;  // pictures; 25ths of a second of sound, of movie
            const Clip* firstSound = nullptr;
            for (const Clip& c : pair) {
                if (!c.size)
                    break;
                const std::string clipName = std::string(c.size) + "-" + std::to_string(c.rate) + "-" +
                                             std::to_string(c.channels) + "-" + std::to_string(c.pictures) + "." +
                                             form.extension;
                const std::string path = folder / clipName;
                const std::string sound = c.channels ? " -f lavfi -i sine=frequency=440:sample_rate=" +
                                                           std::to_string(c.rate) + " -ac " + std::to_string(c.channels)
                                                     : std::string();
                ASSERT_TRUE(realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -t " +
                                               std::to_string(c.pictures * 0.04) + " -i testsrc=size=" +
                                               std::string(c.size) + ":rate=25" + sound + " -t 0.4 -pix_fmt yuv420p " +
                                               form.options + " " + path,
                                           path + ".log"));
                bytes += ReadAll(path);
                name += (name.empty() ? "" : " then ") + clipName;
                frames += uint32_t(c.pictures);
                sounding += c.channels ? 10 : 0;
                lasting += 10;
                if (c.channels && !firstSound)
                    firstSound = &c;
            }
            const uint32_t kFrames = frames;
            for (const bool big : {false, true}) {
                SCOPED_TRACE(name + (big ? " counted as it plays" : " counted at the open"));
                SetCountByRateFromBytesForTest(big ? 0 : -1);
                struct Restore {
                    ~Restore() { SetCountByRateFromBytesForTest(-1); }
                } restore;
                FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
                ManualClock clock;
                std::string error;
                auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
                ASSERT_TRUE(m) << error;
                EXPECT_EQ(m->OpenNote(), "");
                JoinedSoundSink sink;
                m->SetSoundSink(&sink);
                PlaneMemory memory;
                memory.Register(*m);
                const int64_t begin = clock.now;
                uint32_t shown = 0;
                const int64_t lengthUs = int64_t(lasting) * 40000;
                const uint32_t frames = form.losesOneAtASize && resized ? kFrames - 1 : kFrames;
                // Up to the last picture; a movie a picture short, short of its pass's end.
                const int64_t until = frames < kFrames ? lengthUs - 20000 : 10000000;
                for (int64_t at = 0; at <= until && shown < kFrames; at += 10000) {
                    clock.now = begin + at;
                    if (m->Wait())
                        continue;
                    if (!m->DoFrame()) {
                        ADD_FAILURE() << m->LastError() << " after " << shown << " at " << at;
                        break;
                    }
                    m->NextFrame();
                    if (m->CurrentFrame() < shown)
                        break;
                    shown = m->CurrentFrame();
                }
                clock.now = begin + lengthUs + 500000;
                for (int wait = 0; wait < 60 && !m->WaitForDecoding(); ++wait) {
                }
                m->Wait();
                EXPECT_EQ(shown, frames);
                EXPECT_TRUE(m->Over());
                EXPECT_EQ(m->LastError(), "");
                EXPECT_EQ(sink.rate, firstSound->rate);
                EXPECT_EQ(sink.channels, std::min(firstSound->channels, 2));
                EXPECT_EQ(sink.formats, 1u);
                EXPECT_NEAR(double(sink.heard), sounding * 0.04 * firstSound->rate, firstSound->rate * 0.15);
                EXPECT_EQ(m->FrameCount(), frames);
            }
        }
    }
}

// Ogg links of pictures alone, numbered alike: a later link of the first's size plays on; one of
// another size is no picture the decoder takes, and the movie plays the first and says why in its
// own words, counted at the open or as it plays.
TEST(MovieJoinedClips, OggLinksOfAnotherPictureSizePlayTheFirstAndSayWhy)
{
    TempFolder folder;
    const auto clip = [&](const std::string& name, const char* size) {
        const std::string path = folder / name;
        return realtools::Run("ffmpeg -nostdin -hide_banner -y -f lavfi -i testsrc=size=" + std::string(size) +
                                  ":rate=25 -t 1 -pix_fmt yuv420p -c:v libtheora -fflags +bitexact -an " + path,
                              path + ".log");
    };
    ASSERT_TRUE(clip("a.ogv", "128x96"));
    ASSERT_TRUE(clip("b.ogv", "128x96"));
    ASSERT_TRUE(clip("tall.ogv", "64x240"));
    const struct {
        const char* second;
        uint32_t frames;
        const char* note;
    } cases[] = {
        {"b.ogv", 50, ""},
        {"tall.ogv", 25,
         "the file is damaged after frame 25 (it is Ogg links put end to end, and a later link's pictures are "
         "64x240 where the first's are 128x96, which is not played); it plays to there"},
    };
    for (const auto& c : cases) {
        const std::string bytes = ReadAll(folder / "a.ogv") + ReadAll(folder / c.second);
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.second) + (big ? " counted as it plays" : " counted at the open"));
            SetCountByRateFromBytesForTest(big ? 0 : -1);
            struct Restore {
                ~Restore() { SetCountByRateFromBytesForTest(-1); }
            } restore;
            FailingSource source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
            ManualClock clock;
            std::string error;
            auto m = Movie::Open(source, ManualClock::Read, &clock, &error);
            ASSERT_TRUE(m) << error;
            PlaneMemory memory;
            memory.Register(*m);
            const int64_t start = clock.now;
            uint32_t shown = 0;
            for (int64_t at = 0; at < 4000000 && !m->Over(); at += 10000) {
                clock.now = start + at;
                if (m->Wait())
                    continue;
                if (!m->DoFrame())
                    break;
                m->NextFrame();
                if (m->CurrentFrame() < shown)
                    break;
                shown = m->CurrentFrame();
            }
            EXPECT_EQ(m->LastError(), "");
            EXPECT_EQ(shown, c.frames);
            EXPECT_TRUE(m->FrameCountSettled());
            EXPECT_EQ(m->FrameCount(), c.frames);
            EXPECT_EQ(m->OpenNote(), c.note);
        }
    }
}
