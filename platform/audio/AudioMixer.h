#pragma once
// Mixes the playing channels into 44.1 kHz 16-bit stereo: each channel resampled (linear) at its
// frequency, scaled by its volume and its groups' volumes, summed, with each channel's send into
// the global reverb, and through the limiter (Limiter.h), so no sample reaches full scale; below
// the limit a channel at volume 1 and its sound's own rate reaches the output sample for sample,
// Limiter::kLookAheadFrames late.
//
// Nothing the mixer does makes a step of its own: a change of a channel's gain (its volume, its
// groups' volumes and mutes, a pause) moves there over kRampFrames; a paused channel plays on
// while it fades, then holds its place; a stopped channel, and a sound that ends away from zero,
// fade out over the frames after; a channel moved while heard fades out there and in at its new
// place. A channel heard first from its sound's first frame plays at its gain from the start; one
// heard first from anywhere else fades in. A looping sound's last frame leads into its first.
//
// Channels live in a fixed table of slots made at start (no allocation while mixing), and so do
// the windows file streams decode into: one per real channel, lent to a stream's reader while its
// channel is heard and taken back when it goes virtual or ends, so sound memory goes to what is
// heard and an unheard stream keeps only its place. At most
// realChannels are mixed at once; past that, each block keeps the channels that matter most
// heard and makes the rest virtual: higher priority first, then the louder (a paused or muted
// channel counts as silent), then the one heard already, then the older. A virtual channel goes
// on in time without being mixed, so one that gets a channel again fades in where it would be.
// The output thread calls Mix; every other member is for callers that hold GetLock().
//
// The lock is held for mixing alone: the streams a block will play are decoded (their files read)
// before it, with the lock let go, so that a caller never waits for a decode or a read. A stream
// whose frames are not there when its block is mixed (moved meanwhile) is unheard for that block.

#include "audio/AudioTypes.h"
#include "audio/Limiter.h"
#include "audio/Reverb.h"
#include "audio/Sound.h"

#include <atomic>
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
    bool heardReported = true;  // made real again since it was virtual: the next update says so
    bool endReported = false;  // the update has logged the end: a stop from the end callback adds none
    bool startLogged = false;
    bool paused = false;
    Sound* sound = nullptr;
    uint32_t reader = 0;  // which of a stream's readers it plays from
    ChannelGroup* group = nullptr;
    uint64_t position = 0;  // in source frames, 32.32 fixed point
    uint64_t step = 0;      // source frames per output frame, 32.32 fixed point
    float frequency = 0;
    float volume = 1.0f;
    bool looping = false;
    int32_t loopCount = 0;  // repeats left in loop mode: -1 forever
    ChannelReverbProperties reverb;
    float sendGain = 1.0f;
    // The gains the mix applies (direct and reverb send), where they are heading and how far they
    // move a frame for rampLeft frames more. Set once the channel is first heard.
    bool started = false;
    int32_t rampLeft = 0;
    float gainNow = 0.0f, sendNow = 0.0f;
    float gainTarget = 0.0f, sendTarget = 0.0f;
    float gainStep = 0.0f, sendStep = 0.0f;
    // The last frame mixed, before gain: an end fades out from there.
    float lastLeft = 0.0f, lastRight = 0.0f;
    // Who keeps a real channel: higher priority, then higher rank, first (see the class comment).
    int32_t priority = 0;
    int32_t rank = 0;
    uint64_t order = 0;  // when it was made: the older keeps its channel on a tie
    uint16_t inUseAt = 0;  // its place in the list of slots in use
    void* userData = nullptr;
    ChannelCallback callbacks[2] = {};
    int32_t commands[2] = {};

    // The log's last line for a channel that goes now: "end" when it played to its end and no
    // update has said so yet, "stop" when it had not ended, none when its end was logged. Every
    // way a channel goes asks this, so a channel freed between its end and the next update
    // (a movie released as it ends) still ends in the log.
    const char* ClosingEvent() const
    {
        if (!ended)
            return "stop";
        return endReported ? nullptr : "end";
    }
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
    // Five milliseconds: how long a change of gain, and a fade at a stop or an end, lasts.
    static constexpr int32_t kRampFrames = 220;

    // The bytes of one stream window: the most frames a file stream decodes at once, in stereo.
    static constexpr uint32_t kWindowBytes = 8192 * 2 * sizeof(int16_t);

    AudioMixer(int32_t realChannels, int32_t totalChannels);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The next frames of the mix, interleaved left and right.
    void Mix(int16_t* out, int32_t frames);
    // Any thread: the next Mix starts from silence, dropping what the mix holds for frames to come
    // (fades, the limiter's look-ahead, the reverb's tail) and fading each heard channel in where it
    // stands. For an output that takes over from one lost: what was held for that one is stale.
    void DropHeldMix();

    std::mutex& GetLock() { return mLock; }

    // With the lock held:
    ChannelSlot* Find(uint32_t id);
    // A fresh slot, real while a real channel is free (the next block gives it one when it matters
    // more than one heard); null when every slot is in use.
    ChannelSlot* Allocate(uint32_t* id);
    // Allocate and Free belong to one thread, which may ask this without the lock.
    bool HasFreeSlot() const { return !mFree.empty(); }
    // Whether every window could be had from sound memory when the mixer was made.
    bool HasWindows() const { return mWindowsMade == size_t(mRealChannels); }
    // A window for a reader of a heard channel (kWindowBytes), or null when all are lent.
    int16_t* LendWindow();
    // Takes back what a stream's readers borrowed (the sound is going).
    void TakeBackWindows(Sound& sound);
    // Frees a slot; a channel still heard fades out (FadeOut).
    void Free(ChannelSlot& slot);
    // Marks a channel as over; it no longer counts against the real channels.
    void End(ChannelSlot& slot);
    // Before a channel that may be heard stops: what it would play next, fading to silence, goes
    // into the next frames of the mix, so the sound may go at once.
    void FadeOut(ChannelSlot& slot);
    // Moves a channel (position in 32.32 source frames). One that is heard fades out where it
    // was and in where it goes, so the move makes no step.
    void Seek(ChannelSlot& slot, uint64_t position);
    void SetFrequency(ChannelSlot& slot, float frequency);
    void SetReverbSend(ChannelSlot& slot, const ChannelReverbProperties& properties);
    Reverb& GetReverb() { return mReverb; }
    // Frames of the mix to come that hold what is already made (the fades of channels that
    // stopped), with the limiter's look-ahead that delays them.
    int32_t GetPendingFrames() const { return mExtent > 0 ? mExtent + Limiter::kLookAheadFrames : 0; }
    const std::vector<uint16_t>& GetSlotsInUse() const { return mInUse; }
    ChannelSlot& GetSlot(uint16_t index) { return mSlots[index]; }
    uint32_t IdOf(uint16_t index) const { return mSlots[index].generation << kIndexBits | (index + 1u); }

