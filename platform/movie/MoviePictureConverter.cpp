#include "movie/MoviePictureConverter.h"

#include "movie/AvLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace movie {

namespace {

// Rows of the pictures made here start at this alignment, which the library's own code asks for.
constexpr int kAlign = 64;
// A quarter turn copies in tiles, so that both the rows read and the columns written stay in cache.
constexpr int kTile = 64;

std::string FormatName(int format)
{
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc ? desc->name : "?";
}

// One plane of w x h, mirrored left to right when asked and then turned clockwise by `rotation`,
// into dst (h x w for a quarter turn).
void TurnPlane(const uint8_t* src, int srcPitch, int w, int h, uint8_t* dst, int dstPitch, int rotation, bool mirrored)
{
    if (rotation == 0 || rotation == 180) {
        // Half a turn after a mirroring is a mirroring top to bottom.
        const bool reverseRows = rotation == 180, reverseColumns = (rotation == 180) != mirrored;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = src + int64_t(reverseRows ? h - 1 - y : y) * srcPitch;
            uint8_t* out = dst + int64_t(y) * dstPitch;
            if (!reverseColumns) {
                std::memcpy(out, row, size_t(w));
                continue;
            }
            for (int x = 0; x < w; ++x)
                out[x] = row[w - 1 - x];
        }
        return;
    }
    // Each tile is read row by row into a block that stays in cache, and written out row by row.
    uint8_t block[kTile][kTile];
    // Down the columns of tiles: the rows each column of tiles writes are written whole before the next.
    for (int x0 = 0; x0 < w; x0 += kTile)
        for (int y0 = 0; y0 < h; y0 += kTile) {
            const int y1 = std::min(y0 + kTile, h), x1 = std::min(x0 + kTile, w);
            const int tileW = x1 - x0, tileH = y1 - y0;
            // A mirrored picture's tile x0 is read from the other side, each row reversed.
            for (int y = 0; y < tileH; ++y) {
                if (!mirrored) {
                    std::memcpy(block[y], src + int64_t(y0 + y) * srcPitch + x0, size_t(tileW));
                    continue;
                }
                const uint8_t* row = src + int64_t(y0 + y) * srcPitch + (w - 1 - x0);
                for (int x = 0; x < tileW; ++x)
                    block[y][x] = row[-x];
            }
            for (int x = 0; x < tileW; ++x) {
                if (rotation == 90) {
                    // (x, y) goes to (h - 1 - y, x).
                    uint8_t* out = dst + int64_t(x0 + x) * dstPitch + (h - y1);
                    for (int j = 0; j < tileH; ++j)
                        out[j] = block[tileH - 1 - j][x];
                } else {
                    // (x, y) goes to (y, w - 1 - x).
                    uint8_t* out = dst + int64_t(w - 1 - x0 - x) * dstPitch + y0;
                    for (int j = 0; j < tileH; ++j)
                        out[j] = block[j][x];
                }
            }
        }
}

} // namespace

int StreamRotation(const AVStream& stream, bool* mirrored)
{
    double clockwise = NAN;
    size_t size = 0;
    if (mirrored)
        *mirrored = false;
    const uint8_t* bytes = Av().av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (bytes && size >= 9 * sizeof(int32_t)) {
        int32_t matrix[9];
        std::memcpy(matrix, bytes, sizeof matrix);
        // A matrix that mirrors (its determinant below zero) is a mirroring of the picture left to
        // right followed by the turn of the matrix with its first column reversed.
        if (double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3] < 0) {
            matrix[0] = -matrix[0];
            matrix[1] = -matrix[1];
            if (mirrored)
                *mirrored = true;
        }
        // The matrix turns counter-clockwise.
        clockwise = -Av().av_display_rotation_get(matrix);
    } else if (const AVDictionaryEntry* tag = Av().av_dict_get(stream.metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        errno = 0;
        const long degrees = std::strtol(tag->value, &end, 10);
        if (end != tag->value && *end == '\0' && errno == 0 && degrees > -1000000 && degrees < 1000000)
            clockwise = double(degrees);
    }
    if (!std::isfinite(clockwise)) {
        if (mirrored)
            *mirrored = false;
        return 0;
    }
    double turn = std::fmod(clockwise, 360.0);
    if (turn < 0)
        turn += 360.0;
    const long quarters = std::lround(turn / 90.0);
    if (std::fabs(turn - double(quarters) * 90.0) > 1.0)
        return 0;
    return int(quarters % 4) * 90;
}

