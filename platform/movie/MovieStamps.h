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

} // namespace movie
