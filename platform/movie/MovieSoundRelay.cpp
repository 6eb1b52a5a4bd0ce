#include "movie/MovieSoundRelay.h"

#include "movie/MovieStamps.h"

#include <algorithm>

namespace movie {

void MovieSoundRelay::SetPass(uint64_t pass, bool lead)
{
    std::lock_guard<std::mutex> lock(mLock);
    mPass = pass;
    if (lead) {
        mLeadPass = pass;
        mLeadReachUs = kNoStamp;
    } else if (pass != mLeadPass) {
        mLeadPass = UINT64_MAX;
    }
    mbLeading = lead;
}

void MovieSoundRelay::Write(int64_t startUs, const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate)
{
    if (!samples || frames == 0 || channels <= 0)
        return;
    Block block;
    block.startUs = startUs;
    block.channels = channels;
    block.rate = rate;
    std::lock_guard<std::mutex> lock(mLock);
    block.pass = mPass;
    if (mPass == mLeadPass && startUs != kNoStamp && rate > 0) {
        const int64_t endUs = startUs + int64_t(frames) * 1000000 / rate;
        if (mbLeading) {
            mLeadReachUs = mLeadReachUs == kNoStamp ? endUs : std::max(mLeadReachUs, endUs);
        } else if (mLeadReachUs != kNoStamp && startUs < mLeadReachUs) {
            // The lead already wrote this stretch: only what lies past it is new.
            const int64_t skip = (mLeadReachUs - startUs) * rate / 1000000;
            if (skip >= int64_t(frames))
                return;
            samples += size_t(skip) * size_t(channels);
            frames -= uint32_t(skip);
            block.startUs = startUs + skip * 1000000 / rate;
        }
    }
    block.samples.assign(samples, samples + size_t(frames) * size_t(channels));
    mBlocks.push_back(std::move(block));
}

void MovieSoundRelay::TrackEnded()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mbLeading)
        return;
    Block block;
    block.pass = mPass;
    block.ended = true;
    mBlocks.push_back(std::move(block));
}

namespace {
// Below this a block's start and the sound before it are one stream (the stamps' own rounding).
constexpr int64_t kGapSlackUs = 20000;
constexpr uint32_t kSilenceFrames = 4096;
}  // namespace

bool MovieSoundRelay::FillGap(SoundSink* sink, const Block& next, int64_t startUs, int64_t untilUs)
{
    int64_t gap = 0;
    if (mReachUs == kNoStamp || !StampSpan(mReachUs, startUs, &gap) || gap <= kGapSlackUs)
        return true;
    if (mGapSaidAt != mReachUs) {
        mGapSaidAt = mReachUs;
        sink->SoundMissing(mReachUs, startUs);
    }
    const int64_t to = std::min(startUs, untilUs);
    int64_t span = 0;
    if (!StampSpan(mReachUs, to, &span) || span <= 0)
        return false;
    const size_t channels = size_t(next.channels);
    int64_t frames = span * next.rate / 1000000;
    if (frames <= 0)
        return false;
    mSilence.assign(size_t(kSilenceFrames) * channels, 0);
    const int64_t total = frames;
    for (; frames > 0; frames -= kSilenceFrames)
        sink->Write(mSilence.data(), uint32_t(std::min<int64_t>(frames, kSilenceFrames)), next.channels, next.rate);
    mReachUs += total * 1000000 / next.rate;
    mGapSaidAt = mReachUs;
    return to == startUs || startUs - mReachUs <= kGapSlackUs;
}

void MovieSoundRelay::HandOver(SoundSink* sink, uint64_t pass, int32_t volume, int64_t untilUs, int64_t loopAtUs)
{
    std::lock_guard<std::mutex> hand(mHandLock);
    mFeedVolume = volume;
    HandOverLocked(sink, pass, volume, untilUs, loopAtUs);
    // Only a sink that asks for it (asked here, on the caller's thread) is ever touched by the
    // decoding thread.
    mpFeedSink = sink && sink->QueuedUs() >= 0 ? sink : nullptr;
}

void MovieSoundRelay::Detach()
{
    std::lock_guard<std::mutex> hand(mHandLock);
    mpFeedSink = nullptr;
}

