#include "audio/AudioMixer.h"

#include "audio/AudioMemory.h"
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

// A channel's gains through a span: where they start, and how far they move each frame.
struct Gains {
    float gain;
    float gainStep;
    float send;
    float sendStep;
};

// Adds count frames to the stereo mix, and their mono sum to the reverb send: read at pos,
// pos + step, ... (32.32, frame 0 at src; the partner frame of each position must exist), or,
// Exact, whole frames from src on. Ramp moves the gains before each frame.
template <int Channels, bool Exact, bool Send, bool Ramp>
void Accumulate(const int16_t* src, uint64_t pos, uint64_t step, int32_t count, float* mix, float* send, Gains& g)
{
    float gain = g.gain;
    float sendGain = g.send;
    for (int32_t i = 0; i < count; ++i) {
        float left;
        float right;
        if (Exact) {
            left = float(src[i * Channels]);
            right = float(src[i * Channels + Channels - 1]);
        } else {
            const int16_t* a = src + (pos >> 32) * Channels;
            const float t = float(uint32_t(pos)) * kFraction;
            left = float(a[0]) + float(a[Channels] - a[0]) * t;
            right = Channels == 1 ? left : float(a[1]) + float(a[Channels + 1] - a[1]) * t;
            pos += step;
        }
        if (Ramp) {
            gain += g.gainStep;
            sendGain += g.sendStep;
        }
        mix[2 * i] += left * gain;
        mix[2 * i + 1] += right * gain;
        if (Send)
            send[i] += (left + right) * (0.5f * sendGain);
    }
    g.gain = gain;
    g.send = sendGain;
}

template <int Channels, bool Exact>
void MixSpanAs(const int16_t* src, uint64_t pos, uint64_t step, int32_t count, float* mix, float* send, Gains& g,
               bool sending, bool ramp)
{
    if (Exact)
        src += (pos >> 32) * Channels;
    if (ramp) {
        if (sending)
            Accumulate<Channels, Exact, true, true>(src, pos, step, count, mix, send, g);
        else
            Accumulate<Channels, Exact, false, true>(src, pos, step, count, mix, send, g);
    } else {
        if (sending)
            Accumulate<Channels, Exact, true, false>(src, pos, step, count, mix, send, g);
        else
            Accumulate<Channels, Exact, false, false>(src, pos, step, count, mix, send, g);
    }
}

template <int Channels>
void MixSpan(const int16_t* src, uint64_t pos, uint64_t step, int32_t count, float* mix, float* send, Gains& g,
             bool sending, bool ramp)
{
    // At the sound's own rate from a whole frame: sample for sample.
    if (step == kOne && uint32_t(pos) == 0)
        MixSpanAs<Channels, true>(src, pos, step, count, mix, send, g, sending, ramp);
    else
        MixSpanAs<Channels, false>(src, pos, step, count, mix, send, g, sending, ramp);
}

