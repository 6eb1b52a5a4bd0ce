#include "movie/MoviePictureDecoder.h"

#include "movie/AvLibrary.h"
#include "movie/MovieDemuxer.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

namespace movie {

namespace {

// Pictures of more pixels than this are decoded on the library's own threads as well as ours:
// where there are cores to spare a large movie keeps more of its pictures.
constexpr int64_t kThreadedPixels = int64_t(1280) * 720;
constexpr int kMostCodecThreads = 4;

// The cores this process may run on.
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

} // namespace

bool VpxAlpha(const AVStream& stream)
{
    if (stream.codecpar->codec_id != AV_CODEC_ID_VP8 && stream.codecpar->codec_id != AV_CODEC_ID_VP9)
        return false;
    const AVDictionaryEntry* mode = Av().av_dict_get(stream.metadata, "alpha_mode", nullptr, 0);
    return mode && std::strcmp(mode->value, "1") == 0;
}

MoviePictureDecoder::~MoviePictureDecoder()
{
    Av().av_frame_free(&mpFrame);
    Av().avcodec_free_context(&mpCodec);
}

bool MoviePictureDecoder::Open(const AVCodecParameters& params, std::vector<int64_t> sortedStamps, std::string* error,
                               bool vpxAlpha)
{
    const AVCodec* decoder = nullptr;
    // The library's own VP8 and VP9 decoders leave the alpha aside; libvpx's reads it.
    if (vpxAlpha)
        decoder = Av().avcodec_find_decoder_by_name(params.codec_id == AV_CODEC_ID_VP8 ? "libvpx" : "libvpx-vp9");
    if (!decoder)
        decoder = Av().avcodec_find_decoder(params.codec_id);
    if (!decoder) {
        *error = "no video stream this build decodes";
        return false;
    }
    mpCodec = Av().avcodec_alloc_context3(decoder);
    mpFrame = Av().av_frame_alloc();
    if (!mpCodec || !mpFrame || Av().avcodec_parameters_to_context(mpCodec, &params) < 0) {
        *error = "out of memory";
        return false;
    }
    const int cores = UsableCores();
    mpCodec->thread_count =
        int64_t(params.width) * params.height > kThreadedPixels ? std::min(cores, kMostCodecThreads) : 1;
    // A frame that claims more than any picture we show is refused before the decoder makes it.
    mpCodec->max_pixels = kMaxPixels;
    if (int code = Av().avcodec_open2(mpCodec, decoder, nullptr); code < 0) {
        *error = "cannot open the decoder (" + AvText(code) + ")";
        return false;
    }
    mStamps = std::move(sortedStamps);
    return true;
}

void MoviePictureDecoder::Restart(uint32_t firstFrame)
{
    Av().avcodec_flush_buffers(mpCodec);
    mLastNumber = firstFrame > 0 ? firstFrame - 1 : 0;
    mbFlushed = false;
}

int MoviePictureDecoder::Send(const AVPacket* packet)
{
    if (!packet) {
        if (mbFlushed)
            return 0;
        mbFlushed = true;
    }
    const int code = Av().avcodec_send_packet(mpCodec, packet);
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF ? 0 : code;
}

int MoviePictureDecoder::Receive()
{
    const int code = Av().avcodec_receive_frame(mpCodec, mpFrame);
    if (code != 0)
        return code;
    const int64_t stamp = mpFrame->pts != AV_NOPTS_VALUE ? mpFrame->pts : mpFrame->best_effort_timestamp;
    uint32_t number = mLastNumber + 1;
    if (!mStamps.empty() && stamp != AV_NOPTS_VALUE) {
        const auto at = std::lower_bound(mStamps.begin(), mStamps.end(), stamp);
        if (at != mStamps.end() && *at == stamp)
            number = uint32_t(at - mStamps.begin()) + 1;
    } else if (uint32_t frame = 0; mGrid.Frame(stamp, &frame)) {
        number = frame;
    }
    // Stamps that repeat or run backwards (a damaged file) number by the count instead.
    if (number <= mLastNumber)
        number = mLastNumber + 1;
    mLastNumber = number;
    mPictureNumber = number;
    if (!mConverter.Convert(mpFrame, &mRefusal)) {
        Av().av_frame_unref(mpFrame);
        return AVERROR(EINVAL);
    }
    return 0;
}

} // namespace movie
