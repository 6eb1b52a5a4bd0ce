#include "movie/Movie.h"

#include "movie/AvLibrary.h"
#include "movie/MovieLayer.h"
#include "movie/MoviePlanes.h"
#include "movie/MovieSoundTrack.h"
#include "movie/MovieStamps.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstring>
#include <deque>

static_assert(movie::kNoStamp == AV_NOPTS_VALUE, "the demuxer's no-value mark");

namespace movie {

namespace {

constexpr int kIoBufferSize = 16 * 1024;
constexpr int kMaxSide = 8192;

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
// What is kept of the file past its last packet once junk was found there: room for what a
// demuxer reads after it to end cleanly.
constexpr int64_t kTailBytes = 64 << 10;

// Where the demuxer reads: the caller's source and our own position in it.
struct SourceReader {
    MovieSource* source = nullptr;
    int64_t position = 0;
    bool failed = false;
    // The file as the demuxer sees it ends here: a pass that found junk past the last packet
    // leaves it out of the passes after it.
    int64_t end = INT64_MAX;
    bool headers = true;
    int64_t headerBytes = 0;
    // Bytes read since the demuxer last handed over a packet (in the headers: since it last
    // sought), and how many it may read so; past that the file reads as ended.
    int64_t sinceProgress = 0;
    int64_t limit = kMaxHeaderStretch;
    bool cut = false;
    const std::atomic<bool>* cancel = nullptr;

    void Progress() { sinceProgress = 0; }
    int64_t Size() const { return std::min(source->Size(), end); }
};

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<SourceReader*>(opaque);
    if (reader->cancel && reader->cancel->load(std::memory_order_relaxed)) {
        reader->failed = true;
        return AVERROR_EXIT;
    }
    int64_t allowed = std::min(reader->limit - reader->sinceProgress, reader->Size() - reader->position);
    if (reader->headers)
        allowed = std::min(allowed, kMaxHeaderBytes - reader->headerBytes);
    if (allowed <= 0) {
        reader->cut = reader->position < reader->Size();
        return AVERROR_EOF;
    }
    size = int(std::min<int64_t>(size, allowed));
    int32_t got = reader->source->Read(buffer, size);
    if (got < 0 || got > size) {
        reader->failed = true;
        return AVERROR(EIO);
    }
    if (got == 0)
        return AVERROR_EOF;
    reader->position += got;
    reader->sinceProgress += got;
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
    if (reader->headers)
        reader->Progress();
    return target;
}

std::string AvText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Av().av_strerror(code, text, sizeof(text));
    return text;
}

// The most pixels a picture of these stream parameters may make the decoder allocate: a few times
// the stream's size (decoders pad a picture and keep scratch rows beside it, which for a small
// picture outweigh the picture itself), our largest side squared when the size is unknown. A
// picture that claims far more is refused before its memory is taken.
int64_t MaxPixels(const AVCodecParameters& params)
{
    constexpr int64_t kMost = int64_t(kMaxSide) * kMaxSide;
    if (params.width <= 0 || params.height <= 0 || params.width > kMaxSide || params.height > kMaxSide)
        return kMost;
    const auto padded = [](int side) { return int64_t((side + 63) / 64 * 64 + 64); };
    return std::min(std::max(int64_t(1) << 22, padded(params.width) * padded(params.height) * 4), kMost);
}

// The options of a decoder the demuxer's stream probe opens: one thread, and no picture or sound
// frame larger than ours may be.
void SetDecoderLimits(const AVCodecParameters& params, AVDictionary** options)
{
    Av().av_dict_set(options, "threads", "1", 0);
    if (params.codec_type == AVMEDIA_TYPE_VIDEO)
        Av().av_dict_set(options, "max_pixels", std::to_string(MaxPixels(params)).c_str(), 0);
    else if (params.codec_type == AVMEDIA_TYPE_AUDIO)
        Av().av_dict_set(options, "max_samples", std::to_string(MovieSoundTrack::kMaxFrameSamples).c_str(), 0);
}

} // namespace

