#pragma once
// Mixes the playing channels into 44.1 kHz 16-bit stereo: each channel resampled (linear) at its
// frequency, scaled by its volume and its groups' volumes, summed, with each channel's send into
// the global reverb. A sum louder than the limit is turned down at once, both sides alike, and the
// level then comes back smoothly, so no sample reaches full scale; below the limit, and once the
// level is back, a channel at volume 1 and its sound's own rate reaches the output sample for
// sample.
//
// Channels live in a fixed table of slots made at start (no allocation while mixing). The first
// realChannels plays at once are mixed; later ones become virtual: kept, but not heard. The
// output thread calls Mix; every other member is for callers that hold GetLock().

#include "audio/AudioTypes.h"
#include "audio/Reverb.h"

#include <mutex>
#include <string>
#include <vector>

namespace audio {

class ChannelGroup;
class Sound;

struct ChannelSlot {
    uint32_t generation = 0;
    bool inUse = false;
    bool isVirtual = false;
    bool ended = false;  // played to its end (or was stopped); reported by the next update
    bool virtualReported = false;
    bool endReported = false;  // the update has logged the end: a stop from the end callback adds none
    bool startLogged = false;
    bool paused = false;
    Sound* sound = nullptr;
    ChannelGroup* group = nullptr;
    uint64_t position = 0;  // in source frames, 32.32 fixed point
    uint64_t step = 0;      // source frames per output frame, 32.32 fixed point
    float frequency = 0;
    float volume = 1.0f;
    bool looping = false;
    int32_t loopCount = 0;  // repeats left in loop mode: -1 forever
    ChannelReverbProperties reverb;
    float sendGain = 1.0f;
    void* userData = nullptr;
    // ZARN_NOT_A_SEAM(ChannelSlot, "a mixer channel's callbacks, given by whoever plays on it")
    ChannelCallback callbacks[2] = {};
    int32_t commands[2] = {};
};

// Whole milliseconds in frames at rate: a 32-bit division where it suffices (any place in the
// first minute and a half), as the per-frame position reads mostly are.
inline uint64_t MsOfFrames(uint64_t frames, int32_t rate)
{
    if (frames <= UINT32_MAX / 1000)
        return uint32_t(frames) * 1000u / uint32_t(rate);
    return frames * 1000 / uint64_t(rate);
}

// The name of the group a channel plays in, for the capture's log.
const std::string& GroupNameOf(const ChannelSlot& slot);

class AudioMixer {
public:
    static constexpr int32_t kRate = 44100;
    static constexpr int32_t kMaxBlockFrames = 1024;
    // Frequencies are held to this many times the output rate, so one block reads a bounded span.
    static constexpr float kMaxStep = 16.0f;
    // The loudest sample the limiter lets out, and how fast its level comes back: what is left of
    // its cut after a frame (it falls to 1/e in a tenth of a second).
    static constexpr float kLimit = 31000.0f;
    static constexpr float kRelease = 0.99977325f;

    AudioMixer(int32_t realChannels, int32_t totalChannels);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The next frames of the mix, interleaved left and right.
    void Mix(int16_t* out, int32_t frames);

    std::mutex& GetLock() { return mLock; }

    // With the lock held:
    ChannelSlot* Find(uint32_t id);
    // A fresh slot, real while a real channel is free; null when every slot is in use.
    ChannelSlot* Allocate(uint32_t* id);
    void Free(ChannelSlot& slot);
    // Marks a channel as over; it no longer counts against the real channels.
    void End(ChannelSlot& slot);
    void SetFrequency(ChannelSlot& slot, float frequency);
    void SetReverbSend(ChannelSlot& slot, const ChannelReverbProperties& properties);
    Reverb& GetReverb() { return mReverb; }
    int32_t GetRealChannelsInUse() const { return mRealInUse; }
    const std::vector<uint16_t>& GetSlotsInUse() const { return mInUse; }
    ChannelSlot& GetSlot(uint16_t index) { return mSlots[index]; }
    uint32_t IdOf(uint16_t index) const { return mSlots[index].generation << kIndexBits | (index + 1u); }

private:
    static constexpr uint32_t kIndexBits = 12;

    void MixBlock(int16_t* out, int32_t frames);
    // The block's sum into the output, turned down where it passes the limit.
    void Limit(int16_t* out, int32_t frames);
    void MixChannel(ChannelSlot& slot, int32_t frames, float gain, float send);

    std::mutex mLock;
    std::vector<ChannelSlot> mSlots;
    std::vector<uint16_t> mInUse;
    int32_t mRealChannels;
    int32_t mRealInUse = 0;
    std::vector<float> mMix;   // interleaved stereo, one block
    std::vector<float> mSend;  // mono send to the reverb, one block
    Reverb mReverb;
    float mLimiterCut = 0.0f;  // how far below unity the limiter holds the level
};

} // namespace audio
