/*
 * Decodes a movie's sound stream into interleaved 16-bit mono or stereo and writes it to a
 * MovieSoundRelay, each block placed on the movie's clock. After Open and SetRelay, packets come
 * in through Take, which decodes them or queues them in mHeld until Advance moves the horizon on.
 * A decoded frame passes from Decode through ConvertSamples, KeepFormat and Deliver, which share
 * mSamples. mFedUs, the movie time the written sound reaches, is moved by Deliver and read by
 * DecodeNow and WantsMore. The relay is told of the track's end once, from Finish or when the
 * sound reaches mEndUs.
 */
#include "movie/MovieSoundTrack.h"

#include "movie/AvLibrary.h"
#include "movie/MovieSoundRelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace movie {

namespace {

// Rates beyond this are no sound anyone plays; their blocks go to the sink untimed, which refuses them.
constexpr int kMaxTimedRate = 768000;
// Channels handed to the sink at most: wider sound is mixed down to stereo.
constexpr int kMaxChannels = 2;
// Channels a decoded block may have (22.2 sound has 24).
constexpr int kMaxSourceChannels = 64;
constexpr int kSilenceFrames = 1024;

} // namespace

// The held packets, frame and codec belong to this object. mpFormat is only borrowed: it is not
// closed here, and it must outlive the calls that look up the stream in it.
MovieSoundTrack::~MovieSoundTrack()
{
    for (AVPacket*& held : mHeld)
        Av().av_packet_free(&held);
    Av().av_frame_free(&mpFrame);
    Av().avcodec_free_context(&mpCodec);
}

// On false, mRefusal is written only where a sound stream exists but cannot be used; a movie with
// no sound stream fails without a reason.
bool MovieSoundTrack::Open(AVFormatContext* format, int videoStream, int64_t startUs)
{
    mpFormat = format;
    mStartUs = startUs;
    const AVCodec* decoder = nullptr;
    int found = Av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoStream, &decoder, 0);
    // A sound track that begins in a later clip (clips joined, the first silent) is in none of
    // the first clip's programs, and its rate and channels may be unknown until its packets are
    // decoded: the first sound stream of a decoder we have is taken.
    for (unsigned s = 0; found == AVERROR_STREAM_NOT_FOUND && s < format->nb_streams; ++s) {
        const AVCodecParameters& params = *format->streams[s]->codecpar;
        if (params.codec_type == AVMEDIA_TYPE_AUDIO && (decoder = Av().avcodec_find_decoder(params.codec_id)))
            found = int(s);
    }
    if (found == AVERROR_DECODER_NOT_FOUND || (found >= 0 && !decoder))
        mRefusal = "no decoder for its sound track";
    if (found < 0 || !decoder)
        return false;
    mpCodec = Av().avcodec_alloc_context3(decoder);
    mpFrame = Av().av_frame_alloc();
    const bool made = mpCodec && mpFrame && Av().avcodec_parameters_to_context(mpCodec, format->streams[found]->codecpar) >= 0;
    if (made)
        mpCodec->max_samples = kMaxFrameSamples;
    if (!made || Av().avcodec_open2(mpCodec, decoder, nullptr) < 0) {
        mRefusal = "its sound track's set-up cannot be read";
        Av().av_frame_free(&mpFrame);
        Av().avcodec_free_context(&mpCodec);
        return false;
    }
    // Set last, once the decoder is open: DeclaredEndUs, CutUs and Finish take a stream below 0 as
    // no track.
    mStream = found;
    return true;
}

int64_t MovieSoundTrack::DeclaredEndUs() const
{
    if (mStream < 0)
        return kNoStamp;
    const AVStream& stream = *mpFormat->streams[mStream];
    const int64_t start = stream.start_time != kNoStamp ? stream.start_time : 0;
    // An AVI stream header states the track's length in its own ticks (samples, for PCM), where the
    // demuxer gives no duration.
    const int64_t length = stream.duration > 0 && stream.duration != kNoStamp ? stream.duration
                           : std::strcmp(mpFormat->iformat->name, "avi") == 0 ? stream.nb_frames
                                                                              : 0;
    // With a time base of 1/48000, a start of 0 and a length of 96000, the end is 96000 ticks, or
    // 2000000 us, less mStartUs. No length, or a sum past 64 bits, gives kNoStamp.
    int64_t end = 0;
    if (length <= 0 || __builtin_add_overflow(start, length, &end))
        return kNoStamp;
    return ToMovieUs(end);
}

