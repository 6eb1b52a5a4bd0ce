#include "movie/MovieSoundRelay.h"

#include "movie/MovieStamps.h"

#include <algorithm>

namespace movie {

void MovieSoundRelay::SetPass(uint64_t pass)
{
    std::lock_guard<std::mutex> lock(mLock);
    mPass = pass;
}

void MovieSoundRelay::Write(int64_t startUs, const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate)
{
    if (!samples || frames == 0 || channels <= 0)
        return;
    Block block;
    block.startUs = startUs;
    block.channels = channels;
    block.rate = rate;
    block.samples.assign(samples, samples + size_t(frames) * size_t(channels));
    std::lock_guard<std::mutex> lock(mLock);
    block.pass = mPass;
    mBlocks.push_back(std::move(block));
}

void MovieSoundRelay::TrackEnded()
{
    std::lock_guard<std::mutex> lock(mLock);
    Block block;
    block.pass = mPass;
    block.ended = true;
    mBlocks.push_back(std::move(block));
}

void MovieSoundRelay::HandOver(SoundSink* sink, uint64_t pass, int32_t volume, int64_t untilUs)
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mBlocks.empty())
            return;
        mHanding.swap(mBlocks);
    }
    while (!mHanding.empty()) {
        Block& block = mHanding.front();
        if (!sink || block.pass != pass) {
            mHanding.pop_front();
            continue;
        }
        if (block.ended) {
            sink->TrackEnded();
            mHanding.pop_front();
            continue;
        }
        const size_t channels = size_t(block.channels);
        size_t frames = block.samples.size() / channels - block.handed;
        if (block.startUs != kNoStamp && block.rate > 0) {
            // Where the samples not yet handed on start, and how many of them fall before untilUs.
            const int64_t at = block.startUs + int64_t(block.handed) * 1000000 / block.rate;
            int64_t room = 0;
            if (!StampSpan(at, untilUs, &room) || room <= 0)
                break;
            frames = size_t(std::min<int64_t>(int64_t(frames), (room * block.rate + 999999) / 1000000));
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
