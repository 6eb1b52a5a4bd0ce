#pragma once
// Big images read after their resource opens, a bounded number of bytes a frame. An opener that
// asks for it (a Scope on its stream) gets the device texture of a big stored image made at once,
// with only the picture's start in it; the rest of the bytes are read into the texture's memory
// from the same stream, kept open past the opener, over the following frames, and the texture's
// levels are marked changed when all are there (the device's own upload follows, in its steps).
//
// Until then the texture is pending: whoever draws it draws nothing from it (IsPending). A read
// that fails (the file cut or damaged beneath it) says so in one line and leaves the texture
// pending for good, its bytes cleared: a page that stays empty, never a part of one. A texture
// whose every holder let it go stops its read at the next step. Main thread only; nothing here
// waits on another thread.

#include <cstddef>
#include <cstdint>

class MetaStream;

namespace gfx {
class Texture;
}

namespace PendingImageReads {

// The most bytes a frame's step reads, across every pending image. It reads them a chunk at a
// time (each read and deciphered as one) and stops once it has used kStepCpuNs of the game
// thread's processor time, after at least one chunk: a machine that runs it slowly gets fewer
// bytes a frame, never a longer frame.
constexpr int64_t kStepBytes = int64_t(8) << 20;
constexpr int64_t kChunkBytes = int64_t(256) << 10;
constexpr int64_t kStepCpuNs = 6'000'000;
// A step bounded by its bytes alone.
constexpr int64_t kNoCpuBound = INT64_MAX;

// While a Scope lives, big images read from its stream may wait (Add). Its end settles them: with
// Keep called, the reads take the stream over (kept open, the opener's stream left closed) when
// nothing of it is left to read; otherwise, or when the opener read nothing more, they are read at
// once. Without Keep (the opener failed) they are dropped, the textures staying pending and empty.
// Whether images read from stream may wait: a Scope on it is open.
bool IsDeferring(const MetaStream& stream);

class Scope {
public:
    explicit Scope(MetaStream& stream);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    void Keep() { mbKeep = true; }

private:
    friend bool IsDeferring(const MetaStream& stream);

    MetaStream& mStream;
    Scope* mpOuter;
    bool mbKeep = false;
};


// Takes a reference on texture, whose memory receives count bytes read from stream at position
// (a file position, as MetaStream::GetPosition gives) at offset into its level data; levels are
// marked changed once all are there. With makeLevels (and levels 1), the texture's other levels
// are then made from level 0 by the box filter, a band of rows at a time within the same steps'
// shares, before any is marked. Only inside a Scope on stream; false (nothing taken) outside one
// or for a range outside the texture.
bool Add(gfx::Texture* texture, MetaStream& stream, int position, int count, size_t offset, uint32_t levels,
         bool makeLevels = false);

// Whether a read into texture is under way or failed: its texels are not whole (or became whole
// in the latest step, and show from the next).
bool IsPending(const gfx::Texture* texture);

// One frame's reading: at most budget bytes across the pending images, oldest first, a chunk at a
// time until cpuNs of the calling thread's processor time are spent (at least one chunk). Also
// made once a frame by itself while any image is pending.
void Step(int64_t budget = kStepBytes, int64_t cpuNs = kStepCpuNs);

// Reads the rest of texture's image now, and makes the levels still to make (a copy or a lock
// needs it whole). True when nothing is pending for it afterwards.
bool Finish(const gfx::Texture* texture);

// A holder of texture is about to release its reference: when only the read's own is left after
// it, the read stops now (its stream closed), not at the next step.
void LetGo(gfx::Texture* texture);

// Images pending (those that failed included).
size_t GetCount();

} // namespace PendingImageReads
