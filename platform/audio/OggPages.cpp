#include "audio/OggPages.h"

#include "audio/SoundFile.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

constexpr uint32_t kHeaderBytes = 27;
constexpr uint32_t kMaxLacing = 255;
// A page the walk lost is looked for this far on: a page is at most 65,307 bytes, so a stretch
// this long without one is no damaged page but the end of the data.
constexpr uint32_t kResyncBytes = 65536 + 4096;
// The walk reads this much at a time; a header and a resync window always fit in one read.
constexpr uint32_t kBlockBytes = 128 * 1024;
// What the walk reads for the header after a large page.
constexpr uint32_t kSmallReach = 512;
static_assert(kBlockBytes >= kResyncBytes + kHeaderBytes + kMaxLacing + 4);

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The file through one block of memory, refilled from where a request falls outside it.
class BlockReader {
public:
    explicit BlockReader(SoundFile& file, uint32_t blockBytes = kBlockBytes) : mFile(file), mBlock(blockBytes) {}

    // [at, at + count) in memory; null when the file does not hold it all.
    const uint8_t* At(uint64_t at, uint32_t count)
    {
        if (at >= mFirst && at + count <= mFirst + mCount)
            return mBlock.data() + (at - mFirst);
        if (count > mBlock.size() || at + count > mFile.GetSize() || !mFile.Seek(uint32_t(at)))
            return nullptr;
        mFirst = at;
        mCount = mFile.Read(mBlock.data(), std::max(count, std::min(mReach, uint32_t(mBlock.size()))));
        return count <= mCount ? mBlock.data() : nullptr;
    }
    // How much a refill reads at least: less where pages are large and only their headers are wanted.
    void SetReach(uint32_t reach) { mReach = reach; }

private:
    SoundFile& mFile;
    std::vector<uint8_t> mBlock;
    uint64_t mFirst = 0;
    uint32_t mCount = 0;
    uint32_t mReach = UINT32_MAX;
};

struct PageHeader {
    uint64_t end = 0;  // may lie past the file's end: a cut page
    uint8_t flags = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    uint32_t number = 0;
    uint64_t body = 0;
    uint32_t firstPacket = 0;  // bytes of the packet that begins in the page (or all of it there)
    uint32_t firstSegments = 0;  // the lacing values of that packet in the page
    bool firstEnds = false;      // whether it ends in the page
};

bool ReadPageHeader(BlockReader& reader, uint64_t at, PageHeader& page)
{
    const uint8_t* header = reader.At(at, kHeaderBytes);
    // Version 0, and no flags but continued, first and last.
    if (!header || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0 || (header[5] & ~7) != 0)
        return false;
    page.flags = header[5];
    page.granule = int64_t(uint64_t(U32(header + 6)) | uint64_t(U32(header + 10)) << 32);
    page.serial = U32(header + 14);
    page.number = U32(header + 18);
    const uint32_t segments = header[26];
    const uint8_t* lacing = reader.At(at + kHeaderBytes, segments);
    if (!lacing)
        return false;
    // A page of one long packet (a picture in the comments) is all full segments: eight at a time.
    uint32_t first = 0;
    for (uint64_t eight = 0; first + 8 <= segments; first += 8) {
        std::memcpy(&eight, lacing + first, 8);
        if (eight != ~uint64_t(0))
            break;
    }
    while (first < segments && lacing[first] == kMaxLacing)
        ++first;
    page.firstEnds = first < segments;
    page.firstSegments = page.firstEnds ? first + 1 : segments;
    page.firstPacket = kMaxLacing * first + (page.firstEnds ? lacing[first] : 0);
    uint32_t body = kMaxLacing * first;
    for (uint32_t i = first; i < segments; ++i)
        body += lacing[i];
    page.body = at + kHeaderBytes + segments;
    page.end = page.body + body;
    return true;
}