// Where the sound is to be cut, or kNoStamp for no cut. Cut pictures decide it alone; with a junk
// tail the later of the two ends counts, so pictures to 5 s and a declared end of 6 s give 6 s.
int64_t MovieSoundTrack::CutUs(bool picturesCut, bool junkTail, int64_t picturesEndUs) const
{
    if (picturesCut)
        return picturesEndUs;
    if (!junkTail || mStream < 0)
        return kNoStamp;
    if (const int64_t declaredUs = DeclaredEndUs(); declaredUs != kNoStamp)
        return picturesEndUs == kNoStamp ? declaredUs : std::max(picturesEndUs, declaredUs);
    // An Ogg page's checksum is not passed by junk; another container's packets may be made of it.
    return std::strstr(mpFormat->iformat->name, "ogg") ? kNoStamp : picturesEndUs;
}

// The relay is not owned. While it is null, Decode throws its frames away and SayEnded does
// nothing.
void MovieSoundTrack::SetRelay(MovieSoundRelay* relay)
{
    mpRelay = relay;
}

int64_t MovieSoundTrack::ToMovieUs(int64_t stamp) const
{
    const AVRational base = mpFormat->streams[mStream]->time_base;
    if (stamp == kNoStamp || base.num <= 0 || base.den <= 0)
        return kNoStamp;
    // A stamp of 90000 at 1/90000 is 1000000 us on the file's clock; with mStartUs at 400000 that
    // is 600000 on the movie's. Stamps before mStartUs come out negative.
    int64_t movieUs = 0;
    if (!StampSpan(mStartUs, Av().av_rescale(stamp, int64_t(base.num) * 1000000, base.den), &movieUs))
        return kNoStamp;
    return movieUs;
}

int64_t MovieSoundTrack::PacketStartUs(const AVPacket& packet) const
{
    return ToMovieUs(packet.pts != kNoStamp ? packet.pts : packet.dts);
}

// The packet's contents are taken on every path, by unref or by move, so the caller gets its
// AVPacket back blank.
void MovieSoundTrack::Take(AVPacket* packet)
{
    const int64_t startUs = PacketStartUs(*packet);
    if (startUs != kNoStamp) {
        // Only the first such jump is remembered, until JudgeBreak clears it. A packet without a
        // stamp neither makes a break nor moves mLastTakenUs.
        if (mLastTakenUs != kNoStamp && startUs - mLastTakenUs > kMaxGapUs && mBreakUs == kNoStamp)
            mBreakUs = startUs;
        mLastTakenUs = startUs;
    }
    JudgeBreak();
    if (Done() || mbInputEnded || (mBreakUs != kNoStamp && startUs != kNoStamp && startUs >= mBreakUs &&
                                   mPicturesEndUs != kNoStamp && mBreakUs > mPicturesEndUs)) {
        Av().av_packet_unref(packet);
        return;
    }
    // A packet that is due still waits behind those already held, because the codec needs its
    // packets in file order.
    if (mHeld.empty() && DecodeNow(*packet)) {
        Decode(packet);
        Av().av_packet_unref(packet);
        return;
    }
    // Room is made by decoding the oldest packets early, whatever the horizon or hold, so that the
    // limits cost no sound. Once the queue is empty, even a packet larger than kMaxHeldBytes is
    // accepted.
    while (!mHeld.empty() && (mHeld.size() >= kMaxHeld || mHeldBytes + size_t(packet->size) > kMaxHeldBytes))
        DecodeFirstHeld();
    AVPacket* held = Av().av_packet_alloc();
    if (!held) {
        Decode(packet);
        Av().av_packet_unref(packet);
        return;
    }
    Av().av_packet_move_ref(held, packet);
    mHeldBytes += size_t(held->size);
    mHeld.push_back(held);
}

bool MovieSoundTrack::DecodeNow(const AVPacket& packet) const
{
    const int64_t startUs = PacketStartUs(packet);
    // INT64_MAX means no hold: the horizon alone decides, and an untimed packet goes straight in.
    if (mHoldFromUs == INT64_MAX)
        return startUs == kNoStamp || startUs < mHorizonUs;
    // With no stamp to compare, how far the sound has been written stands in for the packet's
    // place.
    if (startUs == kNoStamp)
        return mFedUs == kNoStamp || mFedUs < mHoldFromUs;
    // Under a hold the whole packet falls before it: one that reaches past it waits.
    const int64_t stamp = packet.pts != kNoStamp ? packet.pts : packet.dts;
    // With a hold at 2000000, a packet from 1990000 lasting 21333 us ends at 2011333 and waits,
    // though it starts before the hold. Without a usable duration its start stands for its end.
    int64_t end = 0;
    const int64_t endUs = packet.duration > 0 && !__builtin_add_overflow(stamp, packet.duration, &end) ? ToMovieUs(end)
                                                                                                      : startUs;
    return startUs < mHorizonUs && startUs < mHoldFromUs && (endUs == kNoStamp || endUs <= mHoldFromUs);
}

