// Reads a compressed time track and compressed keys of one of several value types from arbitrary
// bytes through a scratch block sized by the input, then sweeps both. Byte 0 chooses the value
// type, bytes 1-2 give the scratch size (0 for no block), byte 3 the number of keys the time
// track is asked for; the rest is the stream file, whose body holds the time track and then the
// keys.
#include "AnimatedValueTypes.h"

#include "animation/CompressedKeys.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/LinearAllocator.h"
#include "meta/MetaStream.h"
#include "meta/FileMemory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr float kTimes[] = {-1.0f, 0.0f, 0.02f, 0.3f, 1.0f, 2.5f, 0.1f, 40.0f, 3.0f};

template <class T>
struct ReadAndSample {
    static void Call(LinearAllocator& allocator)
    {
        CompressedKeys<T> keys;
        keys.Serialize(allocator, 0);
        for (float time : kTimes)
            keys.ComputeValue(time, 1.0f);
        keys.ComputeValue(std::nanf(""), 1.0f);
        CompressedKeys<T> copy(keys);
        copy.ComputeValue(0.5f, 1.0f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareAnimatedValueFuzzing();
    if (size < 4 || size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->Write(data + 4, int(size - 4));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.anm")))
        return 0;
    // Exactly the size asked for, so that a piece past its end is caught.
    std::vector<uint8_t> scratch(size_t(data[1]) | size_t(data[2]) << 8);
    LinearAllocator allocator;
    allocator.mpStream = &stream;
    allocator.mpBase = scratch.empty() ? nullptr : scratch.data();
    allocator.mCapacity = int32_t(scratch.size());

    CompressedTimeKeys times;
    if (times.Serialize(allocator)) {
        const int keyCount = data[3];
        float start, end;
        for (float time : kTimes)
            times.FindInterval(time, keyCount, start, end);
    }
    ForValueType<ReadAndSample>(data[0], allocator);
    stream.Close();
    return 0;
}