// The next page within kResyncBytes after a place that holds none; 0 when there is none.
uint64_t FindNextPage(BlockReader& reader, uint64_t at, uint32_t size)
{
    const uint32_t span = uint32_t(std::min<uint64_t>(kResyncBytes + 4, size - at));
    const uint8_t* window = reader.At(at, span);
    if (!window)
        return 0;
    // Candidates' headers lie in the same block, so checking one keeps the window in place.
    for (uint32_t i = 1; i + 4 <= span; ++i) {
        const void* found = std::memchr(window + i, 'O', span - 3 - i);
        if (!found)
            return 0;
        i = uint32_t(static_cast<const uint8_t*>(found) - window);
        PageHeader page;
        if (std::memcmp(window + i, "OggS", 4) == 0 && ReadPageHeader(reader, at + i, page))
            return at + i;
        window = reader.At(at, span);
        if (!window)
            return 0;
    }
    return 0;
}

// A Vorbis identification header at the start of a page that begins a stream.
void ReadIdentification(BlockReader& reader, const PageHeader& page, OggLink& link)
{
    constexpr uint32_t kIdentification = 30;
    if (page.firstPacket < kIdentification)
        return;
    const uint8_t* packet = reader.At(page.body, kIdentification);
    if (!packet || std::memcmp(packet, "\x01vorbis", 7) != 0 || U32(packet + 7) != 0)
        return;
    link.vorbis = true;
    link.serial = page.serial;
    link.channels = packet[11];
    link.rate = U32(packet + 12);
}

// Up to count bytes at the file's position into the sync state; false when none came.
class PageScan {
public:
    PageScan() { ogg_sync_init(&mSync); }
    ~PageScan() { ogg_sync_clear(&mSync); }
    PageScan(const PageScan&) = delete;
    PageScan& operator=(const PageScan&) = delete;

    bool Feed(SoundFile& file, uint32_t count)
    {
        char* buffer = ogg_sync_buffer(&mSync, long(count));
        const uint32_t got = buffer != nullptr ? file.Read(buffer, count) : 0;
        ogg_sync_wrote(&mSync, long(got));
        return got > 0;
    }
    void Feed(const std::vector<uint8_t>& bytes)
    {
        if (char* buffer = ogg_sync_buffer(&mSync, long(bytes.size()))) {
            std::memcpy(buffer, bytes.data(), bytes.size());
            ogg_sync_wrote(&mSync, long(bytes.size()));
        }
    }
    // 1 a whole page, 0 more bytes needed, -1 bytes skipped (no page, or one failing its checksum).
    int Next(ogg_page& page)
    {
        const long result = ogg_sync_pageseek(&mSync, &page);
        return result > 0 ? 1 : result < 0 ? -1 : 0;
    }

private:
    ogg_sync_state mSync;
};

// Reads are bounded: the head up to its first page of sound, the tail two pages' worth.
constexpr uint32_t kHeadBytes = 256 * 1024;
constexpr uint32_t kTailBytes = 2 * 65536 + 4096;
constexpr uint32_t kChunk = 4096;

} // namespace

OggPageWalk WalkOggPages(SoundFile& file)
{
    OggPageWalk walk;
    BlockReader reader(file);
    const uint32_t size = file.GetSize();
    uint64_t at = 0;
    bool previousBegan = false;
    while (at < size) {
        PageHeader page;
        if (!ReadPageHeader(reader, at, page)) {
            at = FindNextPage(reader, at, size);
            if (at == 0)
                break;
            previousBegan = false;
            continue;
        }
        // A run of pages that begin streams begins a recording.
        const bool begins = (page.flags & 2) != 0;
        if (walk.links.empty() || (begins && !previousBegan)) {
            if (walk.links.size() == kMaxOggLinks) {
                walk.tooManyLinks = true;
                break;
            }
            walk.links.push_back(OggLink{uint32_t(at)});
        }
        OggLink& link = walk.links.back();
        if (begins && !link.vorbis)
            ReadIdentification(reader, page, link);
        if (link.vorbis && page.serial == link.serial && page.end <= size && page.granule != -1)
            link.lastGranule = page.granule;
        walk.dataEnd = uint32_t(std::min<uint64_t>(page.end, size));
        link.end = walk.dataEnd;
        previousBegan = begins;
        // Past a large page (a picture in the comments, a long packet) the next header is read alone.
        reader.SetReach(page.end - at > kBlockBytes / 8 ? kSmallReach : kBlockBytes);
        at = page.end;
    }
    return walk;
}

