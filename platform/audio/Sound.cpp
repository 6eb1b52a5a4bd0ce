/*
 * Holds a sound's PCM for the mixer in one of two shapes. Load decodes a sample whole into mpPcm,
 * or sets up a stream whose first reader takes over the decoder. For a stream the mixer goes round
 * the reader methods: NeedsDecode and HasWindow under its lock, Decode outside it while the reader
 * is marked decoding, TakeDecoded under the lock again, and PeekWindow to get at the frames. The
 * readers share mFrames, so an end that one of them finds shortens the sound for the others too.
 */
#include "audio/Sound.h"

#include "audio/AudioMemory.h"
#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/ChannelBatch.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace audio {

namespace {

// Sound memory is counted in 32-bit sizes.
constexpr uint64_t kMaxPcmBytes = 0x7FFFFFF0;
constexpr uint32_t kGrowFrames = 65536;

} // namespace

Sound::Sound(AudioSystem& system, const char* name) : mSystem(system), mName(name ? name : "") {}

Sound::~Sound() { MemoryFree(mpPcm); }

Sound::Reader::~Reader()
{
    if (ownsPcm)
        MemoryFree(pcm);
}

// mPcmFrames and mbOwnWindows have to be set before this runs, as they decide the block's size and
// its owner. A window of 256 stereo frames takes 256 * 2 * 2 = 1024 bytes; a file stream's reader
// starts without a block.
bool Sound::AddReader(std::unique_ptr<SoundDecoder> decoder)
{
    if (!decoder || mReaders.size() >= kMaxReaders)
        return false;
    auto reader = std::make_unique<Reader>();
    if (mbOwnWindows) {
        reader->pcm = static_cast<int16_t*>(MemoryAlloc(mPcmFrames * 2u * uint32_t(mFormat.channels)));
        if (!reader->pcm)
            return false;
        reader->ownsPcm = true;
    }
    reader->pcmFrames = mPcmFrames;
    reader->decoder = std::move(decoder);
    mReaders.push_back(std::move(reader));
    return true;
}

bool Sound::HasWindow(uint32_t which, AudioMixer& mixer)
{
    if (!mbStream || which >= mReaders.size())
        return true;  // a sample reads its own block; a reader that is not there ends the sound
    Reader& reader = *mReaders[which];
    if (reader.pcm)
        return true;
    reader.pcm = mixer.LendWindow();
    // A lent block holds nothing of this reader's yet; with an old count left, PeekWindow would
    // hand out whatever is in it.
    reader.windowCount = 0;
    return reader.pcm != nullptr;
}

// A reader need not be cleared when its channel stops: one whose channel the mixer no longer
// finds, or finds ended, counts as free just as id 0 does.
int32_t Sound::FindFreeReader(AudioMixer& mixer) const
{
    for (size_t i = 0; i < mReaders.size(); ++i) {
        const uint32_t channel = mReaders[i]->channel;
        const ChannelSlot* slot = channel != 0 ? mixer.Find(channel) : nullptr;
        if (slot == nullptr || slot->ended)
            return int32_t(i);
    }
    return -1;
}

Result Sound::Release() { return mSystem.ReleaseSound(this); }

