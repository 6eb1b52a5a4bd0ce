#pragma once
// Movies in memory behind the movie layer's source interface, and a clock the tests move by hand.

#include "movie/MemorySource.h"
#include "movie/Movie.h"
#include "movie/MovieWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// The layer's memory source that can also fail its reads from a given byte on.
class FailingSource : public movie::MemorySource {
public:
    explicit FailingSource(std::vector<uint8_t> bytes)
        : FailingSource(std::make_shared<std::vector<uint8_t>>(std::move(bytes)))
    {
    }

    int32_t Read(uint8_t* buffer, int32_t size) override
    {
        if (mFailAt >= 0 && int64_t(Position()) >= mFailAt)
            return -1;
        const int32_t got = movie::MemorySource::Read(buffer, size);
        mBytesRead += got > 0 ? got : 0;
        return got;
    }

    // Reads from this byte on fail, as a disk that went away would.
    int64_t mFailAt = -1;
    // All the bytes reads have given.
    int64_t mBytesRead = 0;

private:
    explicit FailingSource(std::shared_ptr<std::vector<uint8_t>> bytes)
        : movie::MemorySource(bytes->data(), bytes->size()), mpBytes(std::move(bytes))
    {
    }
    std::shared_ptr<std::vector<uint8_t>> mpBytes;
};

struct ManualClock {
    int64_t now = 1000000;
    static int64_t Read(void* self) { return static_cast<ManualClock*>(self)->now; }
};

inline std::vector<uint8_t> Clip(const movie::ClipSpec& spec)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(movie::WriteClip(spec, &bytes, &error)) << error;
    return bytes;
}

// A clip opened at once with its own clock.
struct OpenedClip {
    FailingSource source;
    ManualClock clock;
    std::unique_ptr<movie::Movie> m;

    explicit OpenedClip(const movie::ClipSpec& spec) : source(Clip(spec))
    {
        std::string error;
        m = movie::Movie::Open(source, ManualClock::Read, &clock, &error);
        EXPECT_TRUE(m) << error;
    }
};

// Registered planes with a wider pitch than the frame, so rows that spill show up.
struct PlaneMemory {
    static constexpr uint8_t kPad = 0xEE;
    static constexpr int32_t kExtraPitch = 16;
    std::vector<uint8_t> memory[movie::kFrameBufferSets][movie::kPlaneCount];

    movie::FrameBuffers Register(movie::Movie& m)
    {
        movie::FrameBuffers fb;
        m.GetFrameBuffersInfo(&fb);
        for (int s = 0; s < movie::kFrameBufferSets; ++s)
            for (int p = 0; p < movie::kPlaneCount; ++p) {
                if (fb.planes[p].width == 0)
                    continue;
                int32_t pitch = int32_t(fb.planes[p].width) + kExtraPitch;
                memory[s][p].assign(size_t(pitch) * fb.planes[p].height, kPad);
                fb.sets[s][p] = {memory[s][p].data(), pitch};
            }
        m.RegisterFrameBuffers(fb);
        return fb;
    }
};