// The demuxer and decoder of one pass through the file; a rewind makes a new one.
struct Movie::Decoder {
    // Pictures read ahead while the sound was sought, at most this many (or bytes): a file that
    // keeps its sound far behind its pictures is heard late rather than filling memory.
    static constexpr size_t kMaxQueued = 512;
    static constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;
    // Frames timed by their stamps at most (nine hours at 30 a second); longer movies go by the rate.
    static constexpr size_t kMaxTimedFrames = size_t(1) << 20;

    SourceReader reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    bool flushing = false;
    bool demuxEnded = false;
    std::deque<AVPacket*> pictures;
    size_t pictureBytes = 0;
    MovieSoundTrack sound;
    int64_t firstDuration = 0;  // of the first video packet, in the stream's ticks
    // Every counted packet's presentation stamp, while there are few enough to time by them.
    std::vector<PacketStamp> stamps;
    bool stampsKept = true;
    int64_t firstStamp = AV_NOPTS_VALUE;
    int64_t lastStamp = AV_NOPTS_VALUE;
    int64_t earliestStamp = AV_NOPTS_VALUE;
    int64_t frameBytes = 0;     // of one picture as the stream's size says, two bytes a pixel
    int64_t largestPacket = 0;
    int64_t lastPacketEnd = 0;  // the furthest a packet read so far reaches in the file
    uint64_t videoPackets = 0;  // read from the video stream so far (the decoder's, in a playing pass)
    std::vector<KeyFrame> keys; // met by the counting pass
    int countEnd = 0;           // how the counting pass ended: the end of the file, or damage

    ~Decoder()
    {
        for (AVPacket*& queued : pictures)
            Av().av_packet_free(&queued);
        Av().av_frame_free(&frame);
        Av().av_packet_free(&packet);
        Av().avcodec_free_context(&codec);
        if (format)
            Av().avformat_close_input(&format);
        if (io) {
            Av().av_freep(&io->buffer);
            Av().avio_context_free(&io);
        }
    }

    // startUs: the first picture's time, where the sound is measured from. A pass that only counts
    // the frames decodes no sound.
    bool Open(MovieSource& source, int64_t startUs, bool withSound, int64_t end, const std::atomic<bool>* cancel,
              std::string* error)
    {
        auto fail = [&](const std::string& why) {
            *error = why;
            return false;
        };
        reader.source = &source;
        reader.cancel = cancel;
        reader.end = end;
        if (!source.Seek(0))
            return fail("cannot seek to the start");
        auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
        if (!buffer)
            return fail("out of memory");
        io = Av().avio_alloc_context(buffer, kIoBufferSize, 0, &reader, ReadPacket, nullptr, SeekSource);
        if (!io) {
            Av().av_free(buffer);
            return fail("out of memory");
        }
        format = Av().avformat_alloc_context();
        if (!format)
            return fail("out of memory");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->format_probesize = int(kFormatProbeBytes);
        format->probesize = kStreamProbeBytes;
        format->max_analyze_duration = kStreamProbeUs;
        format->max_streams = int(kMaxStreams);
        if (int code = Av().avformat_open_input(&format, nullptr, nullptr, nullptr); code < 0) {
            format = nullptr;  // freed by the failed open
            return fail("not a movie (" + AvText(code) + ")");
        }
        // The decoders the stream probe runs are held to the limits ours are.
        std::vector<AVDictionary*> options(format->nb_streams, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i)
            SetDecoderLimits(*format->streams[i]->codecpar, &options[i]);
        const int found = Av().avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
        for (AVDictionary*& entry : options)
            Av().av_dict_free(&entry);
        if (found < 0)
            return fail("unreadable streams (" + AvText(found) + ")");
        const AVCodec* decoder = nullptr;
        stream = Av().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            return fail("no video stream this build decodes");
        const AVCodecParameters& params = *format->streams[stream]->codecpar;
        codec = Av().avcodec_alloc_context3(decoder);
        if (!codec || Av().avcodec_parameters_to_context(codec, &params) < 0)
            return fail("out of memory");
        codec->thread_count = 1;
        // A frame that claims more than the stream's size is refused before the decoder makes it.
        codec->max_pixels = MaxPixels(params);
        if (int code = Av().avcodec_open2(codec, decoder, nullptr); code < 0)
            return fail("cannot open the decoder (" + AvText(code) + ")");
        packet = Av().av_packet_alloc();
        frame = Av().av_frame_alloc();
        if (!packet || !frame)
            return fail("out of memory");
        // A sound track the build cannot decode leaves the movie silent, not unplayable.
        if (withSound)
            sound.Open(format, stream, startUs);
        // From here the file is read for its packets: a stretch without one ends it.
        if (params.width > 0 && params.height > 0)
            frameBytes = int64_t(params.width) * params.height * 2;
        reader.headers = false;
        reader.cut = false;
        reader.limit = std::max(kMinJunkBytes, frameBytes);
        reader.Progress();
        return true;
    }