Result Sound::Load(std::unique_ptr<SoundDecoder> decoder, Mode mode, bool stream, uint32_t windowFrames)
{
    mFormat = decoder->GetFormat();
    mMode = (mode & kModeLoopNormal) ? kModeLoopNormal : kModeLoopOff;
    mbStream = stream;
    const uint32_t frameBytes = 2u * uint32_t(mFormat.channels);
    if (stream) {
        mFrames = mFormat.lengthKnown ? mFormat.frames : kUnknownLength;
        mPcmFrames = std::clamp<uint32_t>(windowFrames, 2, kStreamWindowFrames);
        return AddReader(std::move(decoder)) ? Result::kOk : Result::kErrMemory;
    }

    // A sample: all of it now, into one block (grown when the length is not known ahead).
    uint64_t capacity = mFormat.lengthKnown ? mFormat.frames : kGrowFrames;
    if (capacity * frameBytes > kMaxPcmBytes)
        return Result::kErrMemory;
    mpPcm = static_cast<int16_t*>(MemoryAlloc(uint32_t(capacity * frameBytes)));
    if (!mpPcm)
        return Result::kErrMemory;
    uint64_t frames = 0;
    for (;;) {
        // A full block ends a sample of known length, even if the decoder has more. With an
        // unknown length the block doubles, from 65536 frames to 131072 and on, until a read gives
        // nothing.
        if (frames == capacity) {
            if (mFormat.lengthKnown)
                break;
            const uint64_t grown = capacity * 2;
            if (grown * frameBytes > kMaxPcmBytes)
                return Result::kErrMemory;
            void* block = MemoryRealloc(mpPcm, uint32_t(grown * frameBytes));
            if (!block)
                return Result::kErrMemory;
            mpPcm = static_cast<int16_t*>(block);
            capacity = grown;
        }
        const uint64_t want = capacity - frames < kGrowFrames ? capacity - frames : kGrowFrames;
        const int32_t got = decoder->Read(mpPcm + frames * mFormat.channels, int32_t(want));
        if (got <= 0)
            break;
        frames += uint64_t(got);
    }
    // The decoded count, not the header's, becomes the length: a header of 100000 frames whose
    // data gives 90000 makes a sound of 90000 in a block of 100000.
    mFrames = frames;
    mPcmFrames = uint32_t(capacity);
    KeepFirstFrame(mpPcm, frames);
    mbSampleDamaged = decoder->LeftOutDamage();
    return Result::kOk;
}

void Sound::KeepFirstFrame(const int16_t* frames, uint64_t count)
{
    if (mbFirstFrameKnown || count == 0)
        return;
    for (int32_t c = 0; c < mFormat.channels && c < 2; ++c)
        mFirstFrame[c] = frames[c];
    mbFirstFrameKnown = true;
}

bool Sound::TakeDamage()
{
    bool damaged = mbSampleDamaged;
    for (const auto& reader : mReaders)
        damaged = damaged || reader->decoder->LeftOutDamage();
    if (mbDamageTaken || !damaged)
        return false;
    mbDamageTaken = true;
    return true;
}

Sound::Held Sound::PeekWindow(uint32_t which, uint64_t first, Window& window) const
{
    // An unknown length is the largest 64-bit value, so this test lets a stream through until its
    // end is found.
    if (first >= mFrames)
        return Held::kEnd;
    if (!mbStream) {
        window = {mpPcm, 0, mFrames};
        return Held::kFrames;
    }
    if (which >= mReaders.size())
        return Held::kEnd;
    const Reader& r = *mReaders[which];
    // A reader being decoded counts as missing even if it held the frame, since Decode moves and
    // overwrites the block without the lock.
    if (r.decoding || !r.pcm || first < r.windowFirst || first >= r.windowFirst + r.windowCount)
        return Held::kMissing;
    window = {r.pcm, r.windowFirst, r.windowCount};
    return Held::kFrames;
}

bool Sound::NeedsDecode(uint32_t which, uint64_t first, uint64_t count) const
{
    if (!mbStream || which >= mReaders.size())
        return false;
    const Reader& r = *mReaders[which];
    // Cut at the known end, or a stream close to it would ask for a decode again and again: of
    // 1000 frames, 200 from 900 on need just 900 to 999.
    const uint64_t last = std::min(first + count, mFrames);
    if (first >= last)
        return false;  // at or past the end: nothing more to read
    return !r.pcm || first < r.windowFirst || last > r.windowFirst + r.windowCount;
}

