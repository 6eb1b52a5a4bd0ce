#pragma once
// The copy of a decoded picture into one registered set of planes: Y, Cr, Cb and alpha, each row
// to its pitch, chroma brought to the planes' sampling (their size says it: full or half each way)
// whatever the decoder's own.

#include "movie/MovieTypes.h"

#include <string>

struct AVFrame;

namespace movie {

// False with *error for pixel layouts other than 8-bit planar YUV (with or without alpha) or grey:
// others are converted before they get here (MoviePictureConverter).
// The frame must have the size the buffers describe.
bool FillPlanes(const AVFrame& frame, const FrameBuffers& buffers, int setIndex, std::string* error);

} // namespace movie