    // The demuxer handed over a packet: a stretch of junk is measured from here, and a file of
    // large packets may have long ones between them.
    void Took(const AVPacket& taken)
    {
        reader.Progress();
        int64_t packetEnd = reader.position;
        int64_t stated = 0;
        if (taken.pos >= 0 && !__builtin_add_overflow(taken.pos, int64_t(taken.size), &stated))
            packetEnd = std::min(stated, reader.position);
        lastPacketEnd = std::max(lastPacketEnd, packetEnd);
        largestPacket = std::max<int64_t>(largestPacket, taken.size);
        reader.limit = std::max({kMinJunkBytes, frameBytes, largestPacket * 4});
    }

    int ReadFrame()
    {
        const int code = Av().av_read_frame(format, packet);
        if (code >= 0)
            Took(*packet);
        else if (code == AVERROR_EOF)
            sound.InputEnded();
        return code;
    }

    // The next packet in file order, pictures read ahead first.
    int NextPacket()
    {
        if (!pictures.empty()) {
            AVPacket* queued = pictures.front();
            pictures.pop_front();
            pictureBytes -= size_t(queued->size);
            Av().av_packet_move_ref(packet, queued);
            Av().av_packet_free(&queued);
            return 0;
        }
        if (demuxEnded)
            return AVERROR_EOF;
        const int code = ReadFrame();
        demuxEnded = code == AVERROR_EOF;
        return code;
    }

    // Reads on until the sound reaches its horizon, keeping the pictures met for later. Containers
    // such as Ogg store the sound well behind the pictures it goes with.
    void ReadAhead()
    {
        while (sound.WantsMore() && !demuxEnded && pictures.size() < kMaxQueued && pictureBytes < kMaxQueuedBytes) {
            const int code = ReadFrame();
            if (code < 0) {
                // A read error is met again, and reported, when the pictures get there.
                demuxEnded = code == AVERROR_EOF;
                return;
            }
            if (packet->stream_index == stream) {
                AVPacket* queued = Av().av_packet_alloc();
                if (!queued) {
                    Av().av_packet_unref(packet);
                    return;
                }
                Av().av_packet_move_ref(queued, packet);
                pictureBytes += size_t(queued->size);
                pictures.push_back(queued);
            } else if (packet->stream_index == sound.Stream()) {
                sound.Take(packet);
            }
            Av().av_packet_unref(packet);
        }
    }

    // After the last picture: the rest of the sound the file holds, then what the decoder keeps back.
    void DrainSound()
    {
        if (sound.Stream() < 0)
            return;
        while (!demuxEnded && !sound.Done()) {
            if (ReadFrame() < 0) {
                demuxEnded = true;
                break;
            }
            if (packet->stream_index == sound.Stream())
                sound.Take(packet);
            Av().av_packet_unref(packet);
        }
        sound.Finish();
    }

