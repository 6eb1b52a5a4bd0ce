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
static_assert(kBlockBytes >= kResyncBytes + kHeaderBytes + kMaxLacing + 4);

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The file through one block of memory, refilled from where a request falls outside it.
class BlockReader {
public:
    explicit BlockReader(SoundFile& file) : mFile(file), mBlock(kBlockBytes) {}

    // [at, at + count) in memory; null when the file does not hold it all.
    const uint8_t* At(uint64_t at, uint32_t count)
    {
        if (at >= mFirst && at + count <= mFirst + mCount)
            return mBlock.data() + (at - mFirst);
        if (count > kBlockBytes || at + count > mFile.GetSize() || !mFile.Seek(uint32_t(at)))
            return nullptr;
        mFirst = at;
        mCount = mFile.Read(mBlock.data(), kBlockBytes);
        return count <= mCount ? mBlock.data() : nullptr;
    }

private:
    SoundFile& mFile;
    std::vector<uint8_t> mBlock;
    uint64_t mFirst = 0;
    uint32_t mCount = 0;
};

struct PageHeader {
    uint64_t end = 0;  // may lie past the file's end: a cut page
    uint8_t flags = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    uint64_t body = 0;
    uint32_t firstPacket = 0;  // bytes of the packet that begins in the page (or all of it there)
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
    const uint32_t segments = header[26];
    const uint8_t* lacing = reader.At(at + kHeaderBytes, segments);
    if (!lacing)
        return false;
    uint64_t body = 0;
    bool packetEnded = false;
    page.firstPacket = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        body += lacing[i];
        if (!packetEnded)
            page.firstPacket += lacing[i];
        packetEnded = packetEnded || lacing[i] < kMaxLacing;
    }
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
        at = page.end;
    }
    return walk;
}

bool OggHeadIsWhole(SoundFile& file)
{
    PageScan scan;
    file.Seek(0);
    uint32_t fed = 0;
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

bool OggTailIsWhole(SoundFile& file)
{
    const uint32_t size = file.GetSize();
    const uint32_t from = size > kTailBytes ? size - kTailBytes : 0;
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