void MovieSoundTrack::DecodeFirstHeld()
{
    AVPacket* first = mHeld.front();
    mHeld.pop_front();
    mHeldBytes -= size_t(first->size);
    Decode(first);
    Av().av_packet_free(&first);
}

// Called from both Take and Advance; nothing is decided until the break and the pictures' end are
// both known.
void MovieSoundTrack::JudgeBreak()
{
    if (mBreakUs == kNoStamp || mPicturesEndUs == kNoStamp)
        return;
    if (mBreakUs <= mPicturesEndUs) {
        // Within the pictures: the sound goes on from the stamps after the break.
        mBreakUs = kNoStamp;
        return;
    }
    if (mbInputEnded)
        return;
    // Past the pictures' end the sound ends at the break: what follows it is no longer the movie's.
    for (auto it = mHeld.begin(); it != mHeld.end();) {
        const int64_t startUs = PacketStartUs(**it);
        // Untimed packets stay, as nothing places them past the break. mHeldBytes has to fall with
        // each packet dropped, or Take would make room for bytes no longer held.
        if (startUs == kNoStamp || startUs < mBreakUs) {
            ++it;
            continue;
        }
        mHeldBytes -= size_t((*it)->size);
        Av().av_packet_free(&*it);
        it = mHeld.erase(it);
    }
    // From here on Take drops what it is given, and the track finishes once the packets still held
    // are decoded.
    mbInputEnded = true;
}

void MovieSoundTrack::Advance(int64_t pictureUs, int64_t horizonUs)
{
    mPictureUs = pictureUs;
    mHorizonUs = horizonUs;
    // Judged before the loop, so that packets past the break are dropped and not decoded. The loop
    // then stops at the first packet not yet due, even if a later one is, to keep their order.
    JudgeBreak();
    while (!mHeld.empty()) {
        if (!DecodeNow(*mHeld.front()))
            break;
        DecodeFirstHeld();
    }
    FinishIfDrained();
}

bool MovieSoundTrack::WantsMore() const
{
    if (Done() || (mFedUs != kNoStamp && mFedUs >= mHorizonUs))
        return false;
    // Packets held only for the hold (before the horizon) wait for more of the file to be read.
    if (mHeld.empty())
        return true;
    const int64_t start = PacketStartUs(*mHeld.front());
    return mHoldFromUs != INT64_MAX && (start == kNoStamp || start < mHorizonUs);
}

void MovieSoundTrack::InputEnded()
{
    // Packets still held wait for their time in Advance, so that the end is told after their
    // sound.
    mbInputEnded = true;
    FinishIfDrained();
}

void MovieSoundTrack::FinishIfDrained()
{
    if (mbInputEnded && mHeld.empty())
        Finish();
}

void MovieSoundTrack::Finish()
{
    if (mStream < 0 || mbFinished)
        return;
    while (!mHeld.empty())
        DecodeFirstHeld();
    // The null packet drains the frames the codec still keeps. A drained codec takes no more
    // packets, so the held ones go first and mbFinished prevents a second pass.
    Decode(nullptr);
    mbFinished = true;
    SayEnded();
}

void MovieSoundTrack::SayEnded()
{
    // Deliver and Finish can both get here for the same track.
    if (mbEndSaid || !mpRelay)
        return;
    mbEndSaid = true;
    mpRelay->TrackEnded();
}

void MovieSoundTrack::Decode(const AVPacket* packet)
{
    if (mbReachedEnd || Av().avcodec_send_packet(mpCodec, packet) < 0)
        return;
    // One packet may give no frame or several; taking them all leaves the codec ready for the next
    // packet. A packet it refuses is passed over.
    while (Av().avcodec_receive_frame(mpCodec, mpFrame) == 0) {
        const int channels = mpFrame->ch_layout.nb_channels;
        const int count = mpFrame->nb_samples;
        const int64_t stamp = mpFrame->best_effort_timestamp != kNoStamp ? mpFrame->best_effort_timestamp : mpFrame->pts;
        if (mpRelay && channels > 0 && channels <= kMaxSourceChannels && count > 0 &&
            ConvertSamples(*mpFrame, channels, count)) {
            int outChannels = std::min(channels, kMaxChannels), outCount = count, rate = mpFrame->sample_rate;
            KeepFormat(&outChannels, &outCount, &rate);
            Deliver(outChannels, outCount, rate, ToMovieUs(stamp));
        }
        Av().av_frame_unref(mpFrame);
    }
}