    // The next frame of the video stream into `frame`; false at its end or on damage.
    bool Receive(std::string* error)
    {
        for (;;) {
            int code = Av().avcodec_receive_frame(codec, frame);
            if (code == 0)
                return true;
            if (code == AVERROR_EOF) {
                *error = "the video ended early";
                return false;
            }
            if (code != AVERROR(EAGAIN)) {
                *error = "damaged frame (" + AvText(code) + ")";
                return false;
            }
            if (flushing) {
                *error = "the video ended early";
                return false;
            }
            code = NextPacket();
            if (code == AVERROR_EOF) {
                flushing = true;
                Av().avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (code < 0) {
                *error = "read error (" + AvText(code) + ")";
                return false;
            }
            if (packet->stream_index == stream) {
                ++videoPackets;
                code = Av().avcodec_send_packet(codec, packet);
            } else if (packet->stream_index == sound.Stream()) {
                sound.Take(packet);
            }
            Av().av_packet_unref(packet);
            if (code < 0 && code != AVERROR(EAGAIN)) {
                *error = "damaged frame (" + AvText(code) + ")";
                return false;
            }
        }
    }

    // Passes over the video packets up to the one after `packets` of them (a key frame), the sound
    // among them still taken, and makes the decoder start afresh there. False when the file ends
    // or fails first.
    bool SkipTo(uint64_t packets)
    {
        while (videoPackets < packets) {
            if (NextPacket() < 0)
                return false;
            if (packet->stream_index == stream)
                ++videoPackets;
            else if (packet->stream_index == sound.Stream())
                sound.Take(packet);
            Av().av_packet_unref(packet);
        }
        Av().avcodec_flush_buffers(codec);
        flushing = false;
        return true;
    }

    // The video packets of the whole file, read once at the open; the stream headers may not say.
    // Packets the container marks to be dropped (an MP4 edit list cuts its last) never become frames.
    uint32_t CountFrames()
    {
        uint32_t count = 0;
        while ((countEnd = ReadFrame()) >= 0) {
            if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY) &&
                !(packet->flags & AV_PKT_FLAG_DISCARD) && count < UINT32_MAX && keys.size() < kMaxTimedFrames)
                keys.push_back({videoPackets, count + 1});
            if (packet->stream_index == stream)
                ++videoPackets;
            if (packet->stream_index == stream && !(packet->flags & AV_PKT_FLAG_DISCARD) && count < UINT32_MAX) {
                const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (count++ == 0) {
                    firstDuration = packet->duration;
                    firstStamp = stamp;
                }
                lastStamp = stamp;
                if (stamp != AV_NOPTS_VALUE && (earliestStamp == AV_NOPTS_VALUE || stamp < earliestStamp))
                    earliestStamp = stamp;
                if (stampsKept && stamps.size() < kMaxTimedFrames)
                    stamps.push_back({packet->pts, packet->duration});
                else
                    stampsKept = false;
            }
            Av().av_packet_unref(packet);
        }
        return count;
    }
};

bool FillPlanes(const AVFrame& frameRef, const FrameBuffers& buffers, int setIndex, std::string* error)
{
    const AVFrame* frame = &frameRef;
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                 AV_PIX_FMT_FLAG_HWACCEL)) ||
        desc->comp[0].depth != 8 || (desc->nb_components != 1 && desc->nb_components < 3)) {
        *error = std::string("pixel format ") + (desc ? desc->name : "?") + " not supported";
        return false;
    }
    const PlaneBuffer* set = buffers.sets[setIndex];
    bool gray = desc->nb_components == 1;
    // Component 1 of a YUV format is Cb (U) and component 2 Cr (V).
    struct Map { Plane plane; int component; bool chroma; };
    const Map maps[] = {{Plane::kY, 0, false}, {Plane::kCb, 1, true}, {Plane::kCr, 2, true}, {Plane::kA, 3, false}};
    for (const Map& map : maps) {
        const PlaneSize& size = buffers.planes[int(map.plane)];
        const PlaneBuffer& out = set[int(map.plane)];
        if (size.width == 0)
            continue;
        if (gray && map.chroma) {
            for (uint32_t y = 0; y < size.height; ++y)
                std::memset(out.data + int64_t(y) * out.pitch, 128, size.width);
            continue;
        }
        const AVComponentDescriptor& comp = desc->comp[map.component];
        const uint8_t* base = frame->data[comp.plane] + comp.offset;
        int linesize = frame->linesize[comp.plane];
        int shiftW = map.chroma ? desc->log2_chroma_w : 0;
        int shiftH = map.chroma ? desc->log2_chroma_h : 0;
        // Our chroma planes are half size; a source sampled otherwise is picked point by point.
        int scale = map.chroma ? 2 : 1;
        for (uint32_t y = 0; y < size.height; ++y) {
            const uint8_t* row = base + int64_t((y * scale) >> shiftH) * linesize;
            uint8_t* dst = out.data + int64_t(y) * out.pitch;
            if (comp.step == 1 && scale == (1 << shiftW)) {
                std::memcpy(dst, row, size.width);
                continue;
            }
            for (uint32_t x = 0; x < size.width; ++x)
                dst[x] = row[int64_t((x * scale) >> shiftW) * comp.step];
        }
    }
    return true;
}

