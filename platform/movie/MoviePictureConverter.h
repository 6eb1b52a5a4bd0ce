#pragma once
// Decoded pictures brought to what the planes take: formats other than 8-bit planar YUV (10-bit
// and deeper, RGB, paletted) converted to 8-bit 4:2:0 (with alpha where the movie has it), and a
// movie the camera held on its side (a phone's portrait movie) turned upright as its file asks.
// Runs on the picture thread, so that no frame of the caller waits for it.

#include <string>

struct AVBufferPool;
struct AVFrame;
struct AVStream;
struct SwsContext;

namespace movie {

// The quarter turns clockwise that show the stream upright: 0, 90, 180 or 270. A turn that is no
// quarter turn is shown as stored.
int StreamRotation(const AVStream& stream);

// Whether the planes take pictures of this format as they are, any rotation aside.
bool PlanesTakeFormat(int format);

class MoviePictureConverter {
public:
    MoviePictureConverter() = default;
    ~MoviePictureConverter();
    MoviePictureConverter(const MoviePictureConverter&) = delete;
    MoviePictureConverter& operator=(const MoviePictureConverter&) = delete;

    // The turn to give every picture, and whether the planes have alpha.
    void Setup(int rotation, bool alpha);
    // The picture in `frame` replaced by its converted form where it needs one; false, with *error,
    // when its format cannot be converted (or memory ran out), `frame` then left as it was.
    bool Convert(AVFrame* frame, std::string* error);

private:
    // A picture's memory from a pool of its own, so that a big picture's pages are not mapped
    // afresh for every frame.
    struct Pool {
        AVBufferPool* pool = nullptr;
        int bytes = 0;
    };
    static bool Allocate(Pool& pool, AVFrame* frame, int format, int width, int height, std::string* error);
    bool Scale(const AVFrame& in, AVFrame* out, std::string* error);
    bool Rotate(const AVFrame& in, AVFrame* out, std::string* error);

    int mRotation = 0;
    bool mbAlpha = false;
    SwsContext* mpScaler = nullptr;
    AVFrame* mpScaled = nullptr;
    AVFrame* mpTurned = nullptr;
    Pool mScaledPool;
    Pool mTurnedPool;
};

} // namespace movie