private:
    static constexpr uint32_t kIndexBits = 12;
    // Plans of decoding a block may take: each may find where a stream ends.
    static constexpr int kDecodeRounds = 3;

    // Decodes, outside the lock, what the channels heard in the next frames need that their
    // windows lack; the frames that block may have (less than asked where a window holds less, or
    // where a looping stream comes round).
    int32_t DecodeAhead(int32_t frames);
    // Under the lock: marks the readers to decode for a block of frames (mDecodes); the frames the
    // block may have.
    int32_t PlanDecodes(int32_t frames);
    void ForgetHeld();
    // Whether a stream channel's next frame is decoded (anything else has its frames).
    bool HasFramesAhead(const ChannelSlot& slot) const;
    void MixBlock(int16_t* out, int32_t frames);
    // The gain a channel is mixed at now (its volume through its groups), 0 when paused or muted.
    static float HeardGain(const ChannelSlot& slot);
    // Gives the real channels to the channels that matter most, when more want one than there are.
    void Rebalance();
    void MakeVirtual(ChannelSlot& slot);
    void MakeReal(ChannelSlot& slot);
    // A virtual channel's time passes as if it were heard: frames of the output.
    void AdvanceVirtual(ChannelSlot& slot, int32_t frames);
    // Points the channel's gains at new values, ramping there from where they are.
    static void Aim(ChannelSlot& slot, float gain, float send);
    // Adds the channel's next frames to the mix from its start; ends it at its sound's end.
    void MixChannel(ChannelSlot& slot, int32_t frames);
    // Ends the channel with its last frame fading out from the given frame of the mix on.
    void EndFading(ChannelSlot& slot, int32_t at);
    // The channel's last frame fades out from the given frame of the mix on, and the channel goes
    // on unheard for frames, fading in again when next mixed.
    void GoQuiet(ChannelSlot& slot, int32_t at, int32_t frames);
    void FadeLastFrame(ChannelSlot& slot, int32_t at);
    // The window the slot's reader borrowed comes back (a copy of a slot, which fades out a tail,
    // lends nothing back: the slot it copies still reads the window).
    void TakeBackWindow(ChannelSlot& slot);
    // A reader's window comes back, or, while a decode writes into it, once that ends.
    void TakeBackWindow(Sound::Reader& reader);

    std::mutex mLock;
    std::vector<ChannelSlot> mSlots;
    std::vector<uint16_t> mInUse;
    std::vector<uint16_t> mFree;  // free slots, the lowest index last
    struct Candidate {
        int32_t priority;
        int32_t rank;
        float gain;
        bool real;
        uint64_t order;
        uint16_t index;
    };
    std::vector<Candidate> mCandidates;  // Rebalance's room, made once
    struct Decoding {
        Sound* sound;
        Sound::Reader* reader;
        uint64_t first;
    };
    std::vector<Decoding> mDecodes;  // DecodeAhead's, made once
    std::atomic<bool> mbDropHeld{false};
    uint64_t mNextOrder = 1;
    int32_t mRealChannels;
    int32_t mRealInUse = 0;
    // Interleaved stereo and the mono send to the reverb, from the next frame out: a block, and
    // the fades that reach past it into the next.
    std::vector<float> mMix;
    std::vector<float> mSend;
    int32_t mExtent = 0;  // frames of them that hold anything
    std::vector<int16_t*> mFreeWindows;
    size_t mWindowsMade = 0;
    Reverb mReverb;
    Limiter mLimiter;
};

} // namespace audio