// Gets to first in one of three ways: keeping the window's tail, reading past a short gap, or
// seeking. When the decoder already stands at first, none is needed. What follows fills the rest
// of the block and sets the window anew.
void Sound::Decode(Reader& r, uint64_t first)
{
    r.foundEnd = kUnknownLength;
    const uint64_t end = r.windowFirst + r.windowCount;
    const bool inside = r.windowCount > 0 && first >= r.windowFirst && first < end;
    // What is left of the window from first on moves to its front; the rest is decoded after it.
    uint64_t keep = 0;
    // With a window of frames 0 to 8191 and first at 6000, 2192 frames move to the front and up to
    // 6000 are decoded behind them. The two ranges may overlap, hence memmove.
    if (inside) {
        keep = end - first;
        std::memmove(r.pcm, r.pcm + (first - r.windowFirst) * mFormat.channels,
                     size_t(keep) * 2 * size_t(mFormat.channels));
    } else if (first > r.decoderPosition && first - r.decoderPosition <= r.pcmFrames) {
        // A channel stepping more than a frame at a time (a sound of a higher rate than the
        // mixer's) may pass the window's end: what lies between is read past, as a seek would,
        // and a live stream's decoder, which cannot seek, stays in step.
        uint64_t gap = first - r.decoderPosition;
        while (gap > 0) {
            const int32_t got = r.decoder->Read(r.pcm, int32_t(std::min<uint64_t>(gap, r.pcmFrames)));
            if (got <= 0)
                break;
            r.decoderPosition += uint64_t(got);
            gap -= uint64_t(got);
        }
        if (gap > 0) {
            r.windowCount = 0;
            r.foundEnd = r.decoderPosition;  // the data ends before the place asked for
            return;
        }
    } else if (r.decoderPosition != first) {
        if (first >= mFrames || !r.decoder->Seek(first)) {
            r.windowCount = 0;
            if (first < mFrames)
                r.foundEnd = first;  // data that cannot be reached ends the sound
            return;
        }
        r.decoderPosition = first;
    }
    const int32_t room = int32_t(r.pcmFrames - keep);
    const int32_t got = room > 0 ? r.decoder->Read(r.pcm + keep * mFormat.channels, room) : 0;
    r.decoderPosition += uint64_t(got > 0 ? got : 0);
    r.windowFirst = first;
    r.windowCount = keep + uint64_t(got > 0 ? got : 0);
    // A short read before the known end means the data stops here. That goes to foundEnd, not
    // mFrames, because this runs outside the lock that guards mFrames.
    if (got < room && r.decoderPosition < mFrames)
        r.foundEnd = r.decoderPosition;
    if (first == 0)
        KeepFirstFrame(r.pcm, r.windowCount);
}

void Sound::TakeDecoded(Reader& r)
{
    // The length can only shrink: a stream announced as 50000 frames that gave out at 48000
    // becomes 48000, while foundEnd's unknown value, the largest there is, changes nothing.
    if (r.foundEnd < mFrames)
        mFrames = r.foundEnd;
    r.foundEnd = kUnknownLength;
    r.decoding = false;
}

bool Sound::IsDecoding() const
{
    for (const auto& reader : mReaders) {
        if (reader->decoding)
            return true;
    }
    return false;
}

Result Sound::SetMode(Mode mode)
{
    if ((mode & kModeLoopOff) && (mode & kModeLoopNormal))
        return Result::kErrInvalidParam;
    if (mode & kModeLoopNormal)
        mMode = kModeLoopNormal;
    else if (mode & kModeLoopOff)
        mMode = kModeLoopOff;
    return Result::kOk;
}

Result Sound::GetMode(Mode* mode) const
{
    return Report(mode, mMode | (mbStream ? Mode(kModeCreateStream) : Mode(kModeCreateSample)));
}

Result Sound::SetLoopCount(int32_t count)
{
    if (count < -1)
        return Result::kErrInvalidParam;
    mLoopCount = count;
    return Result::kOk;
}

Result Sound::GetLoopCount(int32_t* count) const { return Report(count, mLoopCount); }

Result Sound::GetLength(uint32_t* length, TimeUnit unit) const
{
    if (!length)
        return Result::kErrInvalidParam;
    uint64_t frames;
    {
        // TakeDecoded can shorten mFrames under this lock while the owner asks, so it is copied
        // out once and the arithmetic runs unlocked.
        MixerLock lock(mSystem.GetMixer()->GetLock());
        frames = mFrames;
    }
    uint64_t value;
    if (frames == kUnknownLength)
        value = ~uint64_t(0);
    else if (unit == TimeUnit::kMs)
        value = MsOfFrames(frames, mFormat.rate);
    else if (unit == TimeUnit::kPcm)
        value = frames;
    else if (unit == TimeUnit::kPcmBytes)
        value = frames * 2 * uint64_t(mFormat.channels);
    else
        return Result::kErrInvalidParam;
    *length = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
    return Result::kOk;
}

Result Sound::GetDefaults(float* frequency, float* volume, float* pan, int32_t* priority) const
{
    if (frequency)
        *frequency = float(mFormat.rate);
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return Result::kOk;
}

Result Sound::GetFormat(SoundType* type, int32_t* channels, int32_t* bits) const
{
    if (type)
        *type = mFormat.type;
    if (channels)
        *channels = mFormat.channels;
    if (bits)
        *bits = mFormat.bits;
    return Result::kOk;
}

} // namespace audio
