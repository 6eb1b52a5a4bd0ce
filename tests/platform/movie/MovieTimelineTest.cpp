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

struct Packet {
    int stream;  // 0 pictures, 1 sound
    int64_t pts, dts, duration;
};

// One second of both streams from `start`, pictures stored two ahead of their showing (their
// decoding stamps two pictures before their presentation). (Stamps that wrap are made whole by
// the demuxer before they come here.)
std::vector<Packet> Clip(int64_t start)
{
    std::vector<Packet> packets;
    for (int i = 0; i < 25; ++i) {
        packets.push_back({0, start + i * kPicture, start + (i - 2) * kPicture, kPicture});
        for (int s = 0; s < 2; ++s)
            packets.push_back({1, start + (2 * i + s) * kSound, start + (2 * i + s) * kSound, kSound});
    }
    return packets;
}

TEST(MovieTimeline, EveryBreakInTheStampsGoesOnWhereTheClipBeforeEnded)
{
    const struct {
        const char* name;
        bool leapsBreak;
        int64_t first, second;  // each clip's first stamp
        int64_t secondShowsAt;  // on the timeline: where the second clip's first picture shows
        uint32_t breaks;
        // The container marks a break in its packets at the first clip's last picture but one.
        bool marked = false;
    } cases[] = {
        {"times start again", true, 126000, 126000, 126000 + 90000, 1},
        {"times start again, container that never breaks", false, 0, 0, 90000, 1},
        {"times go back", true, 900000, 450000, 900000 + 90000, 1},
        {"times leap ahead", true, 126000, 126000 + 9000000, 126000 + 90000, 1},
        {"a leap ahead that is a still", false, 126000, 126000 + 9000000, 126000 + 9000000, 0},
        {"a short leap ahead", true, 126000, 126000 + 180000, 126000 + 180000, 0},
        {"no break", true, 126000, 126000 + 90000, 126000 + 90000, 0},
        {"a small step back after a mark", true, 126000, 126000 + 90000 - 4500, 126000 + 90000, 1, true},
        {"a step back of a picture after a mark", true, 126000, 126000 + 90000 - kPicture, 126000 + 90000, 1, true},
        {"a short leap ahead after a mark", true, 126000, 126000 + 180000, 126000 + 90000, 1, true},
        {"a mark where the stamps go on", true, 126000, 126000 + 90000, 126000 + 90000, 0, true},
        {"a mark in a container that never breaks", false, 126000, 126000 + 180000, 126000 + 180000, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovieTimeline timeline(c.leapsBreak);
        std::vector<Packet> packets = Clip(c.first);
        const std::vector<Packet> second = Clip(c.second);
        packets.insert(packets.end(), second.begin(), second.end());
        int64_t lastDts[2] = {kNoStamp, kNoStamp};
        int64_t secondAt = kNoStamp;
        for (size_t i = 0; i < packets.size(); ++i) {
            Packet p = packets[i];
            timeline.Take(p.stream, true, 1, 90000, &p.pts, &p.dts, p.duration, c.marked && i == 69);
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
