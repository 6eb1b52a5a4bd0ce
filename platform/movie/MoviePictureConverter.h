#pragma once
// Decoded pictures brought to what the planes take: 8-bit planar YCbCr in studio range by BT.601's
// matrix (the form the renderer's movie shader converts), with chroma as fine as the movie's own
// down to 4:2:0 (4:4:4 and RGB keep every pixel's colour) and alpha where the movie has it. Other
// forms (10-bit and deeper, RGB, paletted, full range, BT.709 and BT.2020 matrices) are converted,
// and a movie the camera held on its side (a phone's portrait movie) is turned upright as its file
// asks. Runs on the picture thread, so that no frame of the caller waits for it.

#include <string>

struct AVBufferPool;
struct AVFrame;
struct AVStream;
struct SwsContext;

namespace movie {

// The quarter turns clockwise that show the stream upright: 0, 90, 180 or 270. A turn that is no
// quarter turn is shown as stored. A display matrix that mirrors (a selfie camera's) sets
// *mirrored: the picture is mirrored left to right first, then turned.
int StreamRotation(const AVStream& stream, bool* mirrored = nullptr);

// Whether the planes take pictures of this format as they are, any rotation aside (their colours
// may still need converting: see TakesColours).
bool PlanesTakeFormat(int format);

// The chroma planes' sampling for a stream of this format and turn, as log2 of the luma pixels to
// a chroma sample across and down: the format's own, at most 1 (4:2:0); RGB and paletted formats
// keep full chroma. A quarter turn of a picture whose two differ takes full chroma both ways.
void ChromaShifts(int format, int rotation, int* shiftW, int* shiftH);

// The 8-bit planar format of the planes for the chroma sampling, with or without alpha.
int PlaneFormat(int shiftW, int shiftH, bool alpha);

// Whether a picture's colours are those the planes hold: studio range and BT.601's matrix (or a
// matrix the file leaves unsaid, which is taken as BT.601).
bool TakesColours(const AVFrame& frame);

class MoviePictureConverter {
public:
    MoviePictureConverter() = default;
    ~MoviePictureConverter();
    MoviePictureConverter(const MoviePictureConverter&) = delete;
    MoviePictureConverter& operator=(const MoviePictureConverter&) = delete;

    // The turn to give every picture (after mirroring it left to right when asked), whether the
    // planes have alpha, and their chroma sampling.
    void Setup(int rotation, bool alpha, int chromaShiftW = 1, int chromaShiftH = 1, bool mirrored = false);
    // The size every picture comes out at (before the turn); 0 keeps each picture's own. A picture
    // of another size is fitted into it whole, keeping its shape, centred between black bars (clear
    // ones where the planes have alpha): the planes and what shows them were made for the first
    // size, and a player keeps its window when a clip of another size follows.
    void SetSize(int width, int height)
    {
        mWidth = width;
        mHeight = height;
    }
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
    // Whether the picture is of another size than the one every picture comes out at.
    bool Resized(const AVFrame& frame) const;
    bool Rotate(const AVFrame& in, AVFrame* out, std::string* error);

    int mRotation = 0;
    int mWidth = 0;
    int mHeight = 0;
    bool mbMirrored = false;
    bool mbAlpha = false;
    int mShiftW = 1;
    int mShiftH = 1;
    SwsContext* mpScaler = nullptr;
    // Deeper than 8 bits, a picture whose colours change goes through RGB: the scaler's one step
    // between two YCbCr forms keeps their range and matrix at that depth.
    SwsContext* mpToRgb = nullptr;
    AVFrame* mpRgb = nullptr;
    Pool mRgbPool;
    // The colours the scaler was last told to convert from, so that it is told again only on a
    // change (or a new scaler).
    const SwsContext* mpToldScaler = nullptr;
    int mToldMatrix = -1;
    int mToldRange = -1;
    AVFrame* mpScaled = nullptr;
    AVFrame* mpTurned = nullptr;
    Pool mScaledPool;
    Pool mTurnedPool;
};

} // namespace movie
