/*
 * Tells from a few headers, without decoding, whether an Ogg, MP4 or AVI file is cut short, and
 * whether an Ogg file is several joined together. The three Ogg checks share one backward search
 * for the last page and differ in how they read its result. The MP4 and AVI checks instead hop
 * forward from one length field to the next and never read the contents. No state is kept between
 * calls, and reads are preceded by a seek of their own, so the checks may run in any order, but
 * they move the source's read position.
 */
#include "movie/MovieCut.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace movie {

namespace {

// A page: its 27-byte header, a table of up to 255 lacing values, and up to 255 x 255 bytes.
constexpr int64_t kPageHeader = 27;
// 27 + 255 + 65025 = 65307 bytes.
constexpr int64_t kLargestPage = kPageHeader + 255 + 255 * 255;
constexpr uint8_t kBeginsStream = 0x02;
constexpr uint8_t kEndOfStream = 0x04;
// The streams one link opens, at most: a link names each of its streams on a page of its own
// before any other page.
constexpr int kMostOpeningPages = 64;

// Bounds both forward walks, over MP4 boxes and over RIFF chunks, so that a file of tiny ones
// cannot keep them reading for long.
constexpr int kMostBoxes = 4096;

// A read may give fewer bytes than asked, so it is repeated until the buffer is full. An error or
// an early end gives false with the buffer partly written; a size of 0 succeeds without reading.
bool ReadExactly(MovieSource& source, uint8_t* buffer, int32_t size)
{
    for (int32_t got = 0; got < size;) {
        const int32_t read = source.Read(buffer + got, size - got);
        if (read <= 0)
            return false;
        got += read;
    }
    return true;
}

uint64_t BigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The boxes a file of this family may start with.
bool OpensAnMp4(const char* type)
{
    // An index box is not listed: a file that opens with one gets the empty answer either way.
    for (const char* first : {"ftyp", "styp", "wide", "free", "skip", "mdat", "pdin"})
        if (std::memcmp(type, first, 4) == 0)
            return true;
    return false;
}

} // namespace

namespace {

// What the last Ogg page in the two pages' worth of bytes before `end` is.
enum class LastPage { kNone, kEndsItsStream, kDoesNotEndIt, kCut };

uint32_t Serial(const uint8_t* header)
{
    return uint32_t(header[14]) | uint32_t(header[15]) << 8 | uint32_t(header[16]) << 16 | uint32_t(header[17]) << 24;
}

// A failed seek or read gives kNone, the same as bytes that hold no page. `serial` is written only
// when the page is whole, so a caller must look at the result before using it.
LastPage ReadLastPage(MovieSource& source, int64_t end, uint32_t* serial = nullptr)
{
    const int64_t size = std::min(source.Size(), end);
    // Two pages' worth, because OggEndsItsStream passes an `end` one page beyond its packet, whose
    // page may start one page before it.
    const int64_t from = std::max<int64_t>(0, size - 2 * kLargestPage);
    if (size <= from || !source.Seek(from))
        return LastPage::kNone;
    std::vector<uint8_t> tail(size_t(size - from));
    for (size_t got = 0; got < tail.size();) {
        const int32_t read = source.Read(tail.data() + got, int32_t(tail.size() - got));
        if (read <= 0)
            return LastPage::kNone;
        got += size_t(read);
    }
    // The last page is the last capture pattern followed by a header of the format's version.
    if (tail.size() < 4)
        return LastPage::kNone;
    // The first position tried is size - 4, the last where four bytes fit. A pattern whose version
    // byte lies past the end still counts, and is then found to be cut.
    for (size_t at = tail.size() - 3; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "OggS", 4) != 0 || (at + 4 < tail.size() && tail[at + 4] != 0))
            continue;
        const size_t left = tail.size() - at;
        // The order matters: byte 26, the segment count, is read only once the fixed header is
        // known to be there.
        if (left < size_t(kPageHeader) || left < size_t(kPageHeader) + tail[at + 26])
            return LastPage::kCut;
        const size_t segments = tail[at + 26];
        // The lacing values add up to the body's length: 255, 255 and 10 make 520 bytes.
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += tail[at + size_t(kPageHeader) + i];
        if (left < size_t(kPageHeader) + segments + body)
            return LastPage::kCut;
        if (serial)
            *serial = Serial(tail.data() + at);
        return (tail[at + 5] & kEndOfStream) ? LastPage::kEndsItsStream : LastPage::kDoesNotEndIt;
    }
    return LastPage::kNone;
}

} // namespace

std::string OggCutShort(MovieSource& source, int64_t end)
{
    switch (ReadLastPage(source, end)) {
    case LastPage::kCut: return "it ends inside a page";
    case LastPage::kDoesNotEndIt: return "its last page does not end it";
    default: return std::string();
    }
}

