// Sampling keyframed tracks (KeyframedValue<T>::ComputeValue, through the value's virtual, as
// mixers call it) against std::upper_bound over a plain array of times followed by a lerp or a
// slerp over a plain array of values: the same 1000 keys, the same 1M sample times, increasing
// (a playing animation) or at random (scrubbing). Every key is a knot, so both sides blend the
// two keys around the time. The counter "allocs" counts heap requests made while sampling.
#include "animation/KeyframedValue.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kKeys = 1000;
constexpr int kSamples = 1000000;

// times, floats and rotations run in parallel: index i is one key, with its time and its value of
// either type. increasing and random hold the sample times, kSamples of each.
struct Keys {
    std::vector<float> times;
    std::vector<float> floats;
    std::vector<Quaternion> rotations;
    std::vector<float> increasing;
    std::vector<float> random;
};

// Four independent normal draws, normalised, give a unit quaternion with no favoured direction, so
// the rotations are spread evenly.
Quaternion RandomRotation(std::mt19937& rng)
{
    std::normal_distribution<float> n;
    Quaternion q(n(rng), n(rng), n(rng), n(rng));
    q.Normalize();
    return q;
}

const Keys& GetKeys()
{
    // Built once, on the first call. The benchmarks reach it before their timed loops start, so
    // neither the building nor its heap requests enter the results.
    static const Keys keys = [] {
        Keys k;
        // The fixed seed makes each run sample the same keys at the same times.
        std::mt19937 rng(41);
        // Gaps stay above zero, so key times strictly increase. Both the reciprocal in FillTrack
        // and the division in SampleArrays depend on that.
        std::uniform_real_distribution<float> gap(0.02f, 0.06f);
        std::uniform_real_distribution<float> value(-100.0f, 100.0f);
        float t = 0.0f;
        for (int i = 0; i < kKeys; ++i) {
            k.times.push_back(t);
            k.floats.push_back(value(rng));
            k.rotations.push_back(RandomRotation(rng));
            t += gap(rng);
        }
        const float last = k.times.back();
        std::uniform_real_distribution<float> anywhere(0.0f, last);
        for (int i = 0; i < kSamples; ++i) {
            // Starts exactly on the first key and stops just short of the last, since i / kSamples
            // reaches at most 0.999999.
            k.increasing.push_back(last * float(i) / float(kSamples));
            k.random.push_back(anywhere(rng));
        }
        return k;
    }();
    return keys;
}

template <class T>
void FillTrack(KeyframedValue<T>& track, const std::vector<T>& values)
{
    const Keys& k = GetKeys();
    for (int i = 0; i < kKeys; ++i) {
        KeyframedValueSample<T> s;
        s.mTime = k.times[size_t(i)];
        s.mValue = values[size_t(i)];
        s.mTangentMode = eTangentKnot;
        // The last key has no successor, so its reciprocal keeps the default. For the others, a
        // gap of 0.04 gives 25.
        if (i + 1 < kKeys)
            s.mRecipTimeToNextSample = 1.0f / (k.times[size_t(i) + 1] - s.mTime);
        track.mSamples.AppendElement(s);
    }
}

const std::vector<float>& Times(bool random)
{
    return random ? GetKeys().random : GetKeys().increasing;
}

// requestsBefore must be read after the track and the sample times exist, or their allocations
// would be counted. "allocs" is the total over all iterations, not a figure per iteration.
void Finish(benchmark::State& state, uint64_t requestsBefore)
{
    const uint64_t requests = gHeapRequests.load() - requestsBefore;
    state.counters["allocs"] = benchmark::Counter(double(requests));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

// Sums what read takes of each sampled value, so nothing is optimised away.
template <class T, class Read>
void SampleTrack(benchmark::State& state, const std::vector<T>& values, Read read)
{
    KeyframedValue<T> track;
    FillTrack(track, values);
    // The result comes back through an untyped pointer, so the cast in the loop must name the same
    // T as the track.
    AnimationValueInterfaceBase* value = &track;
    const std::vector<float>& times = Times(state.range(0) != 0);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const float t : times)
            sum += read(*static_cast<const T*>(value->ComputeValue(t, 1.0f).mpValue));
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before);
}

// blend writes its result through its last argument, which lets the lerp lambda and
// Quaternion::Slerp fit the same call.
template <class T, class Blend, class Read>
void SampleArrays(benchmark::State& state, const std::vector<T>& values, Blend blend, Read read)
{
    const std::vector<float>& keyTimes = GetKeys().times;
    const std::vector<float>& times = Times(state.range(0) != 0);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const float t : times) {
            // hi is the first key strictly later than t, so a time exactly on a key blends from
            // that key with u = 0. With keys at 0, 0.04 and 0.08, t = 0.05 gives hi = 2 and u =
            // 0.25.
            const size_t hi = size_t(std::upper_bound(keyTimes.begin(), keyTimes.end(), t) - keyTimes.begin());
            T v;
            // The two end cases hold the first or last value, and keep hi - 1 and hi inside the
            // arrays.
            if (hi == 0) {
                v = values.front();
            } else if (hi == keyTimes.size()) {
                v = values.back();
            } else {
                const float u = (t - keyTimes[hi - 1]) / (keyTimes[hi] - keyTimes[hi - 1]);
                blend(values[hi - 1], values[hi], u, v);
            }
            sum += read(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before);
}

float ReadFloat(float v)
{
    return v;
}

// One component is enough to make the sum depend on each sampled rotation, and it costs both sides
// the same.
float ReadW(const Quaternion& q)
{
    return q.w;
}

void BM_KeyframedFloat(benchmark::State& state)
{
    SampleTrack(state, GetKeys().floats, &ReadFloat);
}

void BM_UpperBoundLerp(benchmark::State& state)
{
    SampleArrays(
        state, GetKeys().floats, [](float a, float b, float u, float& out) { out = a + (b - a) * u; }, &ReadFloat);
}

void BM_KeyframedQuaternion(benchmark::State& state)
{
    SampleTrack(state, GetKeys().rotations, &ReadW);
}

void BM_UpperBoundSlerp(benchmark::State& state)
{
    SampleArrays(state, GetKeys().rotations, &Quaternion::Slerp, &ReadW);
}

// Argument 0: increasing times; 1: random times.
BENCHMARK(BM_UpperBoundLerp)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyframedFloat)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperBoundSlerp)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyframedQuaternion)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
