// Sampling bit-packed tracks as a playing animation does. Sweep: a 16383-key vector track
// (CompressedVector3Keys2, 10-bit codes) and a 16383-key rotation track
// (CompressedQuaternionKeys2, 7-bit codes), in absolute blocks of 255 knot keys (as much as a
// 64 KB data block holds), times 12-bit steps of 20-60 ms, sampled once in the
// middle of every key's interval in increasing order, through the value's virtual; against
// KeyframedValue<T> sampling of the same decoded keys at the same times. Jump: sampling at the
// last key and then ten keys before it, which decodes the track again from key 0. The counter
// "allocs" counts heap requests made while sampling.
#include "animation/CompressedQuaternionKeys2.h"
#include "animation/CompressedVector3Keys2.h"
#include "animation/KeyframedValue.h"
#include "animation/LinearAllocator.h"
#include "foundation/BitBuffer.h"
#include "foundation/ByteOrder.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kKeys = 16383;
constexpr int kBlockKeys = 255;
constexpr uint32_t kTimeWidth = 12;
constexpr float kTimeMask = 4095.0f;

// The stored form of one data block: 255 and a 16-bit size, then the bytes.
bool AppendStored(std::vector<uint8_t>& out, const BitBuffer& bits)
{
    const uint32_t size = (bits.GetBitPosition() + 7) / 8;
    if (size > 0xFFFF)
        return false;
    out.push_back(255);
    out.push_back(uint8_t(size));
    out.push_back(uint8_t(size >> 8));
    out.insert(out.end(), bits.GetData(), bits.GetData() + size);
    return true;
}

template <class T>
struct TrackData {
    std::vector<uint8_t> stored;  // value data then time data, as an animation holds them
    std::vector<T> keys;          // what the values decode to
    std::vector<float> times;     // what the times decode to
    std::vector<float> queries;   // the middle of every interval, then past the last key
};

// Absolute 12-bit steps over raw ranges of 0.06 s, blocks of 255 keys.
void WriteTimes(BitBuffer& bits, std::vector<float>& decoded, std::mt19937& rng)
{
    std::uniform_int_distribution<uint32_t> code(1365, 4095);  // 20 to 60 ms
    bits.AllocateBits(13 + (kKeys / kBlockKeys + 1) * 45 + kKeys * kTimeWidth);
    bits.WriteBits(4, 3);
    bits.WriteBits(8 - 1, 3);
    bits.WriteBits(0, 4);
    bits.WriteBits(7, 3);
    float time = -0.033333335f;
    for (int first = 0; first < kKeys; first += kBlockKeys) {
        const int count = kKeys - first < kBlockKeys ? kKeys - first : kBlockKeys;
        bits.WriteBits(0, 1);
        bits.WriteBits(kTimeWidth, 4);
        bits.WriteBits(uint32_t(count), 8);
        bits.WriteFloat(0.06f);
        for (int k = 0; k < count; ++k) {
            const uint32_t q = code(rng);
            bits.WriteBits(q, kTimeWidth);
            time += float(q) / kTimeMask * 0.06f;
            decoded.push_back(time);
        }
    }
}

// N components of width bits, absolute blocks: each key's delta from the key before as it
// decodes, over a raw range; rotations are normalised after every key. A data block holds at most
// 65535 bytes, so 16383 keys have 32 bits at most.
template <int N>
void WriteValues(BitBuffer& bits, std::vector<std::array<float, 4>>& decoded, uint32_t width, float range,
                 std::mt19937& rng)
{
    const float mask = float((1u << width) - 1);
    std::uniform_real_distribution<float> wander(-0.8f * range, 0.8f * range);
    bits.AllocateBits(28 + 3 * N + (kKeys / kBlockKeys + 1) * (1 + 4 * N + 8 + 32) + kKeys * width * N);
    bits.WriteBits(kKeys, 14);
    for (int c = 0; c < N; ++c)
        bits.WriteBits(4, 3);
    bits.WriteBits(0, 4);   // Q
    bits.WriteBits(15, 4);  // raw ranges
    bits.WriteBits(8 - 1, 3);
    bits.WriteBits(1, 2);  // knot
    bits.WriteBits(0, 1);
    std::array<float, 4> previous = {0.0f, 0.0f, 0.0f, N == 4 ? 1.0f : 0.0f};
    std::array<float, 4> target = previous;
    for (int first = 0; first < kKeys; first += kBlockKeys) {
        const int count = kKeys - first < kBlockKeys ? kKeys - first : kBlockKeys;
        bits.WriteBits(0, 1);
        for (int c = 0; c < N; ++c)
            bits.WriteBits(width, 4);
        bits.WriteBits(uint32_t(count), 8);
        bits.WriteFloat(range);
        for (int k = 0; k < count; ++k) {
            for (int c = 0; c < N; ++c)
                target[size_t(c)] += wander(rng);
            if (N == 4) {
                Quaternion q(target[0], target[1], target[2], target[3]);
                q.Normalize();
                target = {q.x, q.y, q.z, q.w};
            }
            std::array<float, 4> value = previous;
            for (int c = 0; c < N; ++c) {
                const float wanted = target[size_t(c)] - previous[size_t(c)];
                const float q = std::fmin(std::fmax(std::round((wanted + range) / (2.0f * range) * mask), 0.0f), mask);
                bits.WriteBits(uint32_t(q), width);
                value[size_t(c)] += -range + 2.0f * range * (q / mask);
            }
            if (N == 4) {
                Quaternion q(value[0], value[1], value[2], value[3]);
                q.Normalize();
                value = {q.x, q.y, q.z, q.w};
            }
            previous = value;
            decoded.push_back(value);
        }
    }
}

