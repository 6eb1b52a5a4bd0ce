#pragma once
// Time stamps as the demuxer hands them: any 64-bit value, or "none" (the library's no-value
// mark, the smallest int64). Differences are taken only between two stamps that are there and
// only when they fit.

#include <cstdint>
#include <vector>

namespace movie {

constexpr int64_t kNoStamp = INT64_MIN;

// last - first into *span; false when either is missing or the difference overflows.
inline bool StampSpan(int64_t first, int64_t last, int64_t* span)
{
    if (first == kNoStamp || last == kNoStamp)
        return false;
    return !__builtin_sub_overflow(last, first, span);
}

// One video packet as the file stores it: its presentation stamp and how long it shows, in ticks
// of the stream's time base (0 when the file does not say).
struct PacketStamp {
    int64_t stamp = kNoStamp;
    int64_t duration = 0;
};

// When each frame shows, in microseconds from the first, and one more entry for the end of the
// last: the decoder hands pictures out in stamp order whatever order the file stores them in, so
// the sorted stamps are the frames' times. A tick lasts baseNum / baseDen seconds; a last frame
// whose duration is unknown shows for fallbackUs. False (and *times empty) when a stamp is
// missing or a time does not fit: the frames are then timed by the rate.
bool PresentationTimes(std::vector<PacketStamp> packets, int32_t baseNum, int32_t baseDen, int64_t fallbackUs,
                       std::vector<int64_t>* times);

// The frames of a stream of one rate: frame n (1-based) shows at start + (n - 1) frame times, in
// ticks of the stream's time base. Unset (no rate) it places no stamp.
struct FrameGrid {
    int64_t start = kNoStamp;
    int32_t baseNum = 0, baseDen = 0;  // a tick lasts baseNum / baseDen seconds
    int32_t rateNum = 0, rateDen = 0;  // frames a second

    bool Set() const { return start != kNoStamp && baseNum > 0 && baseDen > 0 && rateNum > 0 && rateDen > 0; }
    // The frame a stamp shows as; false when it lies off the grid (further from a frame than a
    // time base that rounds, as a millisecond one does, puts it) or before the start.
    bool Frame(int64_t stamp, uint32_t* frame) const;
};

} // namespace movie
