#pragma once
// A bounded queue of interleaved 16-bit frames between a producer that decodes as it goes (a
// movie's sound track) and the mixer, which reads it as a live stream: a sound with no end whose
// frames are whatever the producer has delivered. The reader gets silence until a lead of
// primeFrames has built up. When it later runs dry (the producer stalled) it gets silence, and as
// many of the producer's next frames as that silence lasted are dropped: they were due while it
// played, and the sound goes on in step with the producer's clock rather than late. Either side
// may run on any thread.

#include "audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace audio {

class SoundDecoder;

class SoundRing {
public:
    // channels is 1 or 2; primeFrames is held to the capacity.
    SoundRing(int32_t channels, uint32_t capacityFrames, uint32_t primeFrames);

    // Queues up to count frames, after dropping those that fell due while the reader had none; what
    // does not fit is dropped (and counted). Answers the frames queued.
    uint32_t Write(const int16_t* frames, uint32_t count);
    // Drops count frames as if they had been read: the queued ones from the front, and as many
    // of the producer's next frames as there were not. For a reader whose time ran on while no
    // one heard it (a lost output): what fell due meanwhile is not heard late.
    void Discard(uint64_t count);
    // Always count frames: the queued ones, then silence. Running dry while not draining counts an
    // underrun, and the silence it reads is owed. Answers count, or once closed and dry the queued
    // frames it read: there the stream ends.
    uint32_t Read(int16_t* out, uint32_t count);
    // While draining (the producer finished) running dry is expected, not an underrun; a producer
    // that starts again after draining starts a new lead.
    void SetDraining(bool draining);
    // Closed, the producer is done for good: running dry ends the live stream (its channel ends as
    // a sound that played to its end), and HasEnded says so from then on. Closing also drains.
    void SetClosed(bool closed);
    bool HasEnded() const;

    int32_t GetChannels() const { return mChannels; }
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetQueued() const;
    uint32_t GetUnderruns() const;
    uint64_t GetDropped() const;
    // Frames of silence read while dry that the producer's next frames still owe.
    uint64_t GetLate() const;

private:
    mutable std::mutex mLock;
    const int32_t mChannels;
    const uint32_t mCapacity;
    const uint32_t mPrime;
    std::vector<int16_t> mFrames;
    uint32_t mHead = 0;  // the next frame to read
    uint32_t mQueued = 0;
    bool mbPrimed = false;
    bool mbDraining = false;
    bool mbClosed = false;
    bool mbEnded = false;
    bool mbDry = false;
    uint32_t mUnderruns = 0;
    uint64_t mLate = 0;
    uint64_t mDropped = 0;
};

// The live stream's decoder: reads the ring, ends only when the ring is closed and dry, and ignores
// seeks (there is only now).
std::unique_ptr<SoundDecoder> MakeRingDecoder(std::shared_ptr<SoundRing> ring, int32_t rate);

} // namespace audio