void MovieSoundTrack::Deliver(int channels, int count, int rate, int64_t startUs)
{
    // Such a rate gives no usable length in time, so mFedUs is left where it was.
    if (rate <= 0 || rate > kMaxTimedRate) {
        mpRelay->Write(kNoStamp, mSamples.data(), uint32_t(count), channels, rate);
        return;
    }
    if (mbReachedEnd)
        return;
    // A track that has not begun begins where the movie stands.
    if (mFedUs == kNoStamp)
        mFedUs = mPictureUs;
    // Frames that still fit before the end of the last picture.
    const auto framesLeft = [&]() -> int64_t {
        int64_t left = 0;
        if (mEndUs == kNoStamp || !StampSpan(mFedUs, mEndUs, &left))
            return INT64_MAX;
        // Rounded to the nearest frame: 10 us at 48000 Hz is 0.48 of a frame and counts as 0,
        // which ends the track.
        return left > 0 ? Av().av_rescale(left, rate, 1000000) : 0;
    };
    // Positive for a hole before this block, negative for an overlap. Within kSlackUs the block is
    // joined on and its stamp ignored; beyond kMaxGapUs either way mFedUs jumps to the stamp, with
    // neither silence nor a cut.
    int64_t gap = 0;
    int skip = 0;
    if (startUs != kNoStamp && StampSpan(mFedUs, startUs, &gap)) {
        if (gap > kSlackUs && gap <= kMaxGapUs) {
            static const int16_t kSilence[kSilenceFrames * kMaxChannels] = {};
            const int64_t room = framesLeft();
            const int64_t silence = std::min(Av().av_rescale(gap, rate, 1000000), room);
            // A filled gap of 100000 us at 48000 Hz is 4800 frames: four writes of 1024 and one of
            // 704, the second starting 21333 us after the first. Times are worked out from the
            // whole count, so rounding does not add up.
            for (int64_t left = silence; left > 0; left -= kSilenceFrames) {
                const int64_t at = mFedUs + Av().av_rescale(silence - left, 1000000, rate);
                mpRelay->Write(at, kSilence, uint32_t(std::min<int64_t>(left, kSilenceFrames)), channels, rate);
            }
            // Silence that fits ends exactly on the block's stamp, shedding the rounding; silence
            // cut short by the track's end counts only as far as it was written.
            mFedUs = silence < room ? startUs : mFedUs + Av().av_rescale(silence, 1000000, rate);
        } else if (gap < -kSlackUs && gap >= -kMaxGapUs) {
            // An overlap of 1440 frames skips a block of 1024 whole; mFedUs then stays put and the
            // next block is measured afresh.
            skip = int(std::min<int64_t>(count, Av().av_rescale(-gap, rate, 1000000)));
        } else if (gap > kMaxGapUs || gap < -kMaxGapUs) {
            mFedUs = startUs;
        }
    }
    const int keep = int(std::min<int64_t>(count - skip, framesLeft()));
    if (keep > 0) {
        mpRelay->Write(mFedUs, mSamples.data() + size_t(skip) * size_t(channels), uint32_t(keep), channels, rate);
        mFedUs += Av().av_rescale(keep, 1000000, rate);
    }
    // Asked again because mFedUs has moved. Once the end is reached, Decode sends the codec
    // nothing more.
    if (framesLeft() == 0) {
        mbReachedEnd = true;
        SayEnded();
    }
}