Movie::Movie() = default;

Movie::~Movie() = default;

std::unique_ptr<Movie> Movie::Open(MovieSource& source, ClockCallback clock, void* clockContext,
                                   std::string* error, const std::atomic<bool>* cancel)
{
    StartLayer();
    std::string ignored;
    if (!error)
        error = &ignored;
    if (!clock) {
        *error = "no clock";
        return nullptr;
    }
    if (!LoadAvLibrary(error))
        return nullptr;
    std::unique_ptr<Movie> movie(new Movie());
    movie->mpSource = &source;
    movie->mClock = clock;
    movie->mpClockContext = clockContext;

    auto counter = std::make_unique<Decoder>();
    if (!counter->Open(source, 0, false, INT64_MAX, cancel, error))
        return nullptr;
    movie->mFrameCount = counter->CountFrames();
    movie->mKeyFrames = std::move(counter->keys);
    // Damage (not the file's end, nor a junk tail) ends the count: the pictures end there. So does
    // a file cut short, whose index names more pictures than it holds.
    const int64_t named = counter->format->streams[counter->stream]->nb_frames;
    if (counter->countEnd != AVERROR_EOF && !counter->reader.cut && movie->mFrameCount > 0)
        movie->mOpenNote = "the file is damaged after frame " + std::to_string(movie->mFrameCount) + " (" +
                           AvText(counter->countEnd) + "); it plays to there";
    else if (counter->countEnd == AVERROR_EOF && movie->mFrameCount > 0 && named > int64_t(movie->mFrameCount))
        movie->mOpenNote = "the file is damaged after frame " + std::to_string(movie->mFrameCount) +
                           " (it ends there, though it names " + std::to_string(named) + "); it plays to there";
    // Junk past the last packet (a padded or damaged tail) is left out of every pass from now on.
    if (counter->reader.cut)
        movie->mDataEnd = counter->lastPacketEnd + kTailBytes;
    if (movie->mFrameCount == 0) {
        *error = "no video frames";
        return nullptr;
    }
    const AVCodecParameters* params = counter->format->streams[counter->stream]->codecpar;
    AVStream* stream = counter->format->streams[counter->stream];
    AVRational rate = stream->avg_frame_rate;
    // Too few frames for the demuxer to measure: the spacing of the stamps says the rate.
    int64_t span = 0;
    if ((rate.num <= 0 || rate.den <= 0) && movie->mFrameCount > 1 &&
        StampSpan(counter->firstStamp, counter->lastStamp, &span) && span > 0 && span <= INT32_MAX)
        Av().av_reduce(&rate.num, &rate.den, int64_t(movie->mFrameCount - 1) * stream->time_base.den,
                  span * stream->time_base.num, INT32_MAX);
    // A single frame has no spacing: its packet's duration says the rate.
    if ((rate.num <= 0 || rate.den <= 0) && counter->firstDuration > 0 && counter->firstDuration <= INT32_MAX)
        Av().av_reduce(&rate.num, &rate.den, stream->time_base.den, int64_t(stream->time_base.num) * counter->firstDuration,
                  INT32_MAX);
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    // A still shown once has no rate to keep: one a second holds it for a second.
    if (movie->mFrameCount == 1 && (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000))
        rate = {1, 1};
    if (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000) {
        *error = "no usable frame rate";
        return nullptr;
    }
    if (params->width <= 0 || params->height <= 0 || params->width > kMaxSide || params->height > kMaxSide) {
        *error = "frame size out of range";
        return nullptr;
    }
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(params->format));
    const uint32_t width = uint32_t(params->width);
    const uint32_t height = uint32_t(params->height);
    // The sound is timed from the first picture: a track that starts before it or after it is
    // brought into step.
    if (counter->earliestStamp != AV_NOPTS_VALUE && stream->time_base.num > 0 && stream->time_base.den > 0)
        movie->mFirstPictureUs =
            Av().av_rescale(counter->earliestStamp, int64_t(stream->time_base.num) * 1000000, stream->time_base.den);
    movie->mRateNum = rate.num;
    movie->mRateDen = rate.den;
    // Pictures show at their stamps: an encoder that dropped repeated frames leaves gaps that the
    // count of frames knows nothing of.
    if (counter->stampsKept)
        PresentationTimes(std::move(counter->stamps), stream->time_base.num, stream->time_base.den,
                          movie->FrameTime(2), &movie->mFrameTimes);
    counter.reset();

    FrameBuffers& fb = movie->mBuffers;
    fb.width = width;
    fb.height = height;
    fb.hasAlpha = desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA);
    fb.planes[int(Plane::kY)] = {fb.width, fb.height};
    fb.planes[int(Plane::kCr)] = {(fb.width + 1) / 2, (fb.height + 1) / 2};
    fb.planes[int(Plane::kCb)] = fb.planes[int(Plane::kCr)];
    if (fb.hasAlpha)
        fb.planes[int(Plane::kA)] = {fb.width, fb.height};
    if (!movie->Rewind(cancel)) {
        *error = movie->mLastError;
        return nullptr;
    }
    // The opener may be another thread; what reads on is the caller's.
    movie->mpDecoder->reader.cancel = nullptr;
    if (const std::string& refusal = movie->mpDecoder->sound.Refusal(); !refusal.empty())
        movie->mOpenNote += (movie->mOpenNote.empty() ? "" : "; ") + refusal + ": it plays silent";
    return movie;
}

