// Loading and sweeping compressed animation data.
// Load: a 10000-key CompressedKeys<float> read from a stream in memory into a scratch block (its
// stored form is 82502 bytes), against memcpy of the same bytes. Sweep: a compressed time track
// of 10000 keys (12-bit absolute steps in blocks of 255 keys) asked for the interval of one time
// per key in increasing order, as a playing animation asks, against the same calls answered by a
// cursor over a float array of the decoded times (and, tightest, that cursor in a bare loop). The
// counter "allocs" counts heap requests made while measuring.
#include "animation/CompressedKeys.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/LinearAllocator.h"
#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "foundation/FloatBytes.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kKeys = 10000;
// Copies of the track in one stream, so that the stream is reopened rarely.
constexpr int kCopies = 32;

std::vector<uint8_t> StoredFloatKeys()
{
    std::vector<uint8_t> body(2 + size_t(kKeys) * 8 + (kKeys + 3) / 4);
    StoreU16LE(body.data(), kKeys);
    std::mt19937 rng(44);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (int i = 0; i < kKeys; ++i) {
        StoreFloatLE(body.data() + 2 + size_t(i) * 8, value(rng));
        StoreFloatLE(body.data() + 6 + size_t(i) * 8, float(i) / 30.0f);
    }
    std::memset(body.data() + 2 + size_t(kKeys) * 8, 0x55, (kKeys + 3) / 4);
    return body;
}

const std::vector<uint8_t>& KeysStream()
{
    static const std::vector<uint8_t> stream = [] {
        std::vector<uint8_t> s = {'E', 'R', 'T', 'M', 0, 0, 0, 0};
        const std::vector<uint8_t> body = StoredFloatKeys();
        for (int c = 0; c < kCopies; ++c)
            s.insert(s.end(), body.begin(), body.end());
        return s;
    }();
    return stream;
}

bool OpenKeysStream(MetaStream& stream)
{
    const std::vector<uint8_t>& bytes = KeysStream();
    auto* file = new FileMemory();
    file->Write(bytes.data(), int(bytes.size()));
    file->Seek(0, FileInterface::kSeekSet);
    return stream.OpenRead(file, String("keys.anm"));
}

void BM_LoadCompressedFloatKeys(benchmark::State& state)
{
    Meta::InitializeTypes();
    std::vector<uint8_t> scratch(2 * kKeys * 4 + kKeys / 4 + 16);
    auto* stream = new MetaStream();
    OpenKeysStream(*stream);
    LinearAllocator allocator;
    allocator.mpStream = stream;
    allocator.mpBase = scratch.data();
    allocator.mCapacity = int32_t(scratch.size());
    CompressedKeys<float> keys;
    int left = kCopies;
    const uint64_t before = gHeapRequests.load();
    uint64_t reopening = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            const uint64_t mark = gHeapRequests.load();
            delete stream;
            stream = new MetaStream();
            OpenKeysStream(*stream);
            allocator.mpStream = stream;
            left = kCopies;
            reopening += gHeapRequests.load() - mark;
            state.ResumeTiming();
        }
        allocator.mUsed = 0;
        if (!keys.Serialize(allocator, 0))
            state.SkipWithError("the track did not load");
        benchmark::DoNotOptimize(keys.mTimes);
        --left;
    }
    state.counters["allocs"] = benchmark::Counter(double(gHeapRequests.load() - before - reopening));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(StoredFloatKeys().size()));
    delete stream;
}

