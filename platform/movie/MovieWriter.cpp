/*
 * Turns a list of flat colours into a complete encoded movie held in memory, with an optional 440
 * Hz mono tone. WriteClip checks the request, loads the library, opens the muxer and the encoders,
 * writes the header, then feeds pictures and sound in turn before flushing and writing the
 * trailer. Writer owns the library objects for one clip, and its single frame and packet are
 * reused for both streams. Packets pass from encoder to muxer to MemoryTarget, whose bytes reach
 * the caller only after the trailer succeeds.
 */
#include "movie/MovieWriter.h"

#include "movie/AvLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace movie {

namespace {

constexpr int kIoBufferSize = 16 * 1024;
// Limits both a picture's hold and the extra sound, so one Theora picture is encoded at most this
// many times.
constexpr uint32_t kMaxHold = 100000;

// Where the muxer writes: a growing buffer that it may seek back in to fill in sizes and indexes
// (the library's own memory buffers lose such rewrites in some muxers, AVI's headers among them).
struct MemoryTarget {
    std::vector<uint8_t> bytes;
    size_t position = 0;

    // Overwrites from the current position and grows the buffer only when the write passes its
    // end. Four bytes written at position 4 of a 100-byte buffer replace bytes 4 to 7 and leave
    // the size at 100.
    static int Write(void* opaque, uint8_t* data, int size)
    {
        auto* target = static_cast<MemoryTarget*>(opaque);
        if (size <= 0)
            return 0;
        const size_t end = target->position + size_t(size);
        if (end > target->bytes.size())
            target->bytes.resize(end);
        std::memcpy(target->bytes.data() + target->position, data, size_t(size));
        target->position = end;
        return size;
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* target = static_cast<MemoryTarget*>(opaque);
        // A size query answers without moving the position, so it has to be handled before the
        // ordinary seeks.
        if (whence & AVSEEK_SIZE)
            return int64_t(target->bytes.size());
        int64_t at;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: at = offset; break;
        case SEEK_CUR: at = int64_t(target->position) + offset; break;
        case SEEK_END: at = int64_t(target->bytes.size()) + offset; break;
        default: return AVERROR(EINVAL);
        }
        // A position past the end is accepted: the next write resizes the vector, which fills the
        // gap with zeros.
        if (at < 0)
            return AVERROR(EINVAL);
        target->position = size_t(at);
        return at;
    }
};

// The io context keeps the address of target, so a Writer must stay where it was built once
// OpenOutput has run.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVIOContext* io = nullptr;
    MemoryTarget target;
    std::string error;

    // Also cleans up after a setup that stopped half way, since the pointers start null. It calls
    // through Av(), so a Writer may be created only after LoadAvLibrary succeeded.
    ~Writer()
    {
        Av().av_frame_free(&frame);
        Av().av_packet_free(&packet);
        Av().avcodec_free_context(&video);
        Av().avcodec_free_context(&sound);
        if (format)
            Av().avformat_free_context(format);
        // Freeing the format context leaves a custom io alone, and freeing the io leaves its
        // buffer. The buffer is taken from io because the library may have replaced the one first
        // allocated.
        if (io) {
            Av().av_freep(&io->buffer);
            Av().avio_context_free(&io);
        }
    }

    // Sets no error text, unlike AddStream and Encode; WriteClip supplies its own message.
    bool OpenOutput(const char* container)
    {
        auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
        if (!buffer)
            return false;
        io = Av().avio_alloc_context(buffer, kIoBufferSize, 1, &target, nullptr, &MemoryTarget::Write,
                                     &MemoryTarget::Seek);
        if (!io) {
            // Until the io context exists nobody else owns the buffer; afterwards the destructor
            // frees both.
            Av().av_free(buffer);
            return false;
        }
        if (Av().avformat_alloc_output_context2(&format, nullptr, container, nullptr) < 0 || !format)
            return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return true;
    }

    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }

    // Opens the encoder, then adds its stream to the muxer. Must run before the header is written,
    // and takes over the options, which are freed whether or not opening succeeds.
    bool AddStream(AVCodecContext* codec, AVStream** stream, AVDictionary** options = nullptr)
    {
        // Has to be set before opening: the encoder then puts its headers in the codec's
        // extradata, which the parameters copied below carry to the muxer.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = Av().avcodec_open2(codec, codec->codec, options);
        if (options)
            Av().av_dict_free(options);
        if (opened < 0)
            return Fail(std::string("cannot open the ") + codec->codec->name + " encoder");
        *stream = Av().avformat_new_stream(format, nullptr);
        if (!*stream || Av().avcodec_parameters_from_context((*stream)->codecpar, codec) < 0)
            return Fail("cannot add a stream");
        (*stream)->time_base = codec->time_base;
        return true;
    }

    // Sends one frame (null to flush) and writes what the encoder hands back.
    bool Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* input)
    {
        // Each send is followed by a full drain, so the encoder has room for the next frame.
        if (Av().avcodec_send_frame(codec, input) < 0)
            return Fail("the encoder refused a frame");
        for (;;) {
            int code = Av().avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that a flush has handed back its last
            // packet. Both end the call successfully, possibly with no packet written.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return Fail("the encoder failed");
            // The muxer may have chosen another time base when it wrote the header. A stamp of 3
            // in units of 1/25 s becomes 120 in units of 1/1000 s.
            Av().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next round.
            if (Av().av_interleaved_write_frame(format, packet) < 0)
                return Fail("the muxer refused a packet");
        }
    }
};