void Movie::GetFrameBuffersInfo(FrameBuffers* out) const
{
    if (!out)
        return;
    *out = mBuffers;
    for (auto& set : out->sets)
        for (auto& plane : set)
            plane = {};
}

void Movie::RegisterFrameBuffers(const FrameBuffers& buffers)
{
    mbRegistered = true;
    for (int s = 0; s < kFrameBufferSets; ++s)
        for (int p = 0; p < kPlaneCount; ++p) {
            const PlaneBuffer& plane = buffers.sets[s][p];
            bool needed = mBuffers.planes[p].width > 0;
            if (needed && (!plane.data || plane.pitch < int32_t(mBuffers.planes[p].width)))
                mbRegistered = false;
            mBuffers.sets[s][p] = plane;
        }
}

void Movie::SetSoundSink(SoundSink* sink)
{
    mpSink = sink;
    if (mpDecoder)
        mpDecoder->sound.SetSink(sink, &mVolume);
}

bool Movie::HasSound() const
{
    return mpDecoder && mpDecoder->sound.Stream() >= 0;
}

void Movie::Pause(bool paused)
{
    StartTimeline();
    if (paused == mbPaused)
        return;
    mbPaused = paused;
    if (paused)
        mPauseTime = Now();
    else
        mStartTime += Now() - mPauseTime;
}

void Movie::SetVolume(int32_t track, int32_t volume)
{
    if (track != 0)
        return;
    mVolume = volume < 0 ? 0 : volume > 65536 ? 65536 : volume;
}

int64_t Movie::Now() const
{
    return mClock(mpClockContext);
}

void Movie::StartTimeline()
{
    if (mbTimelineStarted)
        return;
    mbTimelineStarted = true;
    mStartTime = Now();
}

int64_t Movie::FrameTime(uint32_t frame) const
{
    if (!mFrameTimes.empty())
        return frame == 0 ? 0 : mFrameTimes[std::min<size_t>(frame, mFrameTimes.size()) - 1];
    // Rescaled with a wide intermediate: a long movie at an odd rate overflows a plain product.
    return Av().av_rescale(int64_t(frame) - 1, int64_t(1000000) * mRateDen, mRateNum);
}

int64_t Movie::DueTime(uint32_t frame) const
{
    return mStartTime + FrameTime(frame);
}

bool Movie::Wait()
{
    StartTimeline();
    return mbPaused || Now() < DueTime(mNextFrame);
}

bool Movie::ShouldSkip()
{
    StartTimeline();
    return !mbPaused && mNextFrame < mFrameCount && Now() >= DueTime(mNextFrame + 1);
}