// The frame at pos (32.32, frame 0 at src; its partner must exist), as the mix reads it.
void FrameAt(const int16_t* src, int32_t channels, uint64_t pos, float& left, float& right)
{
    const int16_t* a = src + (pos >> 32) * uint64_t(channels);
    const float t = float(uint32_t(pos)) * kFraction;
    left = float(a[0]) + float(a[channels] - a[0]) * t;
    right = channels == 1 ? left : float(a[1]) + float(a[channels + 1] - a[1]) * t;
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
      mRealChannels(std::clamp(realChannels, 0, int32_t(mSlots.size()))),
      mMix(2 * size_t(kMaxBlockFrames + kRampFrames)), mSend(size_t(kMaxBlockFrames + kRampFrames)), mReverb(kRate)
{
    mInUse.reserve(mSlots.size());
    mCandidates.reserve(mSlots.size());
    mDecodes.reserve(mSlots.size());
    mFree.reserve(mSlots.size());
    for (size_t index = mSlots.size(); index-- > 0;)
        mFree.push_back(uint16_t(index));
    mFreeWindows.reserve(size_t(mRealChannels));
    for (int32_t i = 0; i < mRealChannels; ++i) {
        auto* window = static_cast<int16_t*>(MemoryAlloc(kWindowBytes));
        if (!window)
            break;
        mFreeWindows.push_back(window);
    }
    mWindowsMade = mFreeWindows.size();
}

AudioMixer::~AudioMixer()
{
    for (int16_t* window : mFreeWindows)
        MemoryFree(window);
}

int16_t* AudioMixer::LendWindow()
{
    static_assert(kWindowBytes >= Sound::kStreamWindowFrames * 2 * sizeof(int16_t), "a window holds a stereo stream's");
    if (mFreeWindows.empty())
        return nullptr;
    int16_t* window = mFreeWindows.back();
    mFreeWindows.pop_back();
    return window;
}

void AudioMixer::TakeBackWindow(ChannelSlot& slot)
{
    if (&slot < mSlots.data() || &slot >= mSlots.data() + mSlots.size() || !slot.sound)
        return;
    Sound& sound = *slot.sound;
    if (!sound.mbStream || sound.mbOwnWindows || slot.reader >= sound.mReaders.size())
        return;
    Sound::Reader& reader = *sound.mReaders[slot.reader];
    if (reader.channel != IdOf(uint16_t(&slot - mSlots.data())) || !reader.pcm)
        return;
    TakeBackWindow(reader);
}

void AudioMixer::TakeBackWindow(Sound::Reader& reader)
{
    if (reader.decoding) {
        reader.giveBack = true;  // written into now: it comes back when the decode ends
        return;
    }
    mFreeWindows.push_back(reader.pcm);
    reader.pcm = nullptr;
    reader.windowCount = 0;
}

void AudioMixer::TakeBackWindows(Sound& sound)
{
    if (sound.mbOwnWindows)
        return;
    for (auto& reader : sound.mReaders) {
        if (reader->pcm)
            TakeBackWindow(*reader);
    }
}

ChannelSlot* AudioMixer::Find(uint32_t id)
{
    const uint32_t index = (id & ((1u << kIndexBits) - 1)) - 1;
    if (index >= mSlots.size() || !mSlots[index].inUse || IdOf(uint16_t(index)) != id)
        return nullptr;
    return &mSlots[index];
}

ChannelSlot* AudioMixer::Allocate(uint32_t* id)
{
    if (mFree.empty())
        return nullptr;
    const uint16_t index = mFree.back();
    mFree.pop_back();
    ChannelSlot& slot = mSlots[index];
    const uint32_t generation = slot.generation;
    slot = ChannelSlot();
    slot.generation = generation;
    slot.inUse = true;
    slot.order = mNextOrder++;
    slot.isVirtual = mRealInUse >= mRealChannels;
    if (!slot.isVirtual)
        ++mRealInUse;
    slot.inUseAt = uint16_t(mInUse.size());
    mInUse.push_back(index);
    *id = IdOf(index);
    return &slot;
}

void AudioMixer::End(ChannelSlot& slot)
{
    if (slot.ended)
        return;
    TakeBackWindow(slot);
    slot.ended = true;
    if (!slot.isVirtual)
        --mRealInUse;
}

void AudioMixer::Free(ChannelSlot& slot)
{
    if (!slot.inUse)
        return;
    FadeOut(slot);
    End(slot);
    TakeBackWindow(slot);
    const uint16_t index = uint16_t(&slot - mSlots.data());
    if (slot.sound && slot.sound->mbStream && slot.reader < slot.sound->mReaders.size() &&
        slot.sound->mReaders[slot.reader]->channel == IdOf(index))
        slot.sound->mReaders[slot.reader]->channel = 0;
    slot.inUse = false;
    slot.sound = nullptr;
    slot.group = nullptr;
    slot.generation = (slot.generation + 1) & ((1u << (32 - kIndexBits)) - 1);
    const uint16_t at = slot.inUseAt;
    if (at < mInUse.size() && mInUse[at] == index) {
        mInUse[at] = mInUse.back();
        mSlots[mInUse[at]].inUseAt = at;
        mInUse.pop_back();
    }
    mFree.push_back(index);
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
    if (mbDropHeld.exchange(false)) {
        std::lock_guard<std::mutex> lock(mLock);
        ForgetHeld();
    }
    while (frames > 0) {
        const int32_t block = DecodeAhead(std::min(frames, kMaxBlockFrames));
        MixBlock(out, block);
        out += 2 * block;
        frames -= block;
    }
}

void AudioMixer::DropHeldMix() { mbDropHeld = true; }

void AudioMixer::ForgetHeld()
{
    std::fill(mMix.begin(), mMix.end(), 0.0f);
    std::fill(mSend.begin(), mSend.end(), 0.0f);
    mExtent = 0;
    mLimiter.Reset();
    mReverb.Reset();
    // Each channel heard comes in again from silence where it stands now.
    for (uint16_t index : mInUse) {
        ChannelSlot& slot = mSlots[index];
        if (slot.isVirtual || !slot.started)
            continue;
        slot.gainNow = slot.gainTarget = slot.sendNow = slot.sendTarget = 0.0f;
        slot.rampLeft = 0;
        slot.lastLeft = slot.lastRight = 0.0f;
    }
}

int32_t AudioMixer::PlanDecodes(int32_t frames)
{
    mDecodes.clear();
    if (mInUse.size() > size_t(mRealChannels) || mRealInUse < mRealChannels)
        Rebalance();
    for (uint16_t index : mInUse) {
        ChannelSlot& slot = mSlots[index];
        if (slot.isVirtual || slot.ended || slot.step == 0 || !slot.sound || !slot.sound->mbStream)
            continue;
        Sound& sound = *slot.sound;
        if (slot.reader >= sound.mReaders.size())
            continue;
        bool paused = slot.paused;
        for (const ChannelGroup* group = slot.group; group; group = group->mpParent)
            paused = paused || group->mbPaused;
        // A paused channel plays only the rest of its fade.
        const int32_t plays = !paused ? frames : slot.started ? std::min(frames, slot.rampLeft) : 0;
        if (plays <= 0 || !sound.HasWindow(slot.reader, *this))
            continue;
        Sound::Reader& reader = *sound.mReaders[slot.reader];
        const uint64_t length = std::min(sound.mFrames, kMaxFrames);
        const bool loops = slot.looping && slot.loopCount != 0 && sound.mFrames != Sound::kUnknownLength && length > 0;
        uint64_t position = slot.position;
        if ((position >> 32) >= length) {
            if (!loops)
                continue;  // it ends
            position %= length << 32;
        }
        const uint64_t fraction = position & (kOne - 1);
        // The frames the block reads: each place and the frame after it.
        const auto need = [&](int32_t count) { return ((fraction + slot.step * uint64_t(count - 1)) >> 32) + 2; };
        if (need(plays) > reader.pcmFrames) {
            // More than a window holds (a high frequency, or a live stream's small window): the
            // block ends where the window would.
            const uint64_t reach = ((uint64_t(reader.pcmFrames) - 1) << 32) - 1 - fraction;
            frames = std::min(frames, int32_t(std::max<uint64_t>(1, reach / slot.step + 1)));
        }
        const uint64_t first = position >> 32;
        const bool whole = reader.pcm && !reader.decoding && reader.windowFirst == 0 && reader.windowCount >= length;
        if (loops && !whole && first + need(frames) > length) {
            // A loop's end and its start are two reads (unless the window holds it all): the
            // block ends where it comes round.
            const uint64_t toEnd = ((length << 32) - position + slot.step - 1) / slot.step;
            frames = std::min(frames, int32_t(std::max<uint64_t>(1, std::min<uint64_t>(toEnd, uint64_t(frames)))));
        }
        const int32_t count = !paused ? frames : std::min(frames, slot.rampLeft);
        // And a stop's fade after the block, where the window has room for it: a stop finds the
        // frames it fades out over (one that does not fades out from the last frame heard).
        uint64_t wanted = need(count);
        if (const uint64_t faded = need(count + kRampFrames); faded <= reader.pcmFrames)
            wanted = faded;
        if (reader.decoding || !sound.NeedsDecode(slot.reader, first, wanted))
            continue;
        reader.decoding = true;
        mDecodes.push_back({&sound, &reader, first});
    }
    return frames;
}

int32_t AudioMixer::DecodeAhead(int32_t frames)
{
    std::unique_lock<std::mutex> lock(mLock);
    // A decode may find where a stream ends, which a looping channel's block must end at: each
    // round plans with what the last found, and the block mixed is the last round's.
    for (int round = 0; round < kDecodeRounds; ++round) {
        frames = PlanDecodes(frames);
        if (mDecodes.empty())
            break;
        // Streams are decoded, and their files read, without the lock: the game thread's calls
        // never wait for them. The readers marked decoding, their windows and their sounds stay
        // (a release, a stop or a loss of heard status only marks them) until taken back below.
        lock.unlock();
        for (const Decoding& decoding : mDecodes)
            decoding.sound->Decode(*decoding.reader, decoding.first);
        lock.lock();
        for (const Decoding& decoding : mDecodes) {
            decoding.sound->TakeDecoded(*decoding.reader);
            if (decoding.reader->giveBack) {
                decoding.reader->giveBack = false;
                TakeBackWindow(*decoding.reader);
            }
        }
        mDecodes.clear();
    }
    return frames;
}

void AudioMixer::Aim(ChannelSlot& slot, float gain, float send)
{
    if (gain == slot.gainTarget && send == slot.sendTarget)
        return;
    slot.gainTarget = gain;
    slot.sendTarget = send;
    if (gain == slot.gainNow && send == slot.sendNow) {
        slot.rampLeft = 0;
        return;
    }
    slot.rampLeft = kRampFrames;
    slot.gainStep = (gain - slot.gainNow) / float(kRampFrames);
    slot.sendStep = (send - slot.sendNow) / float(kRampFrames);
}

float AudioMixer::HeardGain(const ChannelSlot& slot)
{
    if (slot.paused)
        return 0.0f;
    float gain = slot.volume;
    for (const ChannelGroup* group = slot.group; group; group = group->mpParent) {
        if (group->mbPaused || group->mbMute)
            return 0.0f;
        gain *= group->mVolume;
    }
    return gain;
}

void AudioMixer::MakeVirtual(ChannelSlot& slot)
{
    if (slot.isVirtual)
        return;
    // What it would have played next fades out, as at a stop; it keeps its place in time, and
    // lends its window to a channel that is heard.
    Seek(slot, slot.position);
    TakeBackWindow(slot);
    slot.isVirtual = true;
    slot.started = false;
    slot.virtualReported = false;
    slot.heardReported = true;
    if (!slot.ended)
        --mRealInUse;
}

void AudioMixer::MakeReal(ChannelSlot& slot)
{
    if (!slot.isVirtual)
        return;
    // Not started: from its first frame it plays at its gain, from anywhere else it fades in.
    slot.isVirtual = false;
    slot.started = false;
    slot.gainNow = slot.gainTarget = slot.sendNow = slot.sendTarget = 0.0f;
    slot.rampLeft = 0;
    slot.heardReported = false;
    if (!slot.ended)
        ++mRealInUse;
}

void AudioMixer::Rebalance()
{
    mCandidates.clear();
    bool anyVirtual = false;
    for (uint16_t index : mInUse) {
        const ChannelSlot& slot = mSlots[index];
        if (slot.ended)
            continue;
        anyVirtual = anyVirtual || slot.isVirtual;
        mCandidates.push_back({slot.priority, slot.rank, HeardGain(slot), !slot.isVirtual, slot.order, index});
    }
    if (!anyVirtual)
        return;  // every channel that plays is heard
    const auto first = [](const Candidate& a, const Candidate& b) {
        if (a.priority != b.priority)
            return a.priority > b.priority;
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.gain != b.gain)
            return a.gain > b.gain;
        if (a.real != b.real)
            return a.real;
        return a.order < b.order;
    };
    const size_t keep = std::min(mCandidates.size(), size_t(mRealChannels));
    if (keep < mCandidates.size())
        std::nth_element(mCandidates.begin(), mCandidates.begin() + ptrdiff_t(keep), mCandidates.end(), first);
    // Those that give way first, so the real count never passes the limit.
    for (size_t i = keep; i < mCandidates.size(); ++i)
        MakeVirtual(mSlots[mCandidates[i].index]);
    for (size_t i = 0; i < keep; ++i)
        MakeReal(mSlots[mCandidates[i].index]);
}

