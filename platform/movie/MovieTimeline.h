#pragma once
// One timeline through a file whose stamps jump: clips put end to end (MPEG-TS or program streams
// joined with cat, chained Ogg links) start their times again, go back, or leap ahead, and a
// stamp may wrap. Every packet's stamps are moved by one offset, the same for every stream, which
// changes at each break so that the clip after it goes on where the clip before it ended. Every
// pass reads the file from its start, so each finds the same breaks and the same offsets.

#include "movie/MovieStamps.h"

#include <cstdint>
#include <vector>

namespace movie {

class MovieTimeline {
public:
    // A step back further than this is a break in any container (stamps never go back within a
    // clip); smaller ones are a clip's own reordering or rounding.
    static constexpr int64_t kBackSlackUs = 100000;
    // A leap ahead further than this is a break in a container whose stamps may break (where no
    // packet for that long is no pause a stream makes); in others it is a still the file holds.
    static constexpr int64_t kLeapUs = 10000000;

    // leapsBreak: the container's stamps may break, so that a long leap ahead is a break too.
    explicit MovieTimeline(bool leapsBreak = false) : mLeapsBreak(leapsBreak) {}

    // Packets after a mark of the container's own (a packet counter that starts again, a new Ogg
    // link's headers) that do not go on as a clip goes on are a clip joined on, however small the
    // step back or ahead: this many of the watched packets after the mark are judged so.
    static constexpr int kMarkedPackets = 8;
    // Ahead of the furthest end by more than this, a packet after a mark starts a clip.
    static constexpr int64_t kMarkedLeapUs = 100000;

    // Moves one packet's stamps (in ticks of baseNum / baseDen seconds, kNoStamp when missing) onto
    // the timeline. watched: a sound or picture stream, whose stamps say where the clip is; the
    // others are moved, never judged. marked: the container marks a break in its packets at this
    // one (heeded where its stamps may break).
    void Take(int stream, bool watched, int32_t baseNum, int32_t baseDen, int64_t* pts, int64_t* dts,
              int64_t duration, bool marked = false);
    // After a seek the packets no longer follow on: the timeline starts afresh.
    void Reset();
    // Breaks found so far.
    uint32_t Breaks() const { return mBreaks; }

private:
    struct Stream {
        int64_t lastUs = kNoStamp;  // the last decoding stamp, on the timeline
        int64_t endUs = kNoStamp;   // where its latest packet ends, on the timeline
    };

    bool mLeapsBreak = false;
    int64_t mOffsetUs = 0;
    int64_t mEndUs = kNoStamp;  // the furthest any watched stream reaches
    uint32_t mBreaks = 0;
    int mMarkedLeft = 0;  // watched packets still judged as after a mark
    std::vector<Stream> mStreams;
};

} // namespace movie