template <class T>
TrackData<T> MakeTrack(uint32_t seed)
{
    constexpr int N = sizeof(T) / sizeof(float);
    TrackData<T> t;
    std::mt19937 rng(seed);
    BitBuffer values;
    std::vector<std::array<float, 4>> decoded;
    // 30 bits a vector key, 28 a rotation key.
    WriteValues<N>(values, decoded, N == 4 ? 7 : 10, N == 4 ? 0.03f : 0.06f, rng);
    BitBuffer times;
    WriteTimes(times, t.times, rng);
    if (!AppendStored(t.stored, values) || !AppendStored(t.stored, times))
        t.stored.clear();
    for (const auto& v : decoded) {
        if constexpr (N == 4)
            t.keys.push_back(Quaternion(v[0], v[1], v[2], v[3]));
        else
            t.keys.push_back(Vector3(v[0], v[1], v[2]));
    }
    for (size_t k = 0; k + 1 < t.times.size(); ++k)
        t.queries.push_back(0.5f * (t.times[k] + t.times[k + 1]));
    t.queries.push_back(t.times.back() + 0.01f);
    return t;
}

const TrackData<Vector3>& VectorData()
{
    static const TrackData<Vector3> data = MakeTrack<Vector3>(47);
    return data;
}

const TrackData<Quaternion>& RotationData()
{
    static const TrackData<Quaternion> data = MakeTrack<Quaternion>(48);
    return data;
}

// A track loaded from its stored bytes, with the scratch block that holds its data.
template <class Track>
struct Loaded {
    std::vector<uint8_t> scratch;
    Track track;
    bool loaded = false;

    explicit Loaded(const std::vector<uint8_t>& stored) : scratch(stored.size() + 16)
    {
        Meta::InitializeTypes();
        std::vector<uint8_t> file = {'E', 'R', 'T', 'M', 0, 0, 0, 0};
        file.insert(file.end(), stored.begin(), stored.end());
        auto* memory = new FileMemory();
        memory->Write(file.data(), int(file.size()));
        memory->Seek(0, FileInterface::kSeekSet);
        MetaStream stream;
        stream.OpenRead(memory, String("track.anm"));
        LinearAllocator allocator;
        allocator.mpStream = &stream;
        allocator.mpBase = scratch.data();
        allocator.mCapacity = int32_t(scratch.size());
        loaded = track.Serialize(allocator, 0);
    }
};

template <class T>
void FillKeyframed(KeyframedValue<T>& track, const TrackData<T>& data)
{
    for (size_t i = 0; i < data.keys.size(); ++i) {
        KeyframedValueSample<T> s;
        s.mTime = data.times[i];
        s.mValue = data.keys[i];
        s.mTangentMode = eTangentKnot;
        if (i + 1 < data.keys.size())
            s.mRecipTimeToNextSample = 1.0f / (data.times[i + 1] - s.mTime);
        track.mSamples.AppendElement(s);
    }
}

// Every query in order through the value's virtual, as a mixer asks; one key per query.
template <class T>
void Sweep(benchmark::State& state, AnimationValueInterfaceBase& value, const TrackData<T>& data)
{
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const float t : data.queries)
            sum += static_cast<const T*>(value.ComputeValue(t, 1.0f).mpValue)->x;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["allocs"] = benchmark::Counter(double(gHeapRequests.load() - before));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.queries.size()));
}

void BM_SweepKeyframedVector(benchmark::State& state)
{
    KeyframedValue<Vector3> track;
    FillKeyframed(track, VectorData());
    Sweep(state, track, VectorData());
}

void BM_SweepBitPackedVector(benchmark::State& state)
{
    Loaded<CompressedVector3Keys2> l(VectorData().stored);
    if (!l.loaded)
        state.SkipWithError("the track did not load");
    Sweep(state, l.track, VectorData());
    if (l.track.mValues.HasError() || l.track.mTimes.HasError())
        state.SkipWithError("the sweep read past the data");
}

void BM_SweepKeyframedQuaternion(benchmark::State& state)
{
    KeyframedValue<Quaternion> track;
    FillKeyframed(track, RotationData());
    Sweep(state, track, RotationData());
}

void BM_SweepBitPackedQuaternion(benchmark::State& state)
{
    Loaded<CompressedQuaternionKeys2> l(RotationData().stored);
    if (!l.loaded)
        state.SkipWithError("the track did not load");
    Sweep(state, l.track, RotationData());
}

// The last key, then ten keys back: every iteration decodes the track again from key 0.
template <class Track, class T>
void JumpBack(benchmark::State& state, const TrackData<T>& data)
{
    Loaded<Track> l(data.stored);
    if (!l.loaded)
        state.SkipWithError("the track did not load");
    const float end = data.queries.back();
    const float back = data.queries[data.queries.size() - 11];
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        l.track.ComputeValue(end, 1.0f);
        benchmark::DoNotOptimize(l.track.ComputeValue(back, 1.0f).mpValue);
    }
    state.counters["allocs"] = benchmark::Counter(double(gHeapRequests.load() - before));
}

void BM_JumpBackBitPackedVector(benchmark::State& state)
{
    JumpBack<CompressedVector3Keys2>(state, VectorData());
}

void BM_JumpBackBitPackedQuaternion(benchmark::State& state)
{
    JumpBack<CompressedQuaternionKeys2>(state, RotationData());
}

BENCHMARK(BM_SweepKeyframedVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepBitPackedVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpBackBitPackedVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepKeyframedQuaternion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepBitPackedQuaternion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpBackBitPackedQuaternion)->Unit(benchmark::kMicrosecond);

} // namespace