void BM_MemcpyKeyBytes(benchmark::State& state)
{
    const std::vector<uint8_t> source = StoredFloatKeys();
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

// Absolute 12-bit steps, blocks of 255 keys, each block's range its largest step (raw floats).
struct TimeTrack {
    std::vector<uint8_t> data;
    std::vector<float> decoded;  // the key times the data stands for
    std::vector<float> queries;  // the middle of every interval
};

const TimeTrack& GetTimeTrack()
{
    static const TimeTrack track = [] {
        TimeTrack t;
        std::mt19937 rng(45);
        std::uniform_int_distribution<uint32_t> code(1, 4095);
        BitBuffer bits;
        bits.AllocateBits(13 + (kKeys / 255 + 1) * 45 + kKeys * 12);
        bits.WriteBits(4, 3);      // width field: 4 bits
        bits.WriteBits(8 - 1, 3);  // count field: 8 bits
        bits.WriteBits(0, 4);
        bits.WriteBits(7, 3);  // raw ranges
        float time = -0.033333335f;
        const float range = 0.05f;
        for (int first = 0; first < kKeys; first += 255) {
            const int count = kKeys - first < 255 ? kKeys - first : 255;
            bits.WriteBits(0, 1);
            bits.WriteBits(12, 4);
            bits.WriteBits(uint32_t(count), 8);
            bits.WriteFloat(range);
            for (int k = 0; k < count; ++k) {
                const uint32_t q = code(rng);
                bits.WriteBits(q, 12);
                time += float(q) / 4095.0f * range;
                t.decoded.push_back(time);
            }
        }
        t.data.assign(bits.GetData(), bits.GetData() + (bits.GetBitPosition() + 7) / 8);
        for (size_t k = 0; k + 1 < t.decoded.size(); ++k)
            t.queries.push_back(0.5f * (t.decoded[k] + t.decoded[k + 1]));
        return t;
    }();
    return track;
}

// Asks times for the interval of every query in order, as many times as the state runs.
template <class Times>
void SweepTimes(benchmark::State& state, Times& times)
{
    const TimeTrack& track = GetTimeTrack();
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        int index = 0;
        for (const float t : track.queries) {
            float start, end;
            index += times.FindInterval(t, kKeys, start, end);
            sum += start;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(index);
    }
    state.counters["allocs"] = benchmark::Counter(double(gHeapRequests.load() - before));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(track.queries.size()));
}

void BM_SweepCompressedTimes(benchmark::State& state)
{
    const TimeTrack& track = GetTimeTrack();
    std::vector<uint8_t> stored = {255, 0, 0};
    StoreU16LE(stored.data() + 1, uint16_t(track.data.size()));
    stored.insert(stored.end(), track.data.begin(), track.data.end());
    std::vector<uint8_t> file = {'E', 'R', 'T', 'M', 0, 0, 0, 0};
    file.insert(file.end(), stored.begin(), stored.end());
    auto* memory = new FileMemory();
    memory->Write(file.data(), int(file.size()));
    memory->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    stream.OpenRead(memory, String("times.anm"));
    std::vector<uint8_t> scratch(track.data.size() + 4);
    LinearAllocator allocator;
    allocator.mpStream = &stream;
    allocator.mpBase = scratch.data();
    allocator.mCapacity = int32_t(scratch.size());
    CompressedTimeKeys times;
    if (!times.Serialize(allocator))
        state.SkipWithError("the time track did not load");
    SweepTimes(state, times);
    if (times.HasError())
        state.SkipWithError("the sweep read past the data");
}

// The same interval search over a float array of the times, kept in an object and called once
// per time as a track is: the reference without the decoding.
struct FloatTimeKeys {
    const float* mpTimes = nullptr;
    int32_t mIndex = 0;

    [[gnu::noinline]] int FindInterval(float time, int keyCount, float& start, float& end)
    {
        int32_t i = mIndex;
        if (time < mpTimes[i])
            i = 0;
        while (i + 1 < keyCount && mpTimes[i + 1] < time)
            ++i;
        mIndex = i;
        start = mpTimes[i];
        end = mpTimes[i + 1 < keyCount ? i + 1 : i];
        return i;
    }
};

void BM_SweepFloatTimes(benchmark::State& state)
{
    const TimeTrack& track = GetTimeTrack();
    FloatTimeKeys times;
    times.mpTimes = track.decoded.data();
    SweepTimes(state, times);
}

// The tightest reading of the same times: a cursor in a loop, nothing kept between times.
void BM_SweepFloatArray(benchmark::State& state)
{
    const TimeTrack& track = GetTimeTrack();
    const std::vector<float>& keys = track.decoded;
    for (auto _ : state) {
        float sum = 0.0f;
        int index = 0;
        size_t i = 0;
        for (const float t : track.queries) {
            while (i + 1 < keys.size() && keys[i + 1] < t)
                ++i;
            index += int(i);
            sum += keys[i];
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(track.queries.size()));
}

BENCHMARK(BM_MemcpyKeyBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCompressedFloatKeys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepFloatArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepFloatTimes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepCompressedTimes)->Unit(benchmark::kMicrosecond);

} // namespace
