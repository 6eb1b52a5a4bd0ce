#include "movie/MovieDemuxer.h"

#include "movie/AvLibrary.h"
#include "movie/MovieCut.h"
#include "movie/MovieSoundTrack.h"

#include <algorithm>
#include <cstring>

namespace movie {

namespace {

constexpr int kIoBufferSize = 16 * 1024;

// What the demuxer may read to know the file: the bytes it probes to name the format, the bytes of
// packets it reads to learn the streams, and the media time those span. Its own defaults are
// near these; they are set here so that no file can ask for more.
constexpr int64_t kFormatProbeBytes = 1 << 20;
constexpr int64_t kStreamProbeBytes = 4 << 20;
constexpr int64_t kStreamProbeUs = 5000000;
constexpr unsigned kMaxStreams = 64;
// Reading the file's headers, before its first packet: the bytes read between two seeks, and all
// of them. A demuxer that looks for the last stamp of a file reads backwards from its end a
// stretch at a time, each longer than the one before; over a junk tail each stretch is cut short.
constexpr int64_t kMaxHeaderStretch = 8 << 20;
constexpr int64_t kMaxHeaderBytes = 256 << 20;
// Bytes read without a packet once packets flow, at least: past it the rest of the file is taken
// for junk (a damaged or padded tail) and the movie ends where its packets did.
constexpr int64_t kMinJunkBytes = 1 << 20;

int ReadSource(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<SourceReader*>(opaque);
    if (reader->cancel && reader->cancel->load(std::memory_order_relaxed)) {
        reader->failed = true;
        return AVERROR_EXIT;
    }
    int64_t allowed = std::min(reader->limit - reader->sinceProgress, reader->Size() - reader->position);
    if (reader->headers)
        allowed = std::min(allowed, kMaxHeaderBytes - reader->headerBytes);
    if (reader->bytesRead >= reader->budget) {
        reader->spent = true;
        return AVERROR_EOF;
    }
    allowed = std::min(allowed, reader->budget - reader->bytesRead);
    if (allowed <= 0) {
        reader->cut = reader->position < reader->Size();
        return AVERROR_EOF;
    }
    size = int(std::min<int64_t>(size, allowed));
    if (reader->skipData && !reader->headers) {
        std::memset(buffer, 0, size_t(size));
        reader->position += size;
        reader->sinceProgress += size;
        return size;
    }
    int32_t got = reader->source->Read(buffer, size);
    if (got < 0 || got > size) {
        reader->failed = true;
        return AVERROR(EIO);
    }
    if (got == 0)
        return AVERROR_EOF;
    if (reader->findClipStarts)
        reader->FindClipStarts(buffer, got);
    reader->position += got;
    reader->sinceProgress += got;
    reader->bytesRead += got;
    if (reader->headers)
        reader->headerBytes += got;
    return got;
}

int64_t SeekSource(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<SourceReader*>(opaque);
    const int64_t size = reader->Size();
    if (whence & AVSEEK_SIZE)
        return size;
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = reader->position + offset; break;
    case SEEK_END: target = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > size || !reader->source->Seek(target))
        return AVERROR(EINVAL);
    reader->position = target;
    reader->clipStarts.clear();
    reader->lastBytes = 0;
    reader->packAt = reader->lastClock = -1;
    if (reader->headers)
        reader->Progress();
    return target;
}

// The options of a decoder the demuxer's stream probe opens: one thread, and no picture or sound
// frame larger than ours may be.
void SetDecoderLimits(const AVCodecParameters& params, AVDictionary** options)
{
    Av().av_dict_set(options, "threads", "1", 0);
    if (params.codec_type == AVMEDIA_TYPE_VIDEO)
        Av().av_dict_set(options, "max_pixels", std::to_string(kMaxPixels).c_str(), 0);
    else if (params.codec_type == AVMEDIA_TYPE_AUDIO)
        Av().av_dict_set(options, "max_samples", std::to_string(MovieSoundTrack::kMaxFrameSamples).c_str(), 0);
}

} // namespace

std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof(text));
    return text;
}

