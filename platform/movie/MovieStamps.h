#pragma once
// Time stamps as the demuxer hands them: any 64-bit value, or "none" (the library's no-value
// mark, the smallest int64). Differences are taken only between two stamps that are there and
// only when they fit.

#include <cstdint>

namespace movie {

constexpr int64_t kNoStamp = INT64_MIN;

// last - first into *span; false when either is missing or the difference overflows.
inline bool StampSpan(int64_t first, int64_t last, int64_t* span)
{
    if (first == kNoStamp || last == kNoStamp)
        return false;
    return !__builtin_sub_overflow(last, first, span);
}

} // namespace movie
