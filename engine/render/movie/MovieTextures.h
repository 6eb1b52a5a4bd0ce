#pragma once
// The textures a movie decodes into and the two programs that turn its planes into colour. Each
// plane of each frame-buffer set is a one-level A8 texture kept in memory by the device; decoding
// writes straight into a locked level, and drawing samples the plane from the alpha channel.
// Main thread only: the movie player decodes into them in its update, meshes draw them after.

#include "render/movie/MovieFrameBuffers.h"

#include <cstdint>

namespace gfx {
class Device;
class PixelShader;
class Texture;
}

// The program texts the device knows for the two frame programs.
extern const char* const kMovieShaderText;
extern const char* const kMovieAlphaShaderText;

// Creates both frame programs where they do not exist yet; a program the device does not know is
// left absent without a report. False only when the device refuses one it knows.
bool CreateMovieShaders(gfx::Device* device);
void ReleaseMovieShaders();
// Null until created (and for a program the device does not know).
gfx::PixelShader* GetMovieShader(bool alpha);

// One plane texture; address and pitch of its level (when asked for) from a lock that is let go
// at once. False, with nothing kept, when the device refuses.
bool CreateMoviePlaneTexture(gfx::Device* device, int width, int height, int usage, int format, int pool,
                             int bytesPerPixel, gfx::Texture** texture, uint8_t** address, int32_t* pitch,
                             uint32_t* byteSize);
// Every present plane of every set; the first failure releases them all.
bool CreateMovieTextures(gfx::Device* device, MovieFrameBuffers& buffers);
// Locks every plane texture (mWriteSet writable, the others read-only) and writes address and
// pitch into the description. False, with nothing left locked, when a lock is refused.
bool LockMovieTextures(MovieFrameBuffers& buffers);
// Unlocks what is locked and clears the addresses.
void UnlockMovieTextures(MovieFrameBuffers& buffers);
void ReleaseMovieTextures(MovieFrameBuffers& buffers);

namespace MovieTextures {
// The frame programs on the render device, made when first needed; false when there is none.
bool EnsureShaders();
// Around drawing a mesh texture that shows the movie: the plane textures of the set on screen and
// the frame program, or nothing when the movie is not open or the frame programs cannot be had.
// Neither waits for the decoder: the set on screen is the one it last finished.
void BindForDraw(const MovieFrameBuffers& buffers);
void UnbindAfterDraw();
}