const char* ContainerName(ClipSpec::Container container)
{
    switch (container) {
    case ClipSpec::Container::kNut: return "nut";
    case ClipSpec::Container::kMatroska: return "matroska";
    case ClipSpec::Container::kOgg: return "ogg";
    case ClipSpec::Container::kAvi: return "avi";
    case ClipSpec::Container::kMp4: return "mp4";
    case ClipSpec::Container::kWebm: return "webm";
    }
    return "nut";
}

} // namespace

bool WriteClip(const ClipSpec& spec, std::vector<uint8_t>* out, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    // The sign of soundDelayFrames is tested before its cast to size_t, and the delay must name an
    // existing picture even when there is no sound. A hold of zero is refused because two pictures
    // would share a stamp.
    if (!out || spec.frames.empty() || spec.width == 0 || spec.height == 0 || spec.rateNum <= 0 ||
        spec.rateDen <= 0 || (spec.alpha && spec.codec != ClipSpec::Codec::kFfv1) || spec.soundDelayFrames < 0 ||
        size_t(spec.soundDelayFrames) >= spec.frames.size() ||
        std::any_of(spec.frames.begin(), spec.frames.end(),
                    [](const ClipFrame& frame) { return frame.hold == 0 || frame.hold > kMaxHold; }) ||
        spec.soundExtraFrames > kMaxHold) {
        *error = "bad clip description";
        return false;
    }
    if (!LoadAvLibrary(error))
        return false;
    Writer w;
    using Container = ClipSpec::Container;
    if (!w.OpenOutput(ContainerName(spec.container))) {
        *error = "cannot make the muxer";
        return false;
    }
    const AVCodecID videoId = spec.codec == ClipSpec::Codec::kFfv1     ? AV_CODEC_ID_FFV1
                              : spec.codec == ClipSpec::Codec::kTheora ? AV_CODEC_ID_THEORA
                              : spec.codec == ClipSpec::Codec::kVp8    ? AV_CODEC_ID_VP8
                                                                       : AV_CODEC_ID_MPEG4;
    // HEVC is looked up by encoder name, as its options below are x265's own; videoId is not used
    // for it.
    const bool hevc = spec.codec == ClipSpec::Codec::kHevc;
    const AVCodec* videoCodec = hevc ? Av().avcodec_find_encoder_by_name("libx265") : Av().avcodec_find_encoder(videoId);
    if (!videoCodec || !(w.video = Av().avcodec_alloc_context3(videoCodec))) {
        *error = "no video encoder";
        return false;
    }
    w.video->width = int(spec.width);
    w.video->height = int(spec.height);
    w.video->pix_fmt = spec.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // One tick is one frame time, the inverse of the rate: 30000/1001 pictures a second gives
    // ticks of 1001/30000 s. Picture stamps can therefore simply count frame times.
    w.video->time_base = {spec.rateDen, spec.rateNum};
    w.video->framerate = {spec.rateNum, spec.rateDen};
    // Clamped before the cast to int, so 0 becomes 1 and huge values stay positive.
    w.video->gop_size = int(std::max<uint32_t>(1, std::min<uint32_t>(spec.keyInterval, INT32_MAX)));
    w.video->thread_count = 1;
    AVDictionary* options = nullptr;
    if (hevc) {
        // Nearly lossless, a key frame every ten, open groups with B-pictures, and quiet.
        Av().av_dict_set(&options, "x265-params",
                         "qp=4:keyint=10:min-keyint=10:scenecut=0:open-gop=1:bframes=3:log-level=none", 0);
    } else if (spec.codec == ClipSpec::Codec::kVp8) {
        w.video->bit_rate = 400000;
    } else if (spec.codec != ClipSpec::Codec::kFfv1) {
        // MPEG-4 and Theora use a fixed quantiser of 2, expressed on the library's lambda scale,
        // instead of a bit rate.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        w.video->global_quality = FF_QP2LAMBDA * 2;
        w.video->max_b_frames = 0;
    }
    if (!w.AddStream(w.video, &w.videoStream, &options)) {
        *error = w.error;
        return false;
    }
    // Without a sound rate w.sound stays null, which is what the later steps test.
    if (spec.soundRate > 0) {
        const bool vorbis = spec.container == Container::kOgg || spec.container == Container::kWebm;
        const AVCodec* encoder = vorbis ? Av().avcodec_find_encoder_by_name("libvorbis")
                                 : spec.container == Container::kMp4 ? Av().avcodec_find_encoder(AV_CODEC_ID_AAC)
                                                                     : Av().avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!encoder || !encoder->sample_fmts || !(w.sound = Av().avcodec_alloc_context3(encoder))) {
            *error = "no sound encoder";
            return false;
        }
        w.sound->sample_fmt = encoder->sample_fmts[0];
        w.sound->sample_rate = spec.soundRate;
        Av().av_channel_layout_default(&w.sound->ch_layout, 1);
        // One tick per sample, so sound stamps are sample counts.
        w.sound->time_base = {1, spec.soundRate};
        if (!w.AddStream(w.sound, &w.soundStream)) {
            *error = w.error;
            return false;
        }
    }
    // Both streams must exist by now, and their time bases are final only after this call.
    if (Av().avformat_write_header(w.format, nullptr) < 0) {
        *error = "the muxer refused the header";
        return false;
    }
    w.frame = Av().av_frame_alloc();
    w.packet = Av().av_packet_alloc();
    if (!w.frame || !w.packet) {
        *error = "out of memory";
        return false;
    }
    int64_t soundWritten = 0;
    // Mono: the planar and the packed layouts are the same.
    const bool floats = w.sound && Av().av_get_packed_sample_fmt(w.sound->sample_fmt) == AV_SAMPLE_FMT_FLT;
    int64_t stamp = 0;       // of this picture, in frame times
    int64_t soundStart = 0;  // the stamp of the picture the tone starts with
    for (size_t i = 0; i < spec.frames.size(); ++i) {
        const ClipFrame& colour = spec.frames[i];
        // The encoder may still hold a reference to the previous buffer, so every picture gets a
        // new one. This also clears the sound fields left by the tone.
        Av().av_frame_unref(w.frame);
        w.frame->format = w.video->pix_fmt;
        w.frame->width = w.video->width;
        w.frame->height = w.video->height;
        if (Av().av_frame_get_buffer(w.frame, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        const uint8_t values[4] = {colour.y, colour.cb, colour.cr, colour.a};
        for (int p = 0; p < (spec.alpha ? 4 : 3); ++p) {
            // Chroma planes have half the rows, rounded up: a height of 49 gives 25. Whole lines
            // are filled, padding included, so plane widths need not be worked out.
            int rows = (p == 1 || p == 2) ? (w.frame->height + 1) / 2 : w.frame->height;
            for (int y = 0; y < rows; ++y)
                std::memset(w.frame->data[p] + int64_t(y) * w.frame->linesize[p], values[p],
                            size_t(w.frame->linesize[p]));
        }
        // Theora's encoder drops repeated pictures itself; the others take one picture for the run.
        const uint32_t copies = spec.codec == ClipSpec::Codec::kTheora ? colour.hold : 1;
        for (uint32_t copy = 0; copy < copies; ++copy) {
            // A hold of 3 at stamp 5 gives Theora stamps 5, 6 and 7, the others just 5; the next
            // picture is at 8 either way.
            w.frame->pts = stamp + copy;
            if (!w.Encode(w.video, w.videoStream, w.frame)) {
                *error = w.error;
                return false;
            }
        }
        // Read before stamp advances, so it is this picture's start. With holds 3, 2, 4 and a
        // delay of 2, the tone starts at 5.
        if (i == size_t(spec.soundDelayFrames))
            soundStart = stamp;
        stamp += colour.hold;
        if (!w.sound || i < size_t(spec.soundDelayFrames))
            continue;
        // The tone keeps pace with the pictures: samples up to the end of this picture.
        const bool last = i + 1 == spec.frames.size();
        // Counted from the tone's start: 10 frame times at 25 a second and 48000 Hz make 19200
        // samples.
        int64_t until = (stamp + (last ? spec.soundExtraFrames : 0) - soundStart) * spec.soundRate * spec.rateDen /
                        spec.rateNum;
        // An encoder of fixed frames takes whole ones until the last picture's (which may be short).
        const int step = w.sound->frame_size > 0 ? w.sound->frame_size : 1024;
        // With frames of 1024, 19200 is cut to 18432; the remaining 768 samples are made up in a
        // later round.
        if (w.sound->frame_size > 0 && !last)
            until -= until % step;
        while (soundWritten < until) {
            int count = int(std::min<int64_t>(until - soundWritten, step));
            Av().av_frame_unref(w.frame);
            w.frame->format = w.sound->sample_fmt;
            w.frame->sample_rate = spec.soundRate;
            w.frame->nb_samples = count;
            Av().av_channel_layout_copy(&w.frame->ch_layout, &w.sound->ch_layout);
            if (Av().av_frame_get_buffer(w.frame, 0) < 0) {
                *error = "out of memory";
                return false;
            }
            for (int s = 0; s < count; ++s) {
                // The phase comes from the running sample count, so the tone continues smoothly
                // across frames.
                const double wave = std::sin(2 * M_PI * 440 * double(soundWritten + s) / spec.soundRate);
                if (floats)
                    reinterpret_cast<float*>(w.frame->data[0])[s] = float(8000 * wave / 32768);
                else
                    reinterpret_cast<int16_t*>(w.frame->data[0])[s] = int16_t(8000 * wave);
            }
            // soundWritten starts at zero with the tone, so the delay is added back here,
            // converted to samples.
            w.frame->pts = soundWritten + soundStart * spec.soundRate * spec.rateDen / spec.rateNum;
            soundWritten += count;
            if (!w.Encode(w.sound, w.soundStream, w.frame)) {
                *error = w.error;
                return false;
            }
        }
    }
    // Both encoders must give up their delayed packets before the trailer. Encode leaves a text in
    // w.error when it fails, so an empty one points to the trailer.
    if (!w.Encode(w.video, w.videoStream, nullptr) || (w.sound && !w.Encode(w.sound, w.soundStream, nullptr)) ||
        Av().av_write_trailer(w.format) < 0) {
        *error = w.error.empty() ? "the muxer refused the trailer" : w.error;
        return false;
    }
    // Pushes what the io buffer still holds into target before its bytes are moved out.
    Av().avio_flush(w.io);
    *out = std::move(w.target.bytes);
    return !out->empty();
}

} // namespace movie
