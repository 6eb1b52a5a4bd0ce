#pragma once
// A movie's frame buffers as the renderer sees them: the decoder's description of its planes, the
// plane textures behind it, and whether a movie is open in them. The movie player owns and fills
// one; a mesh texture that shows the movie points at it, and draws its frame only while it is open.
// Main thread only.

#include "movie/MovieTypes.h"

#include <cstdint>

namespace gfx {
class Texture;
}

struct MovieFrameBuffers {
    movie::FrameBuffers mInfo;
    gfx::Texture* mpPlaneTextures[movie::kFrameBufferSets][movie::kPlaneCount] = {};
    uint32_t mPlaneBytes[movie::kFrameBufferSets][movie::kPlaneCount] = {};
    // The set locked writable: our decoder fills the set after the one on screen.
    int32_t mWriteSet = 0;
    // A movie is open and its textures made: the set mInfo.currentSet holds a frame to draw.
    bool mbOpen = false;
};