void AudioMixer::AdvanceVirtual(ChannelSlot& slot, int32_t frames)
{
    if (slot.ended || slot.step == 0 || slot.paused)
        return;
    for (const ChannelGroup* group = slot.group; group; group = group->mpParent) {
        if (group->mbPaused)
            return;  // held where it is, as a heard one would be (a muted one goes on in time)
    }
    slot.position += slot.step * uint64_t(frames);
    const Sound& sound = *slot.sound;
    if (sound.mFrames == Sound::kUnknownLength)
        return;  // a stream finds its end when it is read again
    const uint64_t length = std::min(sound.mFrames, kMaxFrames);
    if ((slot.position >> 32) < length)
        return;
    if (slot.looping && slot.loopCount != 0 && length > 0) {
        const uint64_t turns = (slot.position >> 32) / length;
        if (slot.loopCount > 0)
            slot.loopCount = int32_t(std::max<uint64_t>(uint64_t(slot.loopCount), turns) - turns);
        slot.position -= (turns * length) << 32;
        return;
    }
    End(slot);
}

void AudioMixer::MixBlock(int16_t* out, int32_t frames)
{
    std::lock_guard<std::mutex> lock(mLock);
    const bool reverb = mReverb.IsActive();
    if (mInUse.size() > size_t(mRealChannels) || mRealInUse < mRealChannels)
        Rebalance();

    for (uint16_t index : mInUse) {
        ChannelSlot& slot = mSlots[index];
        if (slot.isVirtual) {
            AdvanceVirtual(slot, frames);
            continue;
        }
        if (slot.ended || slot.step == 0)
            continue;
        float gain = slot.volume;
        bool paused = slot.paused;
        for (const ChannelGroup* group = slot.group; group; group = group->mpParent) {
            gain *= group->mbMute ? 0.0f : group->mVolume;
            paused = paused || group->mbPaused;
        }
        const float send = reverb ? gain * slot.sendGain : 0.0f;
        if (!slot.started) {
            if (paused || !HasFramesAhead(slot))
                continue;  // never heard yet: it starts where it is (once its first frames are decoded)
            // From its beginning at its gain; from anywhere else (a channel started again, or
            // moved before it was heard) it comes in over a ramp, as it would be mid-waveform.
            slot.started = true;
            const bool fromStart = slot.position == 0;
            slot.gainNow = slot.gainTarget = fromStart ? gain : 0.0f;
            slot.sendNow = slot.sendTarget = fromStart ? send : 0.0f;
            slot.rampLeft = 0;
        }
        if (paused) {
            // It plays on while it fades, and holds its place once silent.
            Aim(slot, 0.0f, 0.0f);
            if (slot.rampLeft > 0)
                MixChannel(slot, std::min(frames, slot.rampLeft));
            continue;
        }
        Aim(slot, gain, send);
        MixChannel(slot, frames);
    }

    mReverb.Process(mSend.data(), mMix.data(), frames);
    mLimiter.Process(mMix.data(), out, frames);
    // The fades that reach past this block begin the next one.
    const int32_t extent = std::max(mExtent, frames);
    const int32_t carried = extent - frames;
    std::copy(mMix.begin() + 2 * frames, mMix.begin() + 2 * extent, mMix.begin());
    std::fill(mMix.begin() + 2 * carried, mMix.begin() + 2 * extent, 0.0f);
    std::copy(mSend.begin() + frames, mSend.begin() + extent, mSend.begin());
    std::fill(mSend.begin() + carried, mSend.begin() + extent, 0.0f);
    mExtent = carried;
}