namespace {

// Comments larger than this are left out of the decoder's open.
constexpr uint32_t kSlimCommentsAbove = 64 * 1024;
// A setup packet takes a few kilobytes; a larger one is left as it stands.
constexpr uint32_t kMaxSetupBytes = 1u << 20;

// A page with no packet in it, of the stream and number given.
void PutEmptyPage(std::vector<uint8_t>& out, uint32_t serial, uint32_t number)
{
    uint8_t page[kHeaderBytes] = {'O', 'g', 'g', 'S'};
    for (int i = 0; i < 4; ++i) {
        page[14 + i] = uint8_t(serial >> (8 * i));
        page[18 + i] = uint8_t(number >> (8 * i));
    }
    ogg_page view{page, long(kHeaderBytes), page + kHeaderBytes, 0};
    ogg_page_checksum_set(&view);
    out.insert(out.end(), page, page + kHeaderBytes);
}

} // namespace

bool SlimOggHead(SoundFile& file, uint32_t start, uint32_t end, std::vector<uint8_t>& head, uint32_t& headEnd)
{
    BlockReader reader(file, kSmallReach);
    PageHeader first;
    // The identification packet alone on a page that begins the stream, as Vorbis lays it out.
    constexpr uint32_t kIdentification = 30;
    if (end > file.GetSize() || !ReadPageHeader(reader, start, first) || (first.flags & 2) == 0 ||
        first.end > end || first.end - first.body != kIdentification || first.firstPacket != kIdentification)
        return false;
    const uint8_t* identification = reader.At(first.body, kIdentification);
    if (!identification || std::memcmp(identification, "\x01vorbis", 7) != 0)
        return false;
    std::vector<uint8_t> firstPage(first.end - start);
    const uint8_t* bytes = reader.At(start, uint32_t(firstPage.size()));
    if (!bytes)
        return false;
    std::memcpy(firstPage.data(), bytes, firstPage.size());

    // The comment and setup packets: the first measured, the second kept.
    int ended = 1;
    uint64_t commentBytes = 0;
    std::vector<uint8_t> setup;
    uint32_t number = first.number;
    uint64_t at = first.end;
    while (ended < 3) {
        PageHeader page;
        if (at >= end || !ReadPageHeader(reader, at, page) || page.end > end || page.serial != first.serial ||
            page.number != number + 1 || (page.flags & ~1) != 0 || (page.granule != 0 && page.granule != -1))
            return false;
        number = page.number;
        const uint32_t segments = uint32_t(page.body - at - kHeaderBytes);
        uint32_t i = 0;
        uint64_t offset = page.body;
        if (ended == 1) {
            // The comments are measured by the page's header alone.
            commentBytes += page.firstPacket;
            if (!page.firstEnds) {
                at = page.end;
                continue;
            }
            ended = 2;
            i = page.firstSegments;
            offset += page.firstPacket;
        }
        uint8_t lacing[kMaxLacing];
        const uint8_t* values = reader.At(at + kHeaderBytes, segments);
        if (!values)
            return false;
        std::memcpy(lacing, values, segments);
        for (; i < segments; ++i) {
            // A packet after the setup on its page: not a lone Vorbis stream's headers.
            if (ended >= 3)
                return false;
            const uint8_t* part = reader.At(offset, lacing[i]);
            if (!part || setup.size() + lacing[i] > kMaxSetupBytes)
                return false;
            setup.insert(setup.end(), part, part + lacing[i]);
            offset += lacing[i];
            if (lacing[i] < kMaxLacing)
                ++ended;
        }
        at = page.end;
    }
    if (commentBytes <= kSlimCommentsAbove || setup.size() < 7 || std::memcmp(setup.data(), "\x05vorbis", 7) != 0)
        return false;

    // An empty comment: the vendor's name and the list, both of length 0, and the framing bit.
    uint8_t comment[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ogg_stream_state stream;
    if (ogg_stream_init(&stream, int(first.serial)) != 0)
        return false;
    stream.b_o_s = 1;  // the identification's page began the stream
    ogg_packet packet{comment, long(sizeof comment), 0, 0, 0, 1};
    ogg_stream_packetin(&stream, &packet);
    packet = ogg_packet{setup.data(), long(setup.size()), 0, 0, 0, 2};
    ogg_stream_packetin(&stream, &packet);
    std::vector<std::vector<uint8_t>> pages;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        std::vector<uint8_t> whole(page.header, page.header + page.header_len);
        whole.insert(whole.end(), page.body, page.body + page.body_len);
        pages.push_back(std::move(whole));
    }
    ogg_stream_clear(&stream);
    const uint32_t stoodFor = number - first.number;
    if (pages.empty() || pages.size() > stoodFor)
        return false;

    head = std::move(firstPage);
    uint32_t next = first.number + 1;
    for (size_t i = pages.size(); i < stoodFor; ++i)
        PutEmptyPage(head, first.serial, next++);
    for (std::vector<uint8_t>& rebuilt : pages) {
        for (int i = 0; i < 4; ++i)
            rebuilt[18 + i] = uint8_t(next >> (8 * i));
        ++next;
        const long headerLen = long(kHeaderBytes) + rebuilt[26];
        ogg_page view{rebuilt.data(), headerLen, rebuilt.data() + headerLen, long(rebuilt.size()) - headerLen};
        ogg_page_checksum_set(&view);
        head.insert(head.end(), rebuilt.begin(), rebuilt.end());
    }
    headEnd = uint32_t(at - start);
    return true;
}