void MovieSoundTrack::KeepFormat(int* channels, int* count, int* rate)
{
    if (*rate <= 0 || *rate > kMaxTimedRate)
        return;
    // The first timed format becomes the one kept; 0 says none has been yet.
    if (mKeptRate == 0) {
        mKeptRate = *rate;
        mKeptChannels = *channels;
        return;
    }
    if (*rate == mKeptRate && *channels == mKeptChannels)
        return;
    // A later clip's sound of another rate or channel count goes on in the first's, so that the sink
    // hears one stream: channels copied or averaged, the rate drawn linearly between samples.
    const int64_t made = Av().av_rescale(*count, mKeptRate, *rate);
    // A block too short to make one frame at the kept rate, or too long for the bound, is given
    // up.
    if (made <= 0 || made > kMaxFrameSamples) {
        *count = 0;
        return;
    }
    mKept.resize(size_t(made) * size_t(mKeptChannels));
    const auto at = [&](int64_t frame, int channel) {
        // Reading past the last frame repeats it: 1024 frames from 44100 to 48000 Hz make 1115,
        // and the last of these lies at 1023.49, between frame 1023 and one that does not exist.
        frame = std::min<int64_t>(frame, *count - 1);
        return int32_t(mSamples[size_t(frame) * size_t(*channels) + size_t(std::min(channel, *channels - 1))]);
    };
    for (int64_t i = 0; i < made; ++i) {
        const int64_t scaled = i * *rate;
        // From 44100 to 48000 Hz, output frame 2 is at 88200 / 48000: source frame 1 and
        // 40200/48000 of the way to frame 2. Whole numbers keep the place exact.
        const int64_t from = scaled / mKeptRate;
        const int64_t part = scaled % mKeptRate;
        for (int c = 0; c < mKeptChannels; ++c) {
            const auto value = [&](int64_t frame) {
                // Fewer channels kept means stereo into mono, averaged; otherwise the clamp in
                // `at` gives a mono source's one channel to both sides.
                return mKeptChannels < *channels ? (at(frame, 0) + at(frame, 1)) / 2 : at(frame, c);
            };
            const int64_t a = value(from), b = value(from + 1);
            mKept[size_t(i) * size_t(mKeptChannels) + size_t(c)] = int16_t(a + (b - a) * part / mKeptRate);
        }
    }
    mSamples.swap(mKept);
    *channels = mKeptChannels;
    *count = int(made);
    *rate = mKeptRate;
}

bool MovieSoundTrack::ConvertSamples(const AVFrame& in, int channels, int count)
{
    const auto format = AVSampleFormat(in.format);
    const bool planar = Av().av_sample_fmt_is_planar(format);
    const bool mix = channels > kMaxChannels;
    if (mix) {
        mDownmix.Prepare(in.ch_layout);
        // Cleared for each frame, since the loop below adds every source channel into it.
        mMixed.assign(size_t(count) * 2, 0.0f);
    }
    const auto toSample = [](float value) {
        // A file's float samples may be anything: what is no number is silence.
        float scaled = std::isnan(value) ? 0.0f : value * 32768.0f;
        // Full scale is lopsided: 1.0 becomes 32768 and is held to 32767, while -1.0 fits as
        // -32768. Clamping must come before the cast, which is undefined for a float out of range.
        scaled = scaled > 32767.0f ? 32767.0f : scaled < -32768.0f ? -32768.0f : scaled;
        return int16_t(scaled);
    };
    mSamples.resize(size_t(count) * size_t(mix ? 2 : channels));
    for (int c = 0; c < channels; ++c) {
        // extended_data reaches every plane, where the frame's fixed data array holds only the
        // first eight. Interleaved sound has all its channels in entry 0.
        const uint8_t* data = in.extended_data[planar ? c : 0];
        for (int i = 0; i < count; ++i) {
            const size_t at = planar ? size_t(i) : size_t(i) * size_t(channels) + size_t(c);
            float value;
            switch (Av().av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8: value = (data[at] - 128) / 128.0f; break;
            case AV_SAMPLE_FMT_S16: value = reinterpret_cast<const int16_t*>(data)[at] / 32768.0f; break;
            case AV_SAMPLE_FMT_S32: value = float(reinterpret_cast<const int32_t*>(data)[at] / 2147483648.0); break;
            case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(data)[at]; break;
            case AV_SAMPLE_FMT_DBL: value = float(reinterpret_cast<const double*>(data)[at]); break;
            // Decode then drops the frame, and the next one's stamp shows Deliver the hole.
            default: return false;
            }
            if (mix) {
                // Summed as floats and clamped only after the last channel, so that loud channels
                // which cancel out are not clipped first.
                mMixed[size_t(i) * 2] += value * mDownmix.Left(c);
                mMixed[size_t(i) * 2 + 1] += value * mDownmix.Right(c);
            } else {
                mSamples[size_t(i) * size_t(channels) + size_t(c)] = toSample(value);
            }
        }
    }
    if (mix)
        std::transform(mMixed.begin(), mMixed.end(), mSamples.begin(), toSample);
    return true;
}

} // namespace movie