void SourceReader::FindClipStarts(const uint8_t* bytes, int32_t count)
{
    // A few are kept: more in one stretch of packets are no joins a player tells apart.
    constexpr size_t kMostKept = 16;
    constexpr uint32_t kPackCode = 0x000001BA;
    // Packs follow one another closely: a clock this far ahead of the last pack's is a new clip's.
    constexpr int64_t kLeapTicks = 45000;
    uint32_t last = lastBytes;
    for (int32_t i = 0; i < count; ++i) {
        if (packAt >= 0) {
            packClock[packClockBytes++] = bytes[i];
            if (packClockBytes < 5)
                continue;
            const uint8_t* b = packClock;
            int64_t clock = -1;
            if ((b[0] & 0xC0) == 0x40)  // the later form's header
                clock = int64_t((b[0] >> 3) & 7) << 30 | int64_t(b[0] & 3) << 28 | int64_t(b[1]) << 20 |
                        int64_t(b[2] >> 3) << 15 | int64_t(b[2] & 3) << 13 | int64_t(b[3]) << 5 | (b[4] >> 3);
            else if ((b[0] & 0xF0) == 0x20)
                clock = int64_t((b[0] >> 1) & 7) << 30 | int64_t(b[1]) << 22 | int64_t(b[2] >> 1) << 15 |
                        int64_t(b[3]) << 7 | (b[4] >> 1);
            if (clock >= 0 && lastClock >= 0 && (clock < lastClock || clock > lastClock + kLeapTicks)) {
                if (clipStarts.size() == kMostKept)
                    clipStarts.erase(clipStarts.begin());
                clipStarts.push_back(packAt);
            }
            if (clock >= 0)
                lastClock = clock;
            packAt = -1;
        }
        last = last << 8 | bytes[i];
        if (last == kPackCode && position + i >= 3) {
            packAt = position + i - 3;
            packClockBytes = 0;
        }
    }
    lastBytes = last;
}

int64_t SourceReader::Size() const
{
    return std::min(source->Size(), end);
}

MovieDemuxer::~MovieDemuxer()
{
    Av().av_packet_free(&mpPacket);
    if (mpFormat)
        Av().avformat_close_input(&mpFormat);
    if (mpIo) {
        Av().av_freep(&mpIo->buffer);
        Av().avio_context_free(&mpIo);
    }
}

AVStream* MovieDemuxer::VideoStream() const
{
    return mStream >= 0 ? mpFormat->streams[mStream] : nullptr;
}