void AudioMixer::FadeOut(ChannelSlot& slot)
{
    if (!slot.inUse || slot.isVirtual || slot.ended || !slot.started || slot.step == 0 || !slot.sound)
        return;
    if (slot.gainNow == 0.0f && slot.sendNow == 0.0f)
        return;  // silent already (paused and faded, or at volume 0)
    // A fade already on its way to silence (a pause) goes on; any other starts now.
    Aim(slot, 0.0f, 0.0f);
    const int32_t frames = slot.rampLeft;
    mExtent = std::max(mExtent, frames);
    MixChannel(slot, frames);
}

void AudioMixer::Seek(ChannelSlot& slot, uint64_t position)
{
    if (slot.started && !slot.isVirtual && !slot.ended && slot.step != 0 && slot.sound &&
        (slot.gainNow != 0.0f || slot.sendNow != 0.0f || slot.rampLeft > 0)) {
        // What the channel would have played next fades out over the next frames, as at a stop,
        // from a copy that counts against no real channel; the channel fades in from its new place.
        ChannelSlot tail = slot;
        tail.isVirtual = true;
        Aim(tail, 0.0f, 0.0f);
        mExtent = std::max(mExtent, tail.rampLeft);
        MixChannel(tail, tail.rampLeft);
        slot.gainNow = slot.gainTarget = 0.0f;
        slot.sendNow = slot.sendTarget = 0.0f;
        slot.rampLeft = 0;
    }
    slot.position = position;
}