bool OggEndsItsStream(MovieSource& source, int64_t packetEnd)
{
    // The page starts at most a page's length before its packet's end, and ends at most one after.
    int64_t end = 0;
    // An end near the top of the range would overflow when a page is added, so it is refused like
    // one that is not positive.
    if (packetEnd <= 0 || __builtin_add_overflow(packetEnd, kLargestPage, &end))
        return false;
    return ReadLastPage(source, end) == LastPage::kEndsItsStream;
}

bool OggChained(MovieSource& source, int64_t end)
{
    const int64_t size = std::min(source.Size(), end);
    std::vector<uint32_t> opened;
    int64_t at = 0;
    // Hops from page to page, collecting serials, until one does not begin a stream: that page
    // ends the first link's opening.
    for (int page = 0; page < kMostOpeningPages && at + kPageHeader <= size; ++page) {
        uint8_t header[kPageHeader + 255];
        if (!source.Seek(at) || !ReadExactly(source, header, int32_t(kPageHeader)) ||
            std::memcmp(header, "OggS", 4) != 0 || header[4] != 0 || !(header[5] & kBeginsStream))
            break;
        const int segments = header[26];
        if (!ReadExactly(source, header + kPageHeader, segments))
            break;
        opened.push_back(Serial(header));
        int64_t body = 0;
        for (int i = 0; i < segments; ++i)
            body += header[kPageHeader + i];
        at += kPageHeader + segments + body;
    }
    uint32_t last = 0;
    const LastPage kind = ReadLastPage(source, size, &last);
    // With no opening page, or a last page that is missing or cut, there is nothing to compare, so
    // the file is not called chained.
    if (opened.empty() || (kind != LastPage::kEndsItsStream && kind != LastPage::kDoesNotEndIt))
        return false;
    return std::find(opened.begin(), opened.end(), last) == opened.end();
}

std::string Mp4CutShort(MovieSource& source)
{
    const int64_t size = source.Size();
    int64_t at = 0;
    for (int box = 0; box < kMostBoxes && at < size; ++box) {
        uint8_t header[16];
        // Too few bytes for even the first header say nothing of the file's kind; after a
        // recognised first box they mean a cut.
        if (size - at < 8 || !source.Seek(at) || !ReadExactly(source, header, 8))
            return box > 0 ? "it ends inside a box's header, before its index" : std::string();
        char type[5] = {};
        std::memcpy(type, header + 4, 4);
        for (char c : std::string(type, 4))
            if (c < 0x20 || c > 0x7E)
                return std::string();
        if (box == 0 && !OpensAnMp4(type))
            return std::string();
        if (std::memcmp(type, "moov", 4) == 0)
            return std::string();
        // A 32-bit length of 1 means that the real one follows in 64 bits, and 0 that the box runs
        // to the end of the file.
        uint64_t length = BigEndian(header, 4);
        if (length == 1) {
            if (size - at < 16 || !ReadExactly(source, header + 8, 8))
                return "it ends inside a box's header, before its index";
            length = BigEndian(header + 8, 8);
        } else if (length == 0) {
            length = uint64_t(size - at);  // to the end of the file
        }
        // A length counts its own header, so less than 8 is no box; refusing it also keeps the
        // walk moving forward.
        if (length < 8)
            return std::string();
        // Compared unsigned, before the cast below, so that a huge 64-bit length cannot turn
        // negative and move the walk backwards.
        if (length > uint64_t(size - at))
            return std::string("it ends inside its \"") + type + "\" box, before its index";
        at += int64_t(length);
    }
    return at >= size ? "it has no index" : std::string();
}

bool AviWhole(MovieSource& source)
{
    const int64_t size = source.Size();
    int64_t at = 0;
    for (int chunk = 0; chunk < kMostBoxes && at < size; ++chunk) {
        uint8_t header[12];
        if (size - at < 12 || !source.Seek(at) || !ReadExactly(source, header, 12) ||
            std::memcmp(header, "RIFF", 4) != 0 ||
            (std::memcmp(header + 8, chunk == 0 ? "AVI " : "AVIX", 4) != 0))
            return false;
        const uint64_t length = uint64_t(header[4]) | uint64_t(header[5]) << 8 | uint64_t(header[6]) << 16 |
                                uint64_t(header[7]) << 24;
        // Chunks are padded to an even length, which the length field leaves out: 5 bytes of data
        // advance 8 + 6 = 14.
        at += 8 + int64_t(length + (length & 1));
    }
    // A last chunk that claims more than the file holds leaves `at` past `size`, which gives
    // false.
    return at == size;
}

} // namespace movie
