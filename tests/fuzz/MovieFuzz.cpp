// Movies come from game data: any bytes open or fail, and a few frames decode or fail, never crash.
#include "movie/Movie.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class BytesSource : public movie::MovieSource {
public:
    BytesSource(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    int32_t Read(uint8_t* buffer, int32_t size) override
    {
        size_t count = std::min<size_t>(size_t(std::max(size, 0)), mSize - mPosition);
        std::memcpy(buffer, mData + mPosition, count);
        mPosition += count;
        return int32_t(count);
    }
    bool Seek(int64_t position) override
    {
        if (position < 0 || uint64_t(position) > mSize)
            return false;
        mPosition = size_t(position);
        return true;
    }
    int64_t Size() const override { return int64_t(mSize); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// Reads every sample it is handed, so a bad count shows under the sanitizers.
struct SumSink : movie::SoundSink {
    int64_t sum = 0;
    void Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t) override
    {
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            sum += samples[i];
    }
};

int64_t gNow = 0;
int64_t Clock(void*) { return gNow; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BytesSource source(data, size);
    auto m = movie::Movie::Open(source, Clock, nullptr, nullptr);
    if (!m)
        return 0;
    SumSink sink;
    m->SetSoundSink(&sink);
    movie::FrameBuffers fb;
    m->GetFrameBuffersInfo(&fb);
    std::vector<uint8_t> memory[movie::kFrameBufferSets][movie::kPlaneCount];
    for (int s = 0; s < movie::kFrameBufferSets; ++s)
        for (int p = 0; p < movie::kPlaneCount; ++p) {
            memory[s][p].resize(size_t(fb.planes[p].width) * fb.planes[p].height);
            fb.sets[s][p] = {memory[s][p].data(), int32_t(fb.planes[p].width)};
        }
    m->RegisterFrameBuffers(fb);
    for (int i = 0; i < 4 && !m->ReadError(); ++i) {
        m->DoFrame();
        m->NextFrame();
    }
    return 0;
}
