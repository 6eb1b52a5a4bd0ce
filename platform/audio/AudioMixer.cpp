#include "audio/AudioMixer.h"

#include "audio/ChannelGroup.h"
#include "audio/Sound.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace audio {

namespace {

constexpr uint64_t kOne = uint64_t(1) << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;
// Positions are 32.32 fixed point: no sound plays past this frame.
constexpr uint64_t kMaxFrames = uint64_t(1) << 31;

// Adds count frames read at pos, pos + step, ... (32.32, frame 0 at src) to the stereo mix, and
// their mono sum to the reverb send. The partner frame of each position must exist.
template <int Channels, bool Send>
void Resample(const int16_t* src, uint64_t pos, uint64_t step, int32_t count, float* mix, float* send, float gain,
              float sendGain)
{
    for (int32_t i = 0; i < count; ++i, pos += step) {
        const int16_t* a = src + (pos >> 32) * Channels;
        const float t = float(uint32_t(pos)) * kFraction;
        const float left = float(a[0]) + float(a[Channels] - a[0]) * t;
        const float right = Channels == 1 ? left : float(a[1]) + float(a[Channels + 1] - a[1]) * t;
        mix[2 * i] += left * gain;
        mix[2 * i + 1] += right * gain;
        if (Send)
            send[i] += (left + right) * (0.5f * sendGain);
    }
}

// The same at the sound's own rate from a whole frame: sample for sample.
template <int Channels, bool Send>
void Copy(const int16_t* src, int32_t count, float* mix, float* send, float gain, float sendGain)
{
    for (int32_t i = 0; i < count; ++i) {
        const float left = float(src[i * Channels]);
        const float right = float(src[i * Channels + Channels - 1]);
        mix[2 * i] += left * gain;
        mix[2 * i + 1] += right * gain;
        if (Send)
            send[i] += (left + right) * (0.5f * sendGain);
    }
}

template <int Channels>
void MixSpan(const int16_t* src, uint64_t pos, uint64_t step, int32_t count, float* mix, float* send, float gain,
             float sendGain)
{
    const bool copy = step == kOne && uint32_t(pos) == 0;
    if (sendGain > 0.0f) {
        if (copy)
            Copy<Channels, true>(src + (pos >> 32) * Channels, count, mix, send, gain, sendGain);
        else
            Resample<Channels, true>(src, pos, step, count, mix, send, gain, sendGain);
    } else {
        if (copy)
            Copy<Channels, false>(src + (pos >> 32) * Channels, count, mix, send, gain, 0.0f);
        else
            Resample<Channels, false>(src, pos, step, count, mix, send, gain, 0.0f);
    }
}

// Denormal numbers in the reverb's decaying feedback would slow the mix many times over.
class FlushDenormals {
public:
#if defined(__SSE2__)
    FlushDenormals() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(mSaved); }

private:
    unsigned mSaved;
#endif
};

} // namespace

const std::string& GroupNameOf(const ChannelSlot& slot)
{
    static const std::string master = "master";
    return slot.group ? slot.group->GetName() : master;
}

AudioMixer::AudioMixer(int32_t realChannels, int32_t totalChannels)
    : mSlots(size_t(std::clamp(totalChannels, 1, int32_t(1u << kIndexBits) - 1))),
      mRealChannels(std::clamp(realChannels, 0, int32_t(mSlots.size()))), mMix(2 * kMaxBlockFrames),
      mSend(kMaxBlockFrames), mReverb(kRate)
{
    mInUse.reserve(mSlots.size());
}

AudioMixer::~AudioMixer() = default;

ChannelSlot* AudioMixer::Find(uint32_t id)
{
    const uint32_t index = (id & ((1u << kIndexBits) - 1)) - 1;
    if (index >= mSlots.size() || !mSlots[index].inUse || IdOf(uint16_t(index)) != id)
        return nullptr;
    return &mSlots[index];
}

ChannelSlot* AudioMixer::Allocate(uint32_t* id)
{
    if (mInUse.size() == mSlots.size())
        return nullptr;
    uint16_t index = 0;
    while (mSlots[index].inUse)
        ++index;
    ChannelSlot& slot = mSlots[index];
    const uint32_t generation = slot.generation;
    slot = ChannelSlot();
    slot.generation = generation;
    slot.inUse = true;
    slot.isVirtual = mRealInUse >= mRealChannels;
    if (!slot.isVirtual)
        ++mRealInUse;
    mInUse.push_back(index);
    *id = IdOf(index);
    return &slot;
}

void AudioMixer::End(ChannelSlot& slot)
{
    if (slot.ended)
        return;
    slot.ended = true;
    if (!slot.isVirtual)
        --mRealInUse;
}

void AudioMixer::Free(ChannelSlot& slot)
{
    if (!slot.inUse)
        return;
    End(slot);
    const uint16_t index = uint16_t(&slot - mSlots.data());
    if (slot.sound && slot.sound->mStreamChannel == IdOf(index))
        slot.sound->mStreamChannel = 0;
    slot.inUse = false;
    slot.sound = nullptr;
    slot.group = nullptr;
    slot.generation = (slot.generation + 1) & ((1u << (32 - kIndexBits)) - 1);
    auto it = std::find(mInUse.begin(), mInUse.end(), index);
    if (it != mInUse.end()) {
        *it = mInUse.back();
        mInUse.pop_back();
    }
}

