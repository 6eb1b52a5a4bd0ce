#include "movie/MoviePlanes.h"

#include "movie/AvLibrary.h"
#include "movie/MoviePictureConverter.h"

#include <cstring>

namespace movie {

bool FillPlanes(const AVFrame& frameRef, const FrameBuffers& buffers, int setIndex, std::string* error)
{
    const AVFrame* frame = &frameRef;
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!PlanesTakeFormat(frame->format)) {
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
        // A picture of a movie with alpha that comes without it (a WebM block with no alpha of
        // its own) is opaque.
        if (map.plane == Plane::kA && !(desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
            for (uint32_t y = 0; y < size.height; ++y)
                std::memset(out.data + int64_t(y) * out.pitch, 255, size.width);
            continue;
        }
        const AVComponentDescriptor& comp = desc->comp[map.component];
        const uint8_t* base = frame->data[comp.plane] + comp.offset;
        int linesize = frame->linesize[comp.plane];
        int shiftW = map.chroma ? desc->log2_chroma_w : 0;
        int shiftH = map.chroma ? desc->log2_chroma_h : 0;
        // The chroma planes are as fine as the movie's own down to 4:2:0 (their size says which);
        // a source sampled more coarsely is picked point by point.
        const uint32_t scaleW = map.chroma && size.width < buffers.width ? 2 : 1;
        const uint32_t scaleH = map.chroma && size.height < buffers.height ? 2 : 1;
        for (uint32_t y = 0; y < size.height; ++y) {
            const uint8_t* row = base + int64_t((y * scaleH) >> shiftH) * linesize;
            uint8_t* dst = out.data + int64_t(y) * out.pitch;
            if (comp.step == 1 && scaleW == (1u << shiftW)) {
                std::memcpy(dst, row, size.width);
                continue;
            }
            for (uint32_t x = 0; x < size.width; ++x)
                dst[x] = row[int64_t((x * scaleW) >> shiftW) * comp.step];
        }
    }
    return true;
}

} // namespace movie
