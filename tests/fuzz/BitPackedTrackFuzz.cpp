// Loads a bit-packed vector, rotation and phoneme track in turn from the same arbitrary bytes,
// each through a scratch block of the size bytes 0-1 give (0 for no block), and samples each
// that loads at times going forwards and then backwards. The rest of the input is the stream
// file, whose body holds the track's value data and then its time data.
#include "AnimatedValueTypes.h"

#include "animation/CompressedPhonemeKeys.h"
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "animation/LinearAllocator.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr float kForward[] = {-1.0f, 0.0f, 0.01f, 0.05f, 0.2f, 0.5f, 1.0f, 2.5f, 40.0f, 1000.0f};
constexpr float kBackward[] = {600.0f, 3.0f, 1.0f, 0.4f, 0.1f, 0.0f, -5.0f};

template <class Track>
void LoadAndSample(const uint8_t* data, size_t size, size_t scratchSize)
{
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.anm")))
        return;
    // Exactly the size asked for, so that a piece past its end is caught.
    std::vector<uint8_t> scratch(scratchSize);
    LinearAllocator allocator;
    allocator.mpStream = &stream;
    allocator.mpBase = scratch.empty() ? nullptr : scratch.data();
    allocator.mCapacity = int32_t(scratch.size());
    Track track;
    if (track.Serialize(allocator, 0)) {
        for (float time : kForward)
            track.ComputeValue(time, 1.0f);
        for (float time : kBackward)
            track.ComputeValue(time, 1.0f);
        track.ComputeValue(std::nanf(""), 1.0f);
        Track copy(track);
        copy.ComputeValue(0.3f, 1.0f);
    }
    stream.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    if (size < 2 || size > (1u << 20))
        return 0;
    const size_t scratch = size_t(data[0]) | size_t(data[1]) << 8;
    LoadAndSample<CompressedVector3Keys2>(data + 2, size - 2, scratch);
    LoadAndSample<CompressedQuaternionKeys2>(data + 2, size - 2, scratch);
    LoadAndSample<CompressedPhonemeKeys>(data + 2, size - 2, scratch);
    return 0;
}