void AudioMixer::SetFrequency(ChannelSlot& slot, float frequency)
{
    if (!(frequency > 0.0f))
        frequency = 0.0f;
    frequency = std::min(frequency, float(kRate) * kMaxStep);
    slot.frequency = frequency;
    slot.step = uint64_t(double(frequency) / double(kRate) * double(kOne));
}

void AudioMixer::SetReverbSend(ChannelSlot& slot, const ChannelReverbProperties& properties)
{
    slot.reverb = properties;
    slot.sendGain = Reverb::GainOf(std::min(properties.room, 0));
}

void AudioMixer::Mix(int16_t* out, int32_t frames)
{
    FlushDenormals flush;
    while (frames > 0) {
        const int32_t block = std::min(frames, kMaxBlockFrames);
        MixBlock(out, block);
        out += 2 * block;
        frames -= block;
    }
}

void AudioMixer::MixBlock(int16_t* out, int32_t frames)
{
    std::lock_guard<std::mutex> lock(mLock);
    std::fill(mMix.begin(), mMix.begin() + 2 * frames, 0.0f);
    const bool reverb = mReverb.IsActive();
    if (reverb)
        std::fill(mSend.begin(), mSend.begin() + frames, 0.0f);

    for (uint16_t index : mInUse) {
        ChannelSlot& slot = mSlots[index];
        if (slot.isVirtual || slot.ended || slot.step == 0)
            continue;
        float gain = slot.volume;
        bool paused = slot.paused;
        for (const ChannelGroup* group = slot.group; group; group = group->mpParent) {
            gain *= group->mbMute ? 0.0f : group->mVolume;
            paused = paused || group->mbPaused;
        }
        if (!paused)
            MixChannel(slot, frames, gain, reverb ? gain * slot.sendGain : 0.0f);
    }

    mReverb.Process(mSend.data(), mMix.data(), frames);
    Limit(out, frames);
}

void AudioMixer::Limit(int16_t* out, int32_t frames)
{
    // Kept as the cut below unity, which a float holds finely near 0 (a gain near 1 would stall
    // short of it).
    float cut = mLimiterCut;
    for (int32_t i = 0; i < frames; ++i) {
        float left = mMix[2 * i];
        float right = mMix[2 * i + 1];
        cut *= kRelease;
        if (cut < 1e-6f)
            cut = 0.0f;
        float peak = std::max(std::fabs(left), std::fabs(right));
        // A sum that is no finite number (nothing this mixer makes gives one) is silence.
        if (!(peak <= 1e30f))
            peak = left = right = 0.0f;
        if (peak * (1.0f - cut) > kLimit)
            cut = 1.0f - kLimit / peak;
        if (cut > 0.0f) {
            left *= 1.0f - cut;
            right *= 1.0f - cut;
        }
        out[2 * i] = int16_t(std::lrint(std::clamp(left, -kLimit, kLimit)));
        out[2 * i + 1] = int16_t(std::lrint(std::clamp(right, -kLimit, kLimit)));
    }
    mLimiterCut = cut;
}

void AudioMixer::MixChannel(ChannelSlot& slot, int32_t frames, float gain, float send)
{
    Sound& sound = *slot.sound;
    const int32_t channels = sound.mFormat.channels;
    const bool heard = gain != 0.0f || send != 0.0f;
    int32_t done = 0;
    while (done < frames) {
        const uint64_t length = std::min(sound.mFrames, kMaxFrames);
        const uint64_t index = slot.position >> 32;
        if (index >= length) {
            if (slot.looping && slot.loopCount != 0 && length > 0 && sound.mFrames != Sound::kUnknownLength) {
                if (slot.loopCount > 0)
                    --slot.loopCount;
                slot.position -= length << 32;
                continue;
            }
            End(slot);
            return;
        }
        Sound::Window window;
        if (!sound.GetWindow(index, window)) {
            sound.mFrames = std::min(sound.mFrames, index);  // the data ends here, whatever it claimed
            continue;
        }
        const uint64_t windowEnd = window.first + window.count;
        const int16_t* src;
        uint64_t pos;
        uint64_t span;
        int16_t edge[4];
        if (index + 1 < windowEnd) {
            src = window.frames;
            pos = slot.position - (window.first << 32);
            span = (((windowEnd - 1) << 32) - slot.position + slot.step - 1) / slot.step;
        } else {
            // The sound's last frame has no partner: it holds (looping or not, sample or stream alike).
            const int16_t* last = window.frames + (index - window.first) * channels;
            for (int32_t c = 0; c < channels; ++c)
                edge[c] = edge[channels + c] = last[c];
            src = edge;
            pos = slot.position - (index << 32);
            span = (kOne - pos + slot.step - 1) / slot.step;
        }
        const int32_t count = int32_t(std::min<uint64_t>(span, uint64_t(frames - done)));
        if (heard) {
            float* mix = mMix.data() + 2 * done;
            float* sendTo = mSend.data() + done;
            if (channels == 1)
                MixSpan<1>(src, pos, slot.step, count, mix, sendTo, gain, send);
            else
                MixSpan<2>(src, pos, slot.step, count, mix, sendTo, gain, send);
        }
        slot.position += slot.step * uint64_t(count);
        done += count;
    }
    // A sound that ends with the block ends now, not with the next block.
    const bool repeats = slot.looping && slot.loopCount != 0;
    if (!repeats && (slot.position >> 32) >= std::min(sound.mFrames, kMaxFrames))
        End(slot);
}

} // namespace audio
