#include "movie/MovieCut.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace movie {

namespace {

// A page: its 27-byte header, a table of up to 255 lacing values, and up to 255 x 255 bytes.
constexpr int64_t kPageHeader = 27;
constexpr int64_t kLargestPage = kPageHeader + 255 + 255 * 255;
constexpr uint8_t kEndOfStream = 0x04;

} // namespace

std::string OggCutShort(MovieSource& source, int64_t end)
{
    const int64_t size = std::min(source.Size(), end);
    const int64_t from = std::max<int64_t>(0, size - 2 * kLargestPage);
    std::vector<uint8_t> tail(size_t(size - from));
    if (tail.empty() || !source.Seek(from))
        return std::string();
    for (size_t got = 0; got < tail.size();) {
        const int32_t read = source.Read(tail.data() + got, int32_t(tail.size() - got));
        if (read <= 0)
            return std::string();
        got += size_t(read);
    }
    // The last page is the last capture pattern followed by a header of the format's version.
    if (tail.size() < 4)
        return std::string();
    for (size_t at = tail.size() - 3; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "OggS", 4) != 0 || (at + 4 < tail.size() && tail[at + 4] != 0))
            continue;
        const size_t left = tail.size() - at;
        if (left < size_t(kPageHeader) || left < size_t(kPageHeader) + tail[at + 26])
            return "it ends inside a page";
        const size_t segments = tail[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += tail[at + size_t(kPageHeader) + i];
        if (left < size_t(kPageHeader) + segments + body)
            return "it ends inside a page";
        return (tail[at + 5] & kEndOfStream) ? std::string() : "its last page does not end it";
    }
    return std::string();
}

} // namespace movie
