#include "audio/VorbisDecoder.h"

#include "audio/AudioResult.h"
#include "audio/SoundFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace audio {

namespace {

size_t ReadBytes(void* buffer, size_t size, size_t count, void* source)
{
    SoundFile* file = static_cast<SoundFile*>(source);
    if (size == 0)
        return 0;
    const size_t want = size * count > UINT32_MAX ? UINT32_MAX : size * count;
    return file->Read(buffer, uint32_t(want)) / size;
}

int SeekBytes(void* source, ogg_int64_t offset, int whence)
{
    SoundFile* file = static_cast<SoundFile*>(source);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->Tell();
    else if (whence == SEEK_END)
        base = file->GetSize();
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + int64_t(offset);
    if (target < 0 || target > int64_t(file->GetSize()))
        return -1;
    return file->Seek(uint32_t(target)) ? 0 : -1;
}

long TellBytes(void* source) { return long(static_cast<SoundFile*>(source)->Tell()); }

// The decoder passes over a page that fails its checksum without a word; only a gap between two
// pages it kept tells it of a hole. A lost first page of sound or a lost (or cut) last page
// leaves none, and the sound would play shortened in silence: the pages at both ends are checked
// here. Reads are bounded: the head up to its first page of sound, the tail two pages' worth.
constexpr uint32_t kHeadBytes = 256 * 1024;
constexpr uint32_t kTailBytes = 2 * 65536 + 4096;
constexpr uint32_t kChunk = 4096;

class PageScan {
public:
    PageScan() { ogg_sync_init(&mSync); }
    ~PageScan() { ogg_sync_clear(&mSync); }
    PageScan(const PageScan&) = delete;
    PageScan& operator=(const PageScan&) = delete;

    // Feeds up to count bytes from the file's position; false when none came.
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

// Whether the pages from the start run on without a skipped byte or a missing number up to the
// first page of sound. True (no verdict) when that page lies past the bound or the file has none.
bool HeadIsWhole(SoundFile& file)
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
        if (fed >= kHeadBytes || !scan.Feed(file, kChunk))
            return true;
        fed += kChunk;
    }
}

// Whether the file ends with a whole last page that ends its stream, after no skipped byte.
bool TailIsWhole(SoundFile& file)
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

// Where the Ogg data ends: the end of the last page. Bytes after it (a padded or damaged tail)
// are no part of the sound, and the decoder's open, which looks for the last page backwards from
// the end in small steps, would read them all, again and again. A tail that holds a page needs no
// more; otherwise the pages are walked from the start by their headers alone, across a damaged
// stretch of up to kResyncBytes.
constexpr uint32_t kResyncBytes = 65536 + 4096;

bool PageHeaderAt(SoundFile& file, uint32_t at, uint32_t* pageEnd)
{
    uint8_t header[27 + 255];
    if (!file.Seek(at) || !file.ReadExact(header, 27) || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0)
        return false;
    const uint32_t segments = header[26];
    if (!file.ReadExact(header + 27, segments))
        return false;
    uint64_t end = uint64_t(at) + 27 + segments;
    for (uint32_t i = 0; i < segments; ++i)
        end += header[27 + i];
    *pageEnd = uint32_t(std::min<uint64_t>(end, file.GetSize()));
    return true;
}

uint32_t OggDataEnd(SoundFile& file)
{
    const uint32_t size = file.GetSize();
    {
        const uint32_t from = size > kTailBytes ? size - kTailBytes : 0;
        PageScan scan;
        if (file.Seek(from)) {
            while (scan.Feed(file, kChunk)) {
            }
            ogg_page page;
            for (int result = scan.Next(page); result != 0; result = scan.Next(page))
                if (result > 0)
                    return size;  // pages reach into the tail: the file ends with its data
        }
    }
    uint32_t at = 0;
    uint32_t end = 0;
    std::vector<uint8_t> window;
    while (at < size) {
        uint32_t pageEnd = 0;
        if (PageHeaderAt(file, at, &pageEnd)) {
            end = pageEnd;
            at = pageEnd;
            continue;
        }
        // A damaged stretch: the next page within reach goes on, or the data ended here.
        window.resize(std::min(kResyncBytes, size - at));
        if (!file.Seek(at) || !file.ReadExact(window.data(), uint32_t(window.size())))
            break;
        uint32_t next = 0;
        for (uint32_t i = 1; i + 4 <= window.size() && next == 0; ++i)
            if (std::memcmp(window.data() + i, "OggS", 4) == 0 && PageHeaderAt(file, at + i, &pageEnd))
                next = at + i;
        if (next == 0)
            break;
        at = next;
    }
    return end;
}

class VorbisDecoder : public SoundDecoder {
public:
    explicit VorbisDecoder(std::unique_ptr<SoundFile> file) : mpFile(std::move(file)) {}
    ~VorbisDecoder() override
    {
        if (mbOpen)
            ov_clear(&mFile);
    }

