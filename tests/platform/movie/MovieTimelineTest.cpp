// The one timeline through stamps that break: a table of packet runs (sound and pictures on a
// 90 kHz base, a picture every 3600 ticks, sound every 1800), each with where its second clip
// must start.
#include "movie/MovieTimeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using movie::kNoStamp;
using movie::MovieTimeline;

constexpr int64_t kPicture = 3600, kSound = 1800;
constexpr int64_t kWrap = int64_t(1) << 33;

struct Packet {
    int stream;  // 0 pictures, 1 sound
    int64_t pts, dts, duration;
};

// One second of both streams from `start`, pictures stored two ahead of their showing (their
// decoding stamps two pictures before their presentation), wrapped at 33 bits when asked.
std::vector<Packet> Clip(int64_t start, bool wrap = false)
{
    std::vector<Packet> packets;
    const auto at = [&](int64_t t) { return wrap ? t % kWrap : t; };
    for (int i = 0; i < 25; ++i) {
        packets.push_back({0, at(start + i * kPicture), at(start + (i - 2) * kPicture), kPicture});
        for (int s = 0; s < 2; ++s)
            packets.push_back({1, at(start + (2 * i + s) * kSound), at(start + (2 * i + s) * kSound), kSound});
    }
    return packets;
}

TEST(MovieTimeline, EveryBreakInTheStampsGoesOnWhereTheClipBeforeEnded)
{
    const struct {
        const char* name;
        bool leapsBreak;
        int64_t first, second;  // each clip's first stamp
        bool wrap;
        int64_t secondShowsAt;  // on the timeline: where the second clip's first picture shows
        uint32_t breaks;
    } cases[] = {
        {"times start again", true, 126000, 126000, false, 126000 + 90000, 1},
        {"times start again, container that never breaks", false, 0, 0, false, 90000, 1},
        {"times go back", true, 900000, 450000, false, 900000 + 90000, 1},
        {"times leap ahead", true, 126000, 126000 + 9000000, false, 126000 + 90000, 1},
        {"a leap ahead that is a still", false, 126000, 126000 + 9000000, false, 126000 + 9000000, 0},
        {"a short leap ahead", true, 126000, 126000 + 180000, false, 126000 + 180000, 0},
        {"no break", true, 126000, 126000 + 90000, false, 126000 + 90000, 0},
        // The sound breaks first, half a second in, where the picture shown with it reaches half a
        // picture further: the rest of the file follows on from there, the second clip unbroken.
        {"33-bit stamps wrap, unmended", true, kWrap - 45000, kWrap + 45000, true, kWrap + 45000 + kPicture / 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieTimeline timeline(c.leapsBreak);
        std::vector<Packet> packets = Clip(c.first, c.wrap);
        const std::vector<Packet> second = Clip(c.second, c.wrap);
        packets.insert(packets.end(), second.begin(), second.end());
        int64_t lastDts[2] = {kNoStamp, kNoStamp};
        int64_t secondAt = kNoStamp;
        for (size_t i = 0; i < packets.size(); ++i) {
            Packet p = packets[i];
            timeline.Take(p.stream, true, 1, 90000, &p.pts, &p.dts, p.duration);
            // Each stream's decoding stamps rise through the whole file.
            EXPECT_GT(p.dts, lastDts[p.stream]) << "packet " << i;
            lastDts[p.stream] = p.dts;
            if (i == 75)
                secondAt = p.pts;
        }
        EXPECT_EQ(secondAt, c.secondShowsAt);
        EXPECT_EQ(timeline.Breaks(), c.breaks);
    }
}

// Stamps a stream that is neither sound nor pictures gives are moved with the rest and never judged;
// a packet without stamps passes as it is; a seek starts the timeline afresh.
TEST(MovieTimeline, OnlySoundAndPicturesAreJudged)
{
    MovieTimeline timeline(true);
    int64_t pts = 900000, dts = 900000;
    timeline.Take(0, true, 1, 90000, &pts, &dts, kPicture);
    pts = dts = 0;
    timeline.Take(2, false, 1, 90000, &pts, &dts, 0);
    EXPECT_EQ(timeline.Breaks(), 0u);
    EXPECT_EQ(pts, 0);
    pts = dts = kNoStamp;
    timeline.Take(0, true, 1, 90000, &pts, &dts, kPicture);
    EXPECT_EQ(pts, kNoStamp);
    EXPECT_EQ(dts, kNoStamp);
    pts = dts = 0;
    timeline.Take(0, true, 1, 90000, &pts, &dts, kPicture);
    EXPECT_EQ(timeline.Breaks(), 1u);
    EXPECT_EQ(pts, 900000 + kPicture);
    timeline.Reset();
    pts = dts = 0;
    timeline.Take(0, true, 1, 90000, &pts, &dts, kPicture);
    EXPECT_EQ(pts, 0);
}

} // namespace