bool AudioMixer::HasFramesAhead(const ChannelSlot& slot) const
{
    if (!slot.sound || !slot.sound->mbStream || (slot.position >> 32) >= slot.sound->mFrames)
        return true;
    Sound::Window window;
    return slot.sound->PeekWindow(slot.reader, slot.position >> 32, window) != Sound::Held::kMissing;
}

void AudioMixer::GoQuiet(ChannelSlot& slot, int32_t at, int32_t frames)
{
    FadeLastFrame(slot, at);
    slot.gainNow = slot.gainTarget = slot.sendNow = slot.sendTarget = 0.0f;
    slot.rampLeft = 0;
    slot.position += slot.step * uint64_t(frames);
}

void AudioMixer::EndFading(ChannelSlot& slot, int32_t at)
{
    FadeLastFrame(slot, at);
    End(slot);
}

void AudioMixer::FadeLastFrame(ChannelSlot& slot, int32_t at)
{
    const float left = slot.lastLeft * slot.gainNow;
    const float right = slot.lastRight * slot.gainNow;
    const float send = (slot.lastLeft + slot.lastRight) * (0.5f * slot.sendNow);
    if (left != 0.0f || right != 0.0f || send != 0.0f) {
        mExtent = std::max(mExtent, at + kRampFrames);
        float* mix = mMix.data() + 2 * size_t(at);
        float* sendTo = mSend.data() + at;
        for (int32_t i = 0; i < kRampFrames; ++i) {
            const float w = float(kRampFrames - 1 - i) * (1.0f / float(kRampFrames));
            mix[2 * i] += left * w;
            mix[2 * i + 1] += right * w;
            sendTo[i] += send * w;
        }
    }
}

