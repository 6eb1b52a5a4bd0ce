#include "movie/MovieTimeline.h"

#include <algorithm>

namespace movie {

namespace {

// No file names more streams than the demuxer is let open; a larger index is moved, not judged.
constexpr int kMaxStreams = 64;

bool ToUs(int64_t ticks, int32_t num, int32_t den, int64_t* us)
{
    const __int128 wide = __int128(ticks) * num * 1000000 / den;
    if (wide > INT64_MAX || wide <= INT64_MIN)
        return false;
    *us = int64_t(wide);
    return true;
}

// The nearest whole tick.
bool ToTicks(int64_t us, int32_t num, int32_t den, int64_t* ticks)
{
    const __int128 scaled = __int128(us) * den;
    const __int128 per = __int128(num) * 1000000;
    const __int128 wide = (scaled >= 0 ? scaled + per / 2 : scaled - per / 2) / per;
    if (wide > INT64_MAX || wide <= INT64_MIN)
        return false;
    *ticks = int64_t(wide);
    return true;
}

bool Move(int64_t* stamp, int64_t by)
{
    return *stamp == kNoStamp || !__builtin_add_overflow(*stamp, by, stamp);
}

} // namespace

void MovieTimeline::Reset()
{
    mOffsetUs = 0;
    mEndUs = kNoStamp;
    mMarkedLeft = 0;
    mStreams.clear();
}

void MovieTimeline::Take(int stream, bool watched, int32_t baseNum, int32_t baseDen, int64_t* pts, int64_t* dts,
                         int64_t duration, bool marked)
{
    if (baseNum <= 0 || baseDen <= 0)
        return;
    if (marked && mLeapsBreak)
        mMarkedLeft = kMarkedPackets;
    watched = watched && stream >= 0 && stream < kMaxStreams;
    if (watched && size_t(stream) >= mStreams.size())
        mStreams.resize(size_t(stream) + 1);
    // Decoding stamps rise within a clip (presentation stamps go back where pictures are stored out
    // of order): they alone say where a break is.
    const int64_t decoding = *dts;
    const int64_t shown = *pts != kNoStamp ? *pts : *dts;
    int64_t rawUs = 0, shownUs = 0, at = 0;
    if (watched && mEndUs != kNoStamp && decoding != kNoStamp && ToUs(decoding, baseNum, baseDen, &rawUs) &&
        ToUs(shown, baseNum, baseDen, &shownUs) && !__builtin_add_overflow(rawUs, mOffsetUs, &at)) {
        const Stream& s = mStreams[size_t(stream)];
        const bool afterMark = mMarkedLeft > 0;
        // After a mark a stream's decoding stamp that does not rise is a new clip's.
        const bool back = s.lastUs != kNoStamp && (afterMark ? at <= s.lastUs : at < s.lastUs - kBackSlackUs);
        const bool leap = mLeapsBreak && at > mEndUs + (afterMark ? kMarkedLeapUs : kLeapUs);
        if (afterMark)
            --mMarkedLeft;
        // The clip after the break shows its first picture or sound where the one before ended.
        if (int64_t offset = 0; (back || leap) && !__builtin_sub_overflow(mEndUs, shownUs, &offset)) {
            mOffsetUs = offset;
            ++mBreaks;
            mMarkedLeft = 0;
            // Each stream's next packet is the first of the new clip for it.
            for (Stream& each : mStreams)
                each.lastUs = kNoStamp;
        }
    }
    int64_t ticks = 0;
    if (mOffsetUs != 0 && ToTicks(mOffsetUs, baseNum, baseDen, &ticks)) {
        int64_t movedPts = *pts, movedDts = *dts;
        if (Move(&movedPts, ticks) && Move(&movedDts, ticks)) {
            *pts = movedPts;
            *dts = movedDts;
        }
    }
    if (!watched)
        return;
    Stream& s = mStreams[size_t(stream)];
    const int64_t movedDecoding = *dts;
    const int64_t movedShown = *pts != kNoStamp ? *pts : *dts;
    int64_t end = 0, endUs = 0;
    if (movedDecoding != kNoStamp && ToUs(movedDecoding, baseNum, baseDen, &rawUs))
        s.lastUs = rawUs;
    if (movedShown != kNoStamp && !__builtin_add_overflow(movedShown, std::max<int64_t>(duration, 0), &end) &&
        ToUs(end, baseNum, baseDen, &endUs)) {
        s.endUs = s.endUs == kNoStamp ? endUs : std::max(s.endUs, endUs);
        mEndUs = mEndUs == kNoStamp ? endUs : std::max(mEndUs, endUs);
    }
}

} // namespace movie
