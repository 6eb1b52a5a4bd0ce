#pragma once
// Movies damaged as the world damages them, made from our own clips: one padded with junk after its
// end (a padded or damaged download), and a VP8 clip whose first key frame claims another size
// than its container's.

#include "movie/MovieTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace moviedamage {

// The clip with count bytes of junk after it. Each junk byte holds `bits` random bits, so that the
// junk deflates to about bits/8 of its size, as a padded download in a zip would.
inline std::vector<uint8_t> Padded(std::vector<uint8_t> clip, size_t count, int bits = 8, uint32_t seed = 155)
{
    std::mt19937 random(seed);
    const uint32_t mask = bits >= 8 ? 0xFFu : (1u << bits) - 1;
    clip.reserve(clip.size() + count);
    for (size_t i = 0; i < count; ++i)
        clip.push_back(uint8_t(random() & mask));
    return clip;
}

// A clip followed by a junk tail of any length, made as it is read: a movie padded to gigabytes
// without the memory. Junk bytes are random, or zero.
class PaddedSource : public movie::MovieSource {
public:
    PaddedSource(std::vector<uint8_t> clip, int64_t junk, bool zeros = false)
        : mClip(std::move(clip)), mSize(int64_t(mClip.size()) + junk), mbZeros(zeros)
    {
    }
    int32_t Read(uint8_t* buffer, int32_t size) override
    {
        const int64_t count = std::min<int64_t>(std::max(size, 0), mSize - mPosition);
        for (int64_t i = 0; i < count; ++i, ++mPosition) {
            if (mPosition < int64_t(mClip.size()))
                buffer[i] = mClip[size_t(mPosition)];
            else
                buffer[i] = mbZeros ? 0 : uint8_t((uint64_t(mPosition) * 0x9E3779B97F4A7C15ull) >> 56);
        }
        mBytesRead += count;
        return int32_t(count);
    }
    bool Seek(int64_t position) override
    {
        if (position < 0 || position > mSize)
            return false;
        mPosition = position;
        return true;
    }
    int64_t Size() const override { return mSize; }

    int64_t mBytesRead = 0;

private:
    std::vector<uint8_t> mClip;
    int64_t mSize;
    int64_t mPosition = 0;
    bool mbZeros;
};

// The first VP8 key frame's header made to say width x height: its start code (9D 01 2A) is
// followed by the two 14-bit sizes. False when the clip has no key frame.
inline bool ClaimVp8FrameSize(std::vector<uint8_t>& clip, uint16_t width, uint16_t height)
{
    for (size_t i = 0; i + 7 <= clip.size(); ++i) {
        if (clip[i] == 0x9D && clip[i + 1] == 0x01 && clip[i + 2] == 0x2A) {
            clip[i + 3] = uint8_t(width & 0xFF);
            clip[i + 4] = uint8_t((width >> 8) & 0x3F);
            clip[i + 5] = uint8_t(height & 0xFF);
            clip[i + 6] = uint8_t((height >> 8) & 0x3F);
            return true;
        }
    }
    return false;
}

} // namespace moviedamage