bool PlanesTakeFormat(int format)
{
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc &&
           !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) &&
           desc->comp[0].depth == 8 && (desc->nb_components == 1 || desc->nb_components >= 3) &&
           // Grey, or YUV with 8-bit chroma; grey with alpha (two components) is converted.
           (desc->nb_components == 1 || desc->comp[1].depth == 8);
}

void ChromaShifts(int format, int rotation, int* shiftW, int* shiftH)
{
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(format));
    int w = 1, h = 1;
    if (desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))) {
        w = h = 0;
    } else if (desc && desc->nb_components >= 3) {
        w = std::min<int>(desc->log2_chroma_w, 1);
        h = std::min<int>(desc->log2_chroma_h, 1);
    }
    // A quarter turn swaps the two; the planes' formats hold only the ones that are alike.
    if ((rotation == 90 || rotation == 270) && w != h)
        w = h = 0;
    // 4:4:0 has no planar format of its own with alpha: full chroma both ways.
    if (w == 0 && h == 1)
        h = 0;
    *shiftW = w;
    *shiftH = h;
}

int PlaneFormat(int shiftW, int shiftH, bool alpha)
{
    if (shiftW == 0 && shiftH == 0)
        return alpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P;
    if (shiftW == 1 && shiftH == 0)
        return alpha ? AV_PIX_FMT_YUVA422P : AV_PIX_FMT_YUV422P;
    return alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
}

namespace {

// The matrix a picture's file names, as the scaler numbers it; BT.601 where it names none.
int SwsMatrix(const AVFrame& frame)
{
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
    }
}

// Full range: said by the file, or by a format that is full range by definition (JPEG's).
bool FullRange(const AVFrame& frame)
{
    if (frame.color_range == AVCOL_RANGE_JPEG)
        return true;
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

} // namespace

bool TakesColours(const AVFrame& frame)
{
    return !FullRange(frame) && SwsMatrix(frame) == SWS_CS_ITU601;
}

MoviePictureConverter::~MoviePictureConverter()
{
    Av().av_frame_free(&mpScaled);
    Av().av_frame_free(&mpTurned);
    Av().av_frame_free(&mpRgb);
    Av().sws_freeContext(mpScaler);
    Av().sws_freeContext(mpToRgb);
    // Buffers still out (a picture queued or on screen) keep the pool until they come back.
    Av().av_buffer_pool_uninit(&mScaledPool.pool);
    Av().av_buffer_pool_uninit(&mTurnedPool.pool);
    Av().av_buffer_pool_uninit(&mRgbPool.pool);
}

void MoviePictureConverter::Setup(int rotation, bool alpha, int chromaShiftW, int chromaShiftH, bool mirrored)
{
    mRotation = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
    mbMirrored = mirrored;
    mbAlpha = alpha;
    mShiftW = chromaShiftW == 0 ? 0 : 1;
    mShiftH = chromaShiftH == 0 ? 0 : 1;
}

bool MoviePictureConverter::Resized(const AVFrame& frame) const
{
    return mWidth > 0 && mHeight > 0 && (frame.width != mWidth || frame.height != mHeight);
}