    Result Open()
    {
        mpFile->Shorten(OggDataEnd(*mpFile));
        mpFile->Seek(0);
        const ov_callbacks callbacks = {ReadBytes, SeekBytes, nullptr, TellBytes};
        const int opened = ov_open_callbacks(mpFile.get(), &mFile, nullptr, 0, callbacks);
        if (opened != 0)
            return Result::kErrFileBad;
        mbOpen = true;
        const vorbis_info* info = ov_info(&mFile, -1);
        if (!info || info->channels <= 0 || info->rate <= 0)
            return Result::kErrFileBad;
        if (!IsPlayableLayout(info->channels, double(info->rate)))
            return Result::kErrFormat;
        // Recordings chained one after the other play as one sound only when they share a layout:
        // a link at another rate would play at the first one's, and its length be counted so.
        const long links = ov_streams(&mFile);
        for (long link = 1; link < links; ++link) {
            const vorbis_info* other = ov_info(&mFile, int(link));
            if (!other || other->channels != info->channels || other->rate != info->rate) {
                const std::string detail = "a chain of recordings of different layouts (" + Layout(*info) + ", then " +
                          (other ? Layout(*other) : std::string("unreadable")) + "), which this engine does not play";
                SetFailureDetail(detail.c_str());
                return Result::kErrFormat;
            }
        }
        mFormat.type = SoundType::kOggVorbis;
        mFormat.channels = info->channels;
        mFormat.rate = int32_t(info->rate);
        mFormat.bits = 16;
        const ogg_int64_t total = ov_pcm_total(&mFile, -1);
        if (total >= 0) {
            mFormat.frames = uint64_t(total);
            mFormat.lengthKnown = true;
        }
        // The decoder reads on from where the file stands.
        const uint32_t position = mpFile->Tell();
        if (!HeadIsWhole(*mpFile) || !TailIsWhole(*mpFile))
            NoteDamage();
        mpFile->Seek(position);
        // The decoder's open of a chain leaves it at the last link: the sound starts at the first.
        if (links > 1 && ov_pcm_seek(&mFile, 0) != 0)
            return Result::kErrFileBad;
        return Result::kOk;
    }

    int32_t Read(int16_t* out, int32_t frames) override
    {
        if (frames <= 0 || mbEnded)
            return 0;
        const int32_t frameBytes = 2 * mFormat.channels;
        int32_t done = 0;
        int holes = 0;
        while (done < frames) {
            int section = 0;
            const int64_t want = int64_t(frames - done) * frameBytes;
            const int bytes = int(want > (1 << 20) ? (1 << 20) : want);
            const long got = ov_read(&mFile, reinterpret_cast<char*>(out + int64_t(done) * mFormat.channels), bytes, 0,
                                     2, 1, &section);
            // A gap in the data (a page that failed its checksum was dropped): decoding goes on
            // after it. Any other error ends the sound there.
            if (got < 0)
                NoteDamage();
            if (got == OV_HOLE && ++holes < kMaxHoles)
                continue;
            if (got <= 0)
                break;
            // A chained stream may change its layout; this sound ends where it does.
            const vorbis_info* info = ov_info(&mFile, section);
            if (!info || info->channels != mFormat.channels)
                break;
            done += int32_t(got / frameBytes);
        }
        if (done < frames)
            mbEnded = true;
        return done;
    }

    bool Seek(uint64_t frame) override
    {
        mbEnded = false;
        return ov_pcm_seek(&mFile, ogg_int64_t(frame)) == 0;
    }

private:
    static constexpr int kMaxHoles = 16;

    static std::string Layout(const vorbis_info& info)
    {
        return std::to_string(info.rate) + " Hz " + (info.channels == 1 ? "mono" : std::to_string(info.channels) + " channels");
    }

    std::unique_ptr<SoundFile> mpFile;
    OggVorbis_File mFile{};
    bool mbOpen = false;
    bool mbEnded = false;
};

// Whether the first packet of the first page is a Vorbis identification header, to tell damaged
// Vorbis from Ogg that carries something else.
bool StartsWithVorbis(SoundFile& file)
{
    uint8_t page[27 + 255 + 7];
    file.Seek(0);
    const uint32_t got = file.Read(page, sizeof(page));
    file.Seek(0);
    if (got < 27)
        return false;
    const uint32_t packet = 27u + page[26];
    return got >= packet + 7 && std::memcmp(page + packet, "\x01vorbis", 7) == 0;
}

} // namespace

Result OpenVorbisDecoder(std::unique_ptr<SoundFile>& file, std::unique_ptr<SoundDecoder>& decoder)
{
    if (!StartsWithVorbis(*file))
        return Result::kErrFormat;
    std::unique_ptr<VorbisDecoder> vorbis(new VorbisDecoder(std::move(file)));
    const Result result = vorbis->Open();
    if (result != Result::kOk)
        return result;
    decoder = std::move(vorbis);
    return Result::kOk;
}

} // namespace audio