bool OggHeadIsWhole(SoundFile& file, const std::vector<uint8_t>* head, uint32_t headEnd)
{
    PageScan scan;
    uint32_t fed = 0;
    if (head != nullptr) {
        scan.Feed(*head);
        fed = uint32_t(head->size());
    }
    file.Seek(head != nullptr ? headEnd : 0);
    long expected = 0;
    ogg_page page;
    for (;;) {
        int result = 0;
        while ((result = scan.Next(page)) != 0) {
            if (result < 0 || ogg_page_pageno(&page) != expected)
                return false;
            ++expected;
            // Headers end with granule 0; the first page of sound has a later one.
            if (ogg_page_granulepos(&page) != 0)
                return true;
        }
        // No verdict when the first page of sound lies past the bound or the file has none.
        if (fed >= kHeadBytes || !scan.Feed(file, kChunk))
            return true;
        fed += kChunk;
    }
}

bool OggTailIsWhole(SoundFile& file, uint32_t notBefore)
{
    const uint32_t size = file.GetSize();
    const uint32_t from = std::max(size > kTailBytes ? size - kTailBytes : 0, std::min(notBefore, size));
    PageScan scan;
    if (!file.Seek(from))
        return true;
    while (scan.Feed(file, kChunk)) {
    }
    bool found = false;
    bool ended = false;
    ogg_page page;
    for (int result = scan.Next(page); result != 0; result = scan.Next(page)) {
        // Before the first page the window starts inside one.
        if (result < 0 && found)
            return false;
        if (result > 0) {
            found = true;
            ended = ogg_page_eos(&page) != 0;
        }
    }
    return !found || ended;
}

} // namespace audio