bool MovieDemuxer::Open(MovieSource& source, int64_t end, const std::atomic<bool>* cancel, std::string* error)
{
    auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    mReader.source = &source;
    mReader.cancel = cancel;
    mReader.end = end;
    mReader.limit = kMaxHeaderStretch;
    if (!source.Seek(0))
        return fail("cannot seek to the start");
    auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
    if (!buffer)
        return fail("out of memory");
    mpIo = Av().avio_alloc_context(buffer, kIoBufferSize, 0, &mReader, ReadSource, nullptr, SeekSource);
    if (!mpIo) {
        Av().av_free(buffer);
        return fail("out of memory");
    }
    mpFormat = Av().avformat_alloc_context();
    if (!mpFormat)
        return fail("out of memory");
    mpFormat->pb = mpIo;
    mpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    mpFormat->format_probesize = int(kFormatProbeBytes);
    mpFormat->probesize = kStreamProbeBytes;
    mpFormat->max_analyze_duration = kStreamProbeUs;
    mpFormat->max_streams = int(kMaxStreams);
    if (int code = Av().avformat_open_input(&mpFormat, nullptr, nullptr, nullptr); code < 0) {
        mpFormat = nullptr;  // freed by the failed open
        return fail("not a movie (" + AvText(code) + ")");
    }
    // The decoders the stream probe runs are held to the limits ours are.
    std::vector<AVDictionary*> options(mpFormat->nb_streams, nullptr);
    for (unsigned i = 0; i < mpFormat->nb_streams; ++i)
        SetDecoderLimits(*mpFormat->streams[i]->codecpar, &options[i]);
    const int found = Av().avformat_find_stream_info(mpFormat, options.empty() ? nullptr : options.data());
    for (AVDictionary*& entry : options)
        Av().av_dict_free(&entry);
    if (found < 0)
        return fail("unreadable streams (" + AvText(found) + ")");
    const AVCodec* decoder = nullptr;
    mStream = Av().av_find_best_stream(mpFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (mStream < 0 || !decoder)
        return fail("no video stream this build decodes");
    mpPacket = Av().av_packet_alloc();
    if (!mpPacket)
        return fail("out of memory");
    // From here the file is read for its packets: a stretch without one ends it.
    const AVCodecParameters& params = *mpFormat->streams[mStream]->codecpar;
    if (params.width > 0 && params.height > 0)
        mFrameBytes = int64_t(params.width) * params.height * 2;
    mTimeline = MovieTimeline(StampsMayBreak());
    mReader.findClipStarts = std::strcmp(mpFormat->iformat->name, "mpeg") == 0;
    mReader.headers = false;
    mReader.cut = false;
    mReader.limit = std::max(kMinJunkBytes, mFrameBytes);
    mReader.Progress();
    return true;
}

// The demuxer handed over a packet: a stretch of junk is measured from here, and a file of large
// packets may have long ones between them.
void MovieDemuxer::Took(const AVPacket& taken)
{
    mReader.Progress();
    int64_t packetEnd = mReader.position;
    int64_t stated = 0;
    if (taken.pos >= 0 && !__builtin_add_overflow(taken.pos, int64_t(taken.size), &stated))
        packetEnd = std::min(stated, mReader.position);
    mLastPacketEnd = std::max(mLastPacketEnd, packetEnd);
    mLargestPacket = std::max<int64_t>(mLargestPacket, taken.size);
    mReader.limit = std::max({kMinJunkBytes, mFrameBytes, mLargestPacket * 4});
}

bool MovieDemuxer::IsLinkHeader(const AVPacket& packet) const
{
    if (packet.stream_index < 0 || unsigned(packet.stream_index) >= mpFormat->nb_streams || packet.size <= 0 ||
        !packet.data || !std::strstr(mpFormat->iformat->name, "ogg"))
        return false;
    // A header packet's first byte has the top bit set in Theora, the low bit in Vorbis; Opus
    // names its two.
    switch (mpFormat->streams[packet.stream_index]->codecpar->codec_id) {
    case AV_CODEC_ID_THEORA: return packet.data[0] & 0x80;
    case AV_CODEC_ID_VORBIS: return packet.data[0] & 0x01;
    case AV_CODEC_ID_OPUS:
        return packet.size >= 8 && (std::memcmp(packet.data, "OpusHead", 8) == 0 ||
                                    std::memcmp(packet.data, "OpusTags", 8) == 0);
    default: return false;
    }
}

std::string MovieDemuxer::LinkChangesPictures(const AVPacket& packet) const
{
    // A Theora identification header: its frame's size in 16-pixel blocks, then its picture's.
    constexpr int kPictureSizeAt = 14, kHeaderBytes = 20;
    if (packet.stream_index != mStream || packet.size < kHeaderBytes || packet.data[0] != 0x80 ||
        mpFormat->streams[mStream]->codecpar->codec_id != AV_CODEC_ID_THEORA)
        return std::string();
    const uint8_t* d = packet.data;
    const int width = d[kPictureSizeAt] << 16 | d[kPictureSizeAt + 1] << 8 | d[kPictureSizeAt + 2];
    const int height = d[kPictureSizeAt + 3] << 16 | d[kPictureSizeAt + 4] << 8 | d[kPictureSizeAt + 5];
    const AVCodecParameters& params = *mpFormat->streams[mStream]->codecpar;
    if (width == params.width && height == params.height)
        return std::string();
    return "it is Ogg links put end to end, and a later link's pictures are " + std::to_string(width) + "x" +
           std::to_string(height) + " where the first's are " + std::to_string(params.width) + "x" +
           std::to_string(params.height) + ", which is not played";
}

bool MovieDemuxer::StampsMayBreak() const
{
    return mpFormat && (mpFormat->iformat->flags & AVFMT_TS_DISCONT);
}

int MovieDemuxer::ReadPacket()
{
    int code = Av().av_read_frame(mpFormat, mpPacket);
    if (code < 0)
        return code;
    Took(*mpPacket);
    // A chained Ogg link after the first hands its streams' headers on as packets: they are no
    // pictures or sound, and the decoders hold the first link's already. They mark where the link
    // starts.
    bool linkStarts = false;
    while (IsLinkHeader(*mpPacket)) {
        linkStarts = true;
        // The decoder keeps the first link's set-up: a link whose pictures are of another size
        // cannot be decoded by it, and the movie ends before that link.
        if (const std::string why = LinkChangesPictures(*mpPacket); !why.empty()) {
            mLinkWhy = why;
            Av().av_packet_unref(mpPacket);
            return AVERROR_EOF;
        }
        Av().av_packet_unref(mpPacket);
        if ((code = Av().av_read_frame(mpFormat, mpPacket)) < 0)
            return code;
        Took(*mpPacket);
    }
    AVPacket& packet = *mpPacket;
    if (packet.stream_index == mStream)
        ++mVideoPackets;
    if (packet.stream_index >= 0 && unsigned(packet.stream_index) < mpFormat->nb_streams) {
        const AVStream& stream = *mpFormat->streams[packet.stream_index];
        const AVMediaType type = stream.codecpar->codec_type;
        // A packet counter that starts again (MPEG-TS files put end to end) marks its packet
        // damaged; a program stream's clock starts again.
        bool clipEnded = false;
        while (!mReader.clipStarts.empty() && packet.pos > mReader.clipStarts.front()) {
            mReader.clipStarts.erase(mReader.clipStarts.begin());
            clipEnded = true;
        }
        mTimeline.Take(packet.stream_index, type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO,
                       stream.time_base.num, stream.time_base.den, &packet.pts, &packet.dts, packet.duration,
                       linkStarts || clipEnded || (packet.flags & AV_PKT_FLAG_CORRUPT));
    }
    return code;
}

// The video packets of the whole file, read once at the open; the stream headers may not say.
FrameIndex MovieDemuxer::CountFrames()
{
    FrameIndex index;
    while ((index.end = ReadPacket()) >= 0) {
        const bool counted = CountPacket(index, true);
        Av().av_packet_unref(mpPacket);
        if (!counted)
            break;
    }
    EndCount(index);
    return index;
}

// Packets the container marks to be dropped (an MP4 edit list cuts its last) never become frames;
// one the demuxer found cut short (a file that ends inside it) ends the frames before it.
bool MovieDemuxer::CountPacket(FrameIndex& index, bool mayDoubt) const
{
    // The parser hands a picture on when the next one begins: the mark of a break in the
    // packets lands on the picture before the clip's last, and the new clip's key frame comes
    // one picture after the marked one.
    constexpr uint32_t kJoinWithin = 1;
    const AVPacket& packet = *mpPacket;
    const AVStream& stream = *mpFormat->streams[packet.stream_index];
    const int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    int64_t packetEnd = 0;
    if (stamp != AV_NOPTS_VALUE && packet.duration >= 0 && stream.time_base.num > 0 && stream.time_base.den > 0 &&
        !__builtin_add_overflow(stamp, packet.duration, &packetEnd)) {
        const int64_t endUs = Av().av_rescale(packetEnd, int64_t(stream.time_base.num) * 1000000, stream.time_base.den);
        if (index.latestEndUs == kNoStamp || endUs > index.latestEndUs)
            index.latestEndUs = endUs;
    }
    if (packet.stream_index != mStream)
        return true;
    if (index.suspect.pending) {
        // A key frame decides it a join, even one marked itself; a mark within the wait is another
        // join close after the first (a clip of one picture between two others) and waits on the
        // same key frame.
        if (packet.flags & AV_PKT_FLAG_KEY) {
            index.suspect.pending = false;
        } else if (++index.suspect.after > kJoinWithin) {
            DropSuspect(index);
            return false;
        }
    }
    if ((packet.flags & AV_PKT_FLAG_CORRUPT) && !mayDoubt) {
        index.damagedPacket = true;
        index.end = AVERROR_INVALIDDATA;
        return false;
    }
    if ((packet.flags & AV_PKT_FLAG_CORRUPT) && !index.suspect.pending) {
        FrameIndex::Suspect& s = index.suspect;
        s = {true, 0, index.count, index.packets, index.keys.size(), index.stamps.size(), index.stampsKept,
             index.firstDuration, index.firstStamp, index.lastStamp, index.earliestStamp};
    }
    const bool frame = !(packet.flags & AV_PKT_FLAG_DISCARD) && index.count < UINT32_MAX;
    if (frame && (packet.flags & AV_PKT_FLAG_KEY) && index.keys.size() < kMaxTimedFrames) {
        index.keys.push_back({index.packets, index.count + 1});
        index.keyStamps.push_back(packet.pts);
    }
    ++index.packets;
    if (frame) {
        if (index.count++ == 0) {
            index.firstDuration = packet.duration;
            index.firstStamp = stamp;
        }
        index.lastStamp = stamp;
        if (stamp != AV_NOPTS_VALUE && (index.earliestStamp == kNoStamp || stamp < index.earliestStamp))
            index.earliestStamp = stamp;
        if (index.stampsKept && index.stamps.size() < kMaxTimedFrames)
            index.stamps.push_back({packet.pts, packet.duration});
        else
            index.stampsKept = false;
    }
    return true;
}

void MovieDemuxer::DropSuspect(FrameIndex& index)
{
    const FrameIndex::Suspect& s = index.suspect;
    index.count = s.count;
    index.packets = s.packets;
    index.keys.resize(std::min(index.keys.size(), s.keys));
    index.keyStamps.resize(std::min(index.keyStamps.size(), s.keys));
    index.stamps.resize(std::min(index.stamps.size(), s.stamps));
    index.stampsKept = s.stampsKept;
    index.firstDuration = s.firstDuration;
    index.firstStamp = s.firstStamp;
    index.lastStamp = s.lastStamp;
    index.earliestStamp = s.earliestStamp;
    index.suspect.pending = false;
    index.damagedPacket = true;
    index.end = AVERROR_INVALIDDATA;
}

void MovieDemuxer::EndCount(FrameIndex& index)
{
    if (index.suspect.pending) {
        const int end = index.end;
        DropSuspect(index);
        if (end != AVERROR_EOF)
            index.end = end;
    }
    if (!index.stampsKept)
        index.stamps.clear();
    // The Ogg demuxer gives up on junk sooner than the reader would call it junk. The demuxer is
    // done with the source, which may be read from elsewhere now.
    if (index.end == AVERROR_INVALIDDATA && !index.damagedPacket && !mReader.failed && !mReader.cut &&
        std::strstr(mpFormat->iformat->name, "ogg") && OggEndsItsStream(*mReader.source, mLastPacketEnd)) {
        index.end = AVERROR_EOF;
        mReader.cut = true;
    }
    if (!mLinkWhy.empty() && !index.damagedPacket) {
        index.end = AVERROR_PATCHWELCOME;
        index.endWhy = mLinkWhy;
    } else if (std::strstr(mpFormat->iformat->name, "ogg") && !index.damagedPacket && !mReader.failed) {
        if (index.end != AVERROR_EOF && OggChained(*mReader.source, mReader.Size()))
            index.endWhy = "it is Ogg links put end to end, and the streams the links after the first begin "
                           "cannot be read";
        else if (index.end == AVERROR_EOF && !mReader.cut)
            index.endWhy = OggCutShort(*mReader.source, mReader.Size());
    }
}

bool MovieDemuxer::IndexHoldsEveryPacket() const
{
    if (!mpFormat || !std::strstr(mpFormat->iformat->name, "mov"))
        return false;
    const AVStream* video = mpFormat->streams[mStream];
    // A fragmented file names no frame count in its headers and indexes its fragments as it reads.
    if (video->nb_frames <= 0 || Av().avformat_index_get_entries_count(video) != video->nb_frames)
        return false;
    for (unsigned s = 0; s < mpFormat->nb_streams; ++s) {
        const AVStream* stream = mpFormat->streams[s];
        const int count = Av().avformat_index_get_entries_count(stream);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = Av().avformat_index_get_entry(const_cast<AVStream*>(stream), i);
            if (!entry || entry->pos < 0 || entry->size < 0 || entry->pos > mReader.Size() - entry->size)
                return false;
        }
    }
    return true;
}

