#pragma once
// The video decoder of an open movie and the numbers of the pictures it gives. A picture is
// numbered by its stamp's place among the stamps of all the frames, so that pictures a decoder
// leaves out after starting afresh at a key frame (the leading pictures of an open group, which
// refer to pictures before the key frame) leave their numbers unused instead of moving every later
// picture down; where the stamps cannot number the pictures they are counted.

#include "movie/MoviePictureConverter.h"
#include "movie/MovieStamps.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVStream;
struct AVFrame;
struct AVPacket;

namespace movie {

// Whether a VP8 or VP9 stream carries alpha beside its pictures, as WebM keeps it (each block's
// additional data, which only libvpx's own decoder reads).
bool VpxAlpha(const AVStream& stream);

class MoviePictureDecoder {
public:
    MoviePictureDecoder() = default;
    ~MoviePictureDecoder();
    MoviePictureDecoder(const MoviePictureDecoder&) = delete;
    MoviePictureDecoder& operator=(const MoviePictureDecoder&) = delete;

    // sortedStamps: every frame's presentation stamp in order, or empty to count the pictures.
    // Large pictures are decoded on a few of the library's own threads. vpxAlpha: the stream's
    // alpha is decoded too (VpxAlpha).
    bool Open(const AVCodecParameters& params, std::vector<int64_t> sortedStamps, std::string* error,
              bool vpxAlpha = false);
    // The turn clockwise every picture gets (after a mirroring, when asked), whether the planes have alpha and their chroma
    // sampling: pictures come out in the form the planes take.
    void SetShape(int rotation, bool alpha, int chromaShiftW = 1, int chromaShiftH = 1, bool mirrored = false)
    {
        mConverter.Setup(rotation, alpha, chromaShiftW, chromaShiftH, mirrored);
    }
    // The size the stream's pictures are stored at (before any turn): a picture of another size
    // (a clip of another size joined on) comes out fitted into it.
    void SetSize(int width, int height) { mConverter.SetSize(width, height); }

    // Pictures numbered by the frame their stamps fall on (in place of the sorted stamps).
    void SetGrid(const FrameGrid& grid) { mGrid = grid; }
    // Pictures numbered by their places among these stamps (sorted) from now on, not by a grid.
    void SetStamps(std::vector<int64_t> sortedStamps)
    {
        mStamps = std::move(sortedStamps);
        mGrid = FrameGrid();
    }
    // Starts afresh: the next picture out is the one of `firstFrame` (1-based) or a later one.
    void Restart(uint32_t firstFrame);
    // A packet in; null says the packets have ended. Negative on damage (not when the decoder
    // merely wants its pictures taken first, which Send does itself).
    int Send(const AVPacket* packet);
    // The next picture out into Picture(): 0, AVERROR(EAGAIN) when it needs another packet,
    // AVERROR_EOF once the packets have ended and every picture is out, or the error (with
    // Refusal() saying why when the picture was decoded but cannot be shown).
    int Receive();
    const std::string& Refusal() const { return mRefusal; }
    AVFrame* Picture() const { return mpFrame; }
    // The number of the picture Receive gave.
    uint32_t PictureNumber() const { return mPictureNumber; }
    // Whether the end of the packets has been sent since the last restart.
    bool Flushed() const { return mbFlushed; }

private:
    AVCodecContext* mpCodec = nullptr;
    AVFrame* mpFrame = nullptr;
    MoviePictureConverter mConverter;
    std::string mRefusal;
    std::vector<int64_t> mStamps;
    FrameGrid mGrid;
    uint32_t mLastNumber = 0;      // of the picture out before, or the one before a restart
    uint32_t mPictureNumber = 0;
    bool mbFlushed = false;
};

} // namespace movie