bool MoviePictureConverter::Convert(AVFrame* frame, std::string* error)
{
    const bool direct = PlanesTakeFormat(frame->format) && TakesColours(*frame) && !Resized(*frame);
    if (direct && mRotation == 0 && !mbMirrored)
        return true;
    const int target = PlaneFormat(mShiftW, mShiftH, mbAlpha);
    AVFrame* source = frame;
    if (!direct || frame->format != target) {
        if (!Scale(*frame, mpScaled ? mpScaled : (mpScaled = Av().av_frame_alloc()), error))
            return false;
        source = mpScaled;
    }
    AVFrame* result = source;
    if (mRotation != 0 || mbMirrored) {
        if (!Rotate(*source, mpTurned ? mpTurned : (mpTurned = Av().av_frame_alloc()), error))
            return false;
        result = mpTurned;
    }
    Av().av_frame_unref(frame);
    Av().av_frame_move_ref(frame, result);
    if (mpScaled)
        Av().av_frame_unref(mpScaled);
    return true;
}

bool MoviePictureConverter::Allocate(Pool& pool, AVFrame* frame, int format, int width, int height,
                                     std::string* error)
{
    Av().av_frame_unref(frame);
    const int bytes = Av().av_image_get_buffer_size(AVPixelFormat(format), width, height, kAlign);
    if (bytes <= 0) {
        *error = "out of memory";
        return false;
    }
    if (!pool.pool || pool.bytes != bytes) {
        Av().av_buffer_pool_uninit(&pool.pool);
        pool.pool = Av().av_buffer_pool_init(size_t(bytes) + kAlign, nullptr);
        pool.bytes = bytes;
    }
    frame->buf[0] = pool.pool ? Av().av_buffer_pool_get(pool.pool) : nullptr;
    if (!frame->buf[0]) {
        *error = "out of memory";
        return false;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    uint8_t* start = frame->buf[0]->data;
    start += (kAlign - reinterpret_cast<uintptr_t>(start) % kAlign) % kAlign;
    if (Av().av_image_fill_arrays(frame->data, frame->linesize, start, AVPixelFormat(format), width, height, kAlign) < 0) {
        Av().av_frame_unref(frame);
        *error = "out of memory";
        return false;
    }
    return true;
}

bool MoviePictureConverter::Scale(const AVFrame& in, AVFrame* out, std::string* error)
{
    if (!out) {
        *error = "out of memory";
        return false;
    }
    const AVPixelFormat target = AVPixelFormat(PlaneFormat(mShiftW, mShiftH, mbAlpha));
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(in.format));
    const bool rgb = desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
    const bool throughRgb = !rgb && desc && desc->comp[0].depth > 8 && !TakesColours(in);
    const AVFrame* from = &in;
    if (throughRgb) {
        const AVPixelFormat middle = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGB48;
        if (!mpRgb && !(mpRgb = Av().av_frame_alloc())) {
            *error = "out of memory";
            return false;
        }
        mpToRgb = Av().sws_getCachedContext(mpToRgb, in.width, in.height, AVPixelFormat(in.format), in.width, in.height,
                                            middle, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                            nullptr, nullptr);
        const int* table = Av().sws_getCoefficients(SwsMatrix(in));
        if (!mpToRgb ||
            Av().sws_setColorspaceDetails(mpToRgb, table, FullRange(in) ? 1 : 0, table, 1, 0, 1 << 16, 1 << 16) < 0 ||
            !Allocate(mRgbPool, mpRgb, middle, in.width, in.height, error) ||
            Av().sws_scale(mpToRgb, in.data, in.linesize, 0, in.height, mpRgb->data, mpRgb->linesize) != in.height) {
            if (error->empty() || *error != "out of memory")
                *error = "the colours of pixel format " + FormatName(in.format) + " cannot be converted";
            return false;
        }
        from = mpRgb;
    }
    // A picture of another size is fitted whole into the size every picture comes out at, keeping
    // its shape: its place there starts on a chroma sample.
    const bool resized = Resized(in);
    const int outW = resized ? mWidth : in.width, outH = resized ? mHeight : in.height;
    int fitW = outW, fitH = outH;
    if (resized) {
        if (int64_t(in.width) * outH > int64_t(outW) * in.height)
            fitH = int(std::max<int64_t>(1, (int64_t(outW) * in.height + in.width / 2) / in.width));
        else
            fitW = int(std::max<int64_t>(1, (int64_t(outH) * in.width + in.height / 2) / in.height));
        if (fitW < outW)
            fitW = std::max(1 << mShiftW, fitW >> mShiftW << mShiftW);
        if (fitH < outH)
            fitH = std::max(1 << mShiftH, fitH >> mShiftH << mShiftH);
    }
    const int atX = (outW - fitW) / 2 >> mShiftW << mShiftW, atY = (outH - fitH) / 2 >> mShiftH << mShiftH;
    mpScaler = Av().sws_getCachedContext(mpScaler, in.width, in.height, AVPixelFormat(from->format), fitW, fitH,
                                         target, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!mpScaler) {
        *error = "pixel format " + FormatName(in.format) + " cannot be converted";
        return false;
    }
    // From the file's range and matrix to the planes' (studio range, BT.601): between two 8-bit
    // YCbCr matrices the scaler passes through RGB itself.
    const int matrix = throughRgb ? SWS_CS_ITU601 : SwsMatrix(in);
    const int range = throughRgb || FullRange(in) ? 1 : 0;
    if (mpToldScaler != mpScaler || mToldMatrix != matrix || mToldRange != range) {
        const int* planes = Av().sws_getCoefficients(SWS_CS_ITU601);
        if (Av().sws_setColorspaceDetails(mpScaler, Av().sws_getCoefficients(matrix), range, planes, 0, 0, 1 << 16,
                                          1 << 16) < 0) {
            *error = "the colours of pixel format " + FormatName(in.format) + " cannot be converted";
            return false;
        }
        mpToldScaler = mpScaler;
        mToldMatrix = matrix;
        mToldRange = range;
    }
    if (!Allocate(mScaledPool, out, target, outW, outH, error))
        return false;
    uint8_t* into[4] = {out->data[0], out->data[1], out->data[2], out->data[3]};
    if (resized) {
        // Black bars (studio black, no colour; clear where there is alpha) around the picture.
        const AVPixFmtDescriptor* planes = Av().av_pix_fmt_desc_get(target);
        const int chromaH = -((-outH) >> planes->log2_chroma_h);
        const int rows[4] = {outH, chromaH, chromaH, outH};
        const uint8_t fill[4] = {16, 128, 128, 0};
        for (int p = 0; p < 4 && out->data[p]; ++p) {
            std::memset(out->data[p], fill[p], size_t(out->linesize[p]) * size_t(rows[p]));
            const bool chroma = p == 1 || p == 2;
            into[p] += size_t(chroma ? atY >> planes->log2_chroma_h : atY) * size_t(out->linesize[p]) +
                       size_t(chroma ? atX >> planes->log2_chroma_w : atX);
        }
    }
    const bool done = Av().sws_scale(mpScaler, from->data, from->linesize, 0, in.height, into, out->linesize) == fitH;
    if (throughRgb)
        Av().av_frame_unref(mpRgb);
    if (!done) {
        Av().av_frame_unref(out);
        *error = "pixel format " + FormatName(in.format) + " cannot be converted";
        return false;
    }
    return true;
}

bool MoviePictureConverter::Rotate(const AVFrame& in, AVFrame* out, std::string* error)
{
    if (!out) {
        *error = "out of memory";
        return false;
    }
    const bool quarter = mRotation == 90 || mRotation == 270;
    if (!Allocate(mTurnedPool, out, in.format, quarter ? in.height : in.width, quarter ? in.width : in.height, error))
        return false;
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(in.format));
    const int chromaW = -((-in.width) >> desc->log2_chroma_w), chromaH = -((-in.height) >> desc->log2_chroma_h);
    const struct {
        int w, h;
    } planes[] = {{in.width, in.height}, {chromaW, chromaH}, {chromaW, chromaH}, {in.width, in.height}};
    const int count = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) ? 4 : 3;
    for (int p = 0; p < count; ++p)
        TurnPlane(in.data[p], in.linesize[p], planes[p].w, planes[p].h, out->data[p], out->linesize[p], mRotation,
                  mbMirrored);
    return true;
}

} // namespace movie