bool Movie::SkipToDueKey()
{
    StartTimeline();
    if (mbPaused || mbReadError || mKeyFrames.empty())
        return false;
    const int64_t now = Now();
    // Frames fall due in order: the last key frame due is found by halving.
    const auto due = std::partition_point(mKeyFrames.begin(), mKeyFrames.end(), [&](const KeyFrame& key) {
        return key.frame <= mFrameCount && DueTime(key.frame) <= now;
    });
    if (due == mKeyFrames.begin())
        return false;
    const KeyFrame& key = *(due - 1);
    if (key.frame <= mNextFrame || key.frame <= mDecodedFrame + 1)
        return false;
    mNextFrame = key.frame;
    return true;
}

void Movie::NextFrame()
{
    StartTimeline();
    if (mNextFrame < mFrameCount) {
        ++mNextFrame;
        return;
    }
    mStartTime = DueTime(mFrameCount + 1);
    mNextFrame = 1;
}

bool Movie::Rewind(const std::atomic<bool>* cancel)
{
    mpDecoder = std::make_unique<Decoder>();
    mDecodedFrame = 0;
    mpDecoder->sound.SetSink(mpSink, &mVolume);
    mpDecoder->sound.SetEnd(FrameTime(mFrameCount + 1));
    if (mpDecoder->Open(*mpSource, mFirstPictureUs, true, mDataEnd, cancel, &mLastError))
        return true;
    // Headers that lie past the junk after the packets (an index at the file's end) need it whole.
    if (mDataEnd != INT64_MAX) {
        mDataEnd = INT64_MAX;
        return Rewind(cancel);
    }
    mpDecoder.reset();
    return false;
}

bool Movie::DoFrame()
{
    if (!mbRegistered) {
        mLastError = "no frame buffers registered";
        return false;
    }
    if (mbReadError)
        return false;
    StartTimeline();
    if ((mDecodedFrame >= mNextFrame || !mpDecoder) && !Rewind()) {
        mbReadError = true;
        return false;
    }
    // The sound goes ahead of the picture by a margin, so that it keeps flowing until the next.
    mpDecoder->sound.Advance(FrameTime(mNextFrame), FrameTime(mNextFrame + 1) + kSoundAheadUs);
    // A key frame between here and the frame wanted: decoding starts afresh there, and the frames
    // before it are never decoded.
    const auto after = std::upper_bound(mKeyFrames.begin(), mKeyFrames.end(), mNextFrame,
                                        [](uint32_t frame, const KeyFrame& key) { return frame < key.frame; });
    if (after != mKeyFrames.begin()) {
        const KeyFrame& key = *(after - 1);
        if (key.frame > mDecodedFrame + 1 && key.packet >= mpDecoder->videoPackets && mpDecoder->SkipTo(key.packet))
            mDecodedFrame = key.frame - 1;
    }
    while (mDecodedFrame < mNextFrame) {
        if (!mpDecoder->Receive(&mLastError)) {
            mbReadError = true;
            return false;
        }
        ++mDecodedFrame;
    }
    if (mDecodedFrame >= mFrameCount)
        mpDecoder->DrainSound();
    else
        mpDecoder->ReadAhead();
    return Fill();
}

bool Movie::Fill()
{
    const AVFrame* frame = mpDecoder->frame;
    if (uint32_t(frame->width) != mBuffers.width || uint32_t(frame->height) != mBuffers.height) {
        mLastError = "frame " + std::to_string(mNextFrame) + " is " + std::to_string(frame->width) + "x" +
                     std::to_string(frame->height) + ", not " + std::to_string(mBuffers.width) + "x" +
                     std::to_string(mBuffers.height);
        // A picture of another size is damage like any other: the movie ends rather than start
        // again and meet it once more.
        mbReadError = true;
        return false;
    }
    const int target = mBuffers.currentSet ^ 1;
    if (!FillPlanes(*frame, mBuffers, target, &mLastError)) {
        mbReadError = true;
        return false;
    }
    mBuffers.currentSet = target;
    mCurrentFrame = mNextFrame;
    return true;
}

} // namespace movie