bool MovieDemuxer::CountFramesFromIndex(FrameIndex& index)
{
    // Only the video stream's packets are made; the others' ends come from their headers.
    std::vector<AVDiscard> discards;
    for (unsigned s = 0; s < mpFormat->nb_streams; ++s) {
        discards.push_back(mpFormat->streams[s]->discard);
        if (int(s) != mStream)
            mpFormat->streams[s]->discard = AVDISCARD_ALL;
    }
    mReader.skipData = true;
    index = CountFrames();
    mReader.skipData = false;
    for (unsigned s = 0; s < mpFormat->nb_streams; ++s)
        mpFormat->streams[s]->discard = discards[s];
    const AVStream* video = mpFormat->streams[mStream];
    if (index.end != AVERROR_EOF || index.damagedPacket || mReader.failed || mReader.cut ||
        index.packets != uint64_t(video->nb_frames))
        return false;
    for (unsigned s = 0; s < mpFormat->nb_streams; ++s) {
        const AVStream* stream = mpFormat->streams[s];
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        int64_t end = 0;
        if (int(s) == mStream || stream->duration <= 0 || stream->time_base.num <= 0 || stream->time_base.den <= 0 ||
            __builtin_add_overflow(start, stream->duration, &end))
            continue;
        const int64_t endUs = Av().av_rescale(end, int64_t(stream->time_base.num) * 1000000, stream->time_base.den);
        if (index.latestEndUs == kNoStamp || endUs > index.latestEndUs)
            index.latestEndUs = endUs;
    }
    return true;
}

} // namespace movie