void AudioMixer::MixChannel(ChannelSlot& slot, int32_t frames)
{
    Sound& sound = *slot.sound;
    if (!sound.HasWindow(slot.reader, *this)) {
        // No window to decode into (never so while no more channels are heard than there are
        // windows): the channel goes on in time unheard, as a virtual one would.
        slot.position += slot.step * uint64_t(frames);
        return;
    }
    const int32_t channels = sound.mFormat.channels;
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
            EndFading(slot, done);
            return;
        }
        Sound::Window window;
        const Sound::Held held = sound.PeekWindow(slot.reader, index, window);
        if (held == Sound::Held::kEnd) {
            sound.mFrames = std::min(sound.mFrames, index);  // the data ends here, whatever it claimed
            continue;
        }
        if (held == Sound::Held::kMissing) {
            // Not decoded yet (it moved since the block was planned): unheard for the rest of the
            // block, in time, faded from its last frame; it fades in again in a later block.
            GoQuiet(slot, done, frames - done);
            return;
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
            // The sound's last frame leads to its first when the channel comes round again, and
            // holds where it ends (or where a stream's first frame is not known).
            const int16_t* last = window.frames + (index - window.first) * channels;
            const bool repeats = slot.looping && slot.loopCount != 0 && index + 1 == sound.mFrames &&
                                 sound.mFrames != Sound::kUnknownLength && sound.mbFirstFrameKnown;
            for (int32_t c = 0; c < channels; ++c) {
                edge[c] = last[c];
                edge[channels + c] = repeats ? sound.mFirstFrame[c] : last[c];
            }
            src = edge;
            pos = slot.position - (index << 32);
            span = (kOne - pos + slot.step - 1) / slot.step;
        }
        int32_t count = int32_t(std::min<uint64_t>(span, uint64_t(frames - done)));
        const bool ramp = slot.rampLeft > 0;
        if (ramp)
            count = std::min(count, slot.rampLeft);  // the rest of the span at the gains reached
        if (ramp || slot.gainNow != 0.0f || slot.sendNow != 0.0f) {
            Gains g{slot.gainNow, slot.gainStep, slot.sendNow, slot.sendStep};
            const bool sending = slot.sendNow != 0.0f || (ramp && slot.sendStep != 0.0f);
            float* mix = mMix.data() + 2 * size_t(done);
            float* sendTo = mSend.data() + done;
            if (channels == 1)
                MixSpan<1>(src, pos, slot.step, count, mix, sendTo, g, sending, ramp);
            else
                MixSpan<2>(src, pos, slot.step, count, mix, sendTo, g, sending, ramp);
            if (ramp && (slot.rampLeft -= count) == 0) {
                slot.gainNow = slot.gainTarget;
                slot.sendNow = slot.sendTarget;
            } else {
                slot.gainNow = g.gain;
                slot.sendNow = g.send;
            }
            FrameAt(src, channels, pos + slot.step * uint64_t(count - 1), slot.lastLeft, slot.lastRight);
        }
        slot.position += slot.step * uint64_t(count);
        done += count;
    }
    // A sound that ends with the block ends now, not with the next block.
    const bool repeats = slot.looping && slot.loopCount != 0;
    if (!repeats && (slot.position >> 32) >= std::min(sound.mFrames, kMaxFrames))
        EndFading(slot, done);
}

} // namespace audio
