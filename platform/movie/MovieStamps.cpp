#include "movie/MovieStamps.h"

#include <algorithm>
#include <cmath>

namespace movie {

namespace {

// ticks x num / den seconds in microseconds, rounded down; false when it does not fit.
bool TicksToUs(int64_t ticks, int32_t num, int32_t den, int64_t* us)
{
    const __int128 wide = __int128(ticks) * num * 1000000 / den;
    if (wide > INT64_MAX || wide < INT64_MIN)
        return false;
    *us = int64_t(wide);
    return true;
}

} // namespace

bool PresentationTimes(std::vector<PacketStamp> packets, int32_t baseNum, int32_t baseDen, int64_t fallbackUs,
                       std::vector<int64_t>* times)
{
    times->clear();
    if (packets.empty() || baseNum <= 0 || baseDen <= 0 || fallbackUs < 0)
        return false;
    for (const PacketStamp& packet : packets)
        if (packet.stamp == kNoStamp)
            return false;
    std::stable_sort(packets.begin(), packets.end(),
                     [](const PacketStamp& a, const PacketStamp& b) { return a.stamp < b.stamp; });
    times->reserve(packets.size() + 1);
    const int64_t first = packets.front().stamp;
    for (const PacketStamp& packet : packets) {
        int64_t span = 0;
        int64_t us = 0;
        if (!StampSpan(first, packet.stamp, &span) || !TicksToUs(span, baseNum, baseDen, &us)) {
            times->clear();
            return false;
        }
        times->push_back(us);
    }
    // The end from the last stamp and its duration together, so that the two round once.
    const PacketStamp& last = packets.back();
    int64_t span = 0;
    int64_t end = 0;
    const bool fits = last.duration > 0
                          ? StampSpan(first, last.stamp, &span) && !__builtin_add_overflow(span, last.duration, &span) &&
                                TicksToUs(span, baseNum, baseDen, &end)
                          : !__builtin_add_overflow(times->back(), fallbackUs, &end);
    if (!fits) {
        times->clear();
        return false;
    }
    times->push_back(end);
    return true;
}

bool FrameGrid::Frame(int64_t stamp, uint32_t* frame) const
{
    // A millisecond time base puts a frame of 60 a second a thirtieth of a frame off the grid.
    constexpr double kSlack = 0.25;
    if (!Set() || stamp == kNoStamp || stamp < start)
        return false;
    const double at = (double(stamp) - double(start)) * baseNum * rateNum / (double(baseDen) * rateDen);
    const double nearest = std::floor(at + 0.5);
    if (std::fabs(at - nearest) > kSlack || nearest >= double(UINT32_MAX - 1))
        return false;
    *frame = uint32_t(nearest) + 1;
    return true;
}

} // namespace movie
