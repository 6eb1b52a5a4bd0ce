/*
 * Passes frames from a producer to the mixer through a circular buffer, with one mutex guarding
 * the state that changes. Write appends behind the queued frames; Read takes from the front and
 * fills the rest with silence. mLate is the debt between them: Read and Discard raise it, and
 * Write pays it off by skipping incoming frames. RingDecoder wraps a shared ring as a
 * SoundDecoder, so the mixer's reads land in SoundRing::Read.
 */
#include "audio/SoundRing.h"

#include "audio/SoundDecoder.h"

#include <algorithm>
#include <cstring>

namespace audio {

// Capacity is at least 1, which keeps every modulo by mCapacity defined; any channel count but 2
// becomes mono.
SoundRing::SoundRing(int32_t channels, uint32_t capacityFrames, uint32_t primeFrames)
    : mChannels(channels == 2 ? 2 : 1),
      mCapacity(std::max<uint32_t>(capacityFrames, 1)),
      mPrime(std::min(primeFrames, std::max<uint32_t>(capacityFrames, 1))),
      mFrames(size_t(mCapacity) * size_t(mChannels))
{
}

uint32_t SoundRing::Write(const int16_t* frames, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mLock);
    // Owed frames are skipped before room is considered, so they do not count in mDropped. With
    // mLate at 6, a write of 10 skips 6 and offers 4 to the queue.
    const uint32_t late = uint32_t(std::min<uint64_t>(count, mLate));
    mLate -= late;
    frames += size_t(late) * size_t(mChannels);
    count -= late;
    const uint32_t take = std::min(count, mCapacity - mQueued);
    mDropped += count - take;
    uint32_t tail = (mHead + mQueued) % mCapacity;
    uint32_t done = 0;
    while (done < take) {
        // A run stops at the buffer's end and the next starts at index 0: with capacity 8 and tail
        // 7, 3 frames go in as 1, then 2.
        const uint32_t run = std::min(take - done, mCapacity - tail);
        std::memcpy(&mFrames[size_t(tail) * mChannels], frames + size_t(done) * mChannels,
                    size_t(run) * mChannels * sizeof(int16_t));
        done += run;
        tail = (tail + run) % mCapacity;
    }
    mQueued += take;
    if (mQueued >= mPrime)
        mbPrimed = true;
    if (mQueued > 0)
        mbDry = false;
    return take;
}

void SoundRing::Discard(uint64_t count)
{
    std::lock_guard<std::mutex> lock(mLock);
    const uint32_t take = uint32_t(std::min<uint64_t>(count, mQueued));
    mHead = (mHead + take) % mCapacity;
    mQueued -= take;
    // Not while draining: the producer has nothing more to owe.
    if (!mbDraining)
        mLate += count - take;
}

uint32_t SoundRing::Read(int16_t* out, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mLock);
    uint32_t done = 0;
    // Silence read before the lead is complete adds nothing to mLate. Draining lets a sound
    // shorter than the lead play.
    if (mbPrimed || (mbDraining && mQueued > 0)) {
        const uint32_t take = std::min(count, mQueued);
        while (done < take) {
            const uint32_t run = std::min(take - done, mCapacity - mHead);
            std::memcpy(out + size_t(done) * mChannels, &mFrames[size_t(mHead) * mChannels],
                        size_t(run) * mChannels * sizeof(int16_t));
            done += run;
            mHead = (mHead + run) % mCapacity;
        }
        mQueued -= take;
        if (done < count && mbDraining) {
            mbPrimed = false;
        } else if (done < count) {
            // One dry spell is one underrun however many reads it spans, until Write queues a
            // frame. mbPrimed stays set, so playing resumes without a new lead.
            if (!mbDry)
                ++mUnderruns;
            mbDry = true;
            mLate += count - done;
        }
    }
    std::memset(out + size_t(done) * mChannels, 0, size_t(count - done) * mChannels * sizeof(int16_t));
    // The rest of the buffer is already silent; the short count alone marks the end.
    if (mbClosed && done < count) {
        mbEnded = true;
        return done;
    }
    return count;
}

void SoundRing::SetClosed(bool closed)
{
    std::lock_guard<std::mutex> lock(mLock);
    mbClosed = closed;
    if (closed)
        mbDraining = true;
}

bool SoundRing::HasEnded() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mbEnded;
}

void SoundRing::SetDraining(bool draining)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mbDraining && !draining) {
        // Frames still queued count towards the new lead, and silence from before the restart is
        // not owed.
        mbPrimed = mQueued >= mPrime;
        mbDry = false;
        mLate = 0;
    }
    mbDraining = draining;
}

uint32_t SoundRing::GetQueued() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mQueued;
}

uint32_t SoundRing::GetUnderruns() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mUnderruns;
}

uint64_t SoundRing::GetDropped() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mDropped;
}

uint64_t SoundRing::GetLate() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLate;
}

namespace {

class RingDecoder : public SoundDecoder {
public:
    RingDecoder(std::shared_ptr<SoundRing> ring, int32_t rate) : mpRing(std::move(ring))
    {
        mFormat.type = SoundType::kRaw;
        mFormat.channels = mpRing->GetChannels();
        mFormat.rate = rate;
        mFormat.bits = 16;
        mFormat.lengthKnown = false;
    }

    int32_t Read(int16_t* out, int32_t frames) override
    {
        if (frames <= 0)
            return 0;
        return int32_t(mpRing->Read(out, uint32_t(frames)));
    }

    bool Seek(uint64_t) override { return true; }

private:
    std::shared_ptr<SoundRing> mpRing;
};

} // namespace

std::unique_ptr<SoundDecoder> MakeRingDecoder(std::shared_ptr<SoundRing> ring, int32_t rate)
{
    return std::make_unique<RingDecoder>(std::move(ring), rate);
}

} // namespace audio
