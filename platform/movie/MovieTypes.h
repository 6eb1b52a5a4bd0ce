#pragma once
// What the movie layer is handed and answers: the caller's file reader, the frame-buffer
// description and the planes the caller registers for decoding.

#include <cstdint>

namespace movie {

// The bytes of one movie, read through the caller's file interface (never a host path).
class MovieSource {
public:
    virtual ~MovieSource() = default;
    // Up to size bytes into buffer; the count read, 0 at the end, negative on a read error.
    virtual int32_t Read(uint8_t* buffer, int32_t size) = 0;
    // To an absolute position; false when it lies outside the file.
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Size() const = 0;
};

// The longest side of a picture a movie shows, at its open or at any later clip's size.
constexpr int kMaxPictureSide = 8192;

enum class Plane : int32_t { kY = 0, kCr = 1, kCb = 2, kA = 3 };
constexpr int32_t kPlaneCount = 4;
// Decoding alternates between two sets so the set on screen is never written.
constexpr int32_t kFrameBufferSets = 2;

struct PlaneSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// One set's planes as the caller registered them: memory of at least pitch * height bytes.
struct PlaneBuffer {
    uint8_t* data = nullptr;
    int32_t pitch = 0;
};

struct FrameBuffers {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    PlaneSize planes[kPlaneCount];  // kA is zero-sized without alpha
    int32_t setCount = kFrameBufferSets;
    int32_t currentSet = 0;         // the set that holds the frame decoded last
    PlaneBuffer sets[kFrameBufferSets][kPlaneCount];
};

// Receives the sound track as it is decoded: interleaved 16-bit samples, the volume applied.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    virtual void Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate) = 0;
    // No more sound comes in this pass through the movie (its track ended, or reached the end of
    // the last picture): running dry from here on is the sound's end, not a gap. A movie that
    // starts again writes on.
    virtual void TrackEnded() {}
    // The track has no sound from fromUs to toUs of the movie (damage took it): silence is written
    // in its place, so that what follows plays in step with the pictures. Told once a gap.
    virtual void SoundMissing(int64_t fromUs, int64_t toUs) { (void)fromUs; (void)toUs; }
    // How much of what was written is not heard yet, in microseconds, for a sink that the movie's
    // own reading thread may feed while the caller's thread is busy (a long frame): the calls above
    // may then come from that thread too, never two at once, and never after the sink was taken
    // off the movie. Negative (the default): only the caller's thread writes, each time it looks.
    // Asked from the reading thread.
    virtual int64_t QueuedUs() const { return -1; }
};

// Microseconds on the caller's steady clock; the movie times its frames against it.
using ClockCallback = int64_t (*)(void* context);

} // namespace movie