void MovieSoundRelay::Feed(int64_t leadUs)
{
    std::lock_guard<std::mutex> hand(mHandLock);
    if (!mpFeedSink || mReachUs == kNoStamp || mHandedPass == UINT64_MAX)
        return;
    const int64_t queued = mpFeedSink->QueuedUs();
    if (queued < 0 || queued >= leadUs)
        return;
    HandOverLocked(mpFeedSink, mHandedPass, mFeedVolume, mReachUs + (leadUs - queued), mLoopAtUs);
}

int64_t MovieSoundRelay::ReachUs(uint64_t pass)
{
    std::lock_guard<std::mutex> hand(mHandLock);
    return pass == mHandedPass && mpFeedSink && mpFeedSink->QueuedUs() >= 0 ? mReachUs : kNoStamp;
}

void MovieSoundRelay::HandOverLocked(SoundSink* sink, uint64_t pass, int32_t volume, int64_t untilUs,
                                     int64_t loopAtUs)
{
    // The play handed moves on even with nothing to hand yet: a feed meanwhile hands the new one.
    if (pass != mHandedPass) {
        // The play that follows on from the one handed carries on where its sound reaches.
        if (pass == mHandedPass + 1 && mLoopAtUs != kNoStamp && mLoopAtUs != kLoopEndNotKnown &&
            mReachUs != kNoStamp) {
            mReachUs -= mLoopAtUs;
            mGapSaidAt = mGapSaidAt == kNoStamp ? kNoStamp : mGapSaidAt - mLoopAtUs;
        } else {
            mReachUs = mGapSaidAt = kNoStamp;
        }
        mHandedPass = pass;
    }
    mLoopAtUs = loopAtUs;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mBlocks.empty())
            return;
        mHanding.swap(mBlocks);
    }
    while (!mHanding.empty()) {
        Block& block = mHanding.front();
        // Blocks of a later play wait for it, or follow on straight after this one's once it is
        // known where that ends.
        if (sink && block.pass == pass + 1 && (loopAtUs == kNoStamp || loopAtUs == kLoopEndNotKnown))
            break;
        if (!sink || (block.pass != pass && block.pass != pass + 1)) {
            mHanding.pop_front();
            continue;
        }
        const int64_t shift = block.pass == pass ? 0 : loopAtUs;
        if (block.ended) {
            // A looping play's end is no end: the next one's sound follows, after silence where
            // the track ends before the pictures do (which is no sound missing).
            if (loopAtUs == kNoStamp || block.pass != pass)
                sink->TrackEnded();
            else
                mGapSaidAt = mReachUs;
            mHanding.pop_front();
            continue;
        }
        const size_t channels = size_t(block.channels);
        size_t frames = block.samples.size() / channels - block.handed;
        if (block.startUs != kNoStamp && block.rate > 0) {
            // Where the samples not yet handed on start, and how many of them fall before untilUs.
            const int64_t at = block.startUs + shift + int64_t(block.handed) * 1000000 / block.rate;
            int64_t room = 0;
            if (block.handed == 0 && !FillGap(sink, block, block.startUs + shift, untilUs))
                break;
            if (!StampSpan(at, untilUs, &room) || room <= 0)
                break;
            frames = size_t(std::min<int64_t>(int64_t(frames), (room * block.rate + 999999) / 1000000));
            mReachUs = at + int64_t(frames) * 1000000 / block.rate;
        }
        const int16_t* samples = block.samples.data() + block.handed * channels;
        if (volume != 32768) {
            mScaled.resize(frames * channels);
            for (size_t i = 0; i < mScaled.size(); ++i)
                mScaled[i] = int16_t(std::clamp(int32_t((int64_t(samples[i]) * volume) >> 15), -32768, 32767));
            samples = mScaled.data();
        }
        sink->Write(samples, uint32_t(frames), block.channels, block.rate);
        block.handed += frames;
        if (block.handed * channels < block.samples.size())
            break;
        mHanding.pop_front();
    }
    if (mHanding.empty())
        return;
    // What falls after untilUs waits, before what was written meanwhile.
    std::lock_guard<std::mutex> lock(mLock);
    while (!mBlocks.empty()) {
        mHanding.push_back(std::move(mBlocks.front()));
        mBlocks.pop_front();
    }
    mHanding.swap(mBlocks);
}

} // namespace movie
