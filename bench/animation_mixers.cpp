// Mixing: 100k computes of a rotation mixer (3 priority levels, 8 entries) and of a float mixer
// (2 levels, 4 entries) fed by constant values under playing controllers, against the same
// arithmetic written inline over plain arrays (the weight as the product of three factors, the
// levels' weighted sums, the combination from the lowest level up); and adding then removing
// 10k entries spread over 100 mixers, against the same records pushed onto and erased from one
// std::list per mixer. The counter "allocs" counts heap requests per timed iteration.
#include "animation/AnimationMixer.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"

#include "HeapRequests.h"

#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <vector>

namespace {

// Each timed iteration runs this many computes, so "allocs" covers the whole batch: one heap
// request per compute would show as 100000, not 1.
constexpr int kComputes = 100000;

// A larger mPriority outranks a smaller one. Entries of one priority must sit next to each other,
// since the plain form finds a level as a run of equal priorities.
struct Entry {
    int32_t mPriority;
    float mWeight;
};

// Highest priority first, as the mixer keeps them; no level reaches full weight.
const Entry kRotationEntries[] = {{30, 0.4f}, {30, 0.3f}, {20, 0.5f}, {20, 0.5f},
                                  {20, 0.2f}, {10, 0.9f}, {10, 0.6f}, {10, 0.3f}};
const Entry kFloatEntries[] = {{10, 0.5f}, {10, 0.3f}, {0, 0.9f}, {0, 0.5f}};

// Entry 0 turns 0.3 radians about the y axis and entry 7 turns 2.4, so the blended rotations all
// differ.
Quaternion Rotation(int i)
{
    return Quaternion::FromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.3f * float(i + 1));
}

// A mixer with one constant value and one playing controller per entry.
template <class T>
struct Fed {
    // The mixer is handed raw pointers to the controllers and values. Members are destroyed in
    // reverse order, so declaring mMixer last makes it go first, while both are still alive.
    std::vector<Ptr<PlaybackController>> mControllers;
    // Held through unique_ptr so that a value's address, already given to the mixer, survives the
    // vector growing.
    std::vector<std::unique_ptr<SingleValue<T>>> mValues;
    AnimationMixer<T> mMixer;

    // K is deduced from the table. make receives the entry's index in the table, not the order of
    // adding, so entry i has the same value here and in Plain.
    template <size_t K, class Make>
    Fed(const Entry (&entries)[K], Make make)
    {
        // Added lowest priority first and, within one, in reverse, so the list reads as above.
        for (int i = int(K) - 1; i >= 0; --i) {
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(10.0f);
            c->SetPriority(entries[i].mPriority);
            c->Play();
            mValues.push_back(std::make_unique<SingleValue<T>>());
            mValues.back()->mValue = make(i);
            mMixer.AddValue(c.Get(), mValues.back().get(), entries[i].mWeight);
            mControllers.push_back(c);
        }
    }
};

// The plain form: values, the three weight factors and level boundaries in arrays.
template <class T, size_t K>
struct Plain {
    // The arrays run in table order, highest priority first.
    T mValues[K];
    float mValueContribution[K];
    float mEntryContribution[K];
    float mControllerContribution[K];
    int32_t mPriority[K];

    // The value and controller factors are 1, so each weight equals the table's; they are stored
    // and multiplied anyway to keep the three-factor product in the measured work.
    template <class Make>
    Plain(const Entry (&entries)[K], Make make)
    {
        for (size_t i = 0; i < K; ++i) {
            mValues[i] = make(int(i));
            mValueContribution[i] = 1.0f;
            mEntryContribution[i] = entries[i].mWeight;
            mControllerContribution[i] = 1.0f;
            mPriority[i] = entries[i].mPriority;
        }
    }

    // Blend(result, level, t) and AddScaled(level, value, share) as the mixer's.
    template <class AddScaled, class Blend>
    float Mix(T& out, const T& zero, AddScaled addScaled, Blend blend) const
    {
        // There can be at most one level per entry, so K slots are enough.
        T levelValue[K];
        float levelWeight[K];
        int levels = 0;
        float top = 0.0f;
        size_t i = 0;
        while (i < K) {
            size_t end = i;
            float sum = 0.0f, strongest = 0.0f;
            float w[K];
            for (; end < K && mPriority[end] == mPriority[i]; ++end) {
                // For the rotation table's priority 20 the weights 0.5, 0.5 and 0.2 give a sum of
                // 1.2 but a strongest of 0.5: the sum only normalises the shares, and the
                // strongest stands for the level.
                w[end] = mValueContribution[end] * (mEntryContribution[end] * mControllerContribution[end]);
                sum += w[end];
                strongest = w[end] > strongest ? w[end] : strongest;
            }
            // Makes the shares within a level add up to 1. The level's weights must not sum to
            // zero.
            const float inverse = 1.0f / sum;
            T level = zero;
            for (size_t j = i; j < end; ++j)
                addScaled(level, mValues[j], w[j] * inverse);
            levelValue[levels] = level;
            levelWeight[levels++] = strongest;
            top = strongest > top ? strongest : top;
            // A level at full weight hides everything below it, so lower levels are not computed.
            // The level is already recorded above, which keeps levels at 1 or more after the loop.
            if (strongest > 0.99999f)
                break;
            i = end;
        }
        // Starts from the lowest level reached and blends each higher one over it. Weights are
        // taken relative to the strongest level: the rotation table has 0.4, 0.5 and 0.9, so
        // priority 20 blends in by 0.5 / 0.9 = 0.56, then priority 30 by 0.4 / 0.9 = 0.44, and 0.9
        // is returned.
        T r = levelValue[levels - 1];
        const float inverseTop = 1.0f / top;
        for (int l = levels - 2; l >= 0; --l)
            blend(r, levelValue[l], levelWeight[l] * inverseTop);
        out = r;
        return top;
    }
};

void AddQuaternion(Quaternion& level, const Quaternion& v, float s)
{
    Quaternion q(v.x * s, v.y * s, v.z * s, v.w * s);
    // q and -q are the same rotation, so a term pointing away from the running sum is flipped;
    // otherwise the two would partly cancel. Against the initial zero sum the dot product is 0 and
    // the first term keeps its sign.
    if (q.x * level.x + q.y * level.y + q.z * level.z + q.w * level.w < 0.0f)
        q = -q;
    level = Quaternion(level.x + q.x, level.y + q.y, level.z + q.z, level.w + q.w);
}

void Finish(benchmark::State& state, uint64_t before, int64_t items)
{
    // The caller must read its starting count after all set-up and directly before the timed loop,
    // or the set-up's requests are averaged in.
    state.counters["allocs"] =
        benchmark::Counter(double(gHeapRequests.load() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

template <class T, size_t K, class Make, class Read>
void ComputeMixer(benchmark::State& state, const Entry (&entries)[K], Make make, Read read)
{
    Fed<T> fed(entries, make);
    AnimationValueInterfaceBase* mixer = &fed.mMixer;
    mixer->ComputeValue(0.0f, 1.0f);  // the thread's scratch is made on first use
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kComputes; ++i) {
            const ComputedValue v = mixer->ComputeValue(0.0f, 1.0f);
            // Both the value and the contribution go into the sum, so neither result of the
            // compute is left unused.
            sum += read(*static_cast<const T*>(v.mpValue)) + v.mContribution;
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before, kComputes);
}

void BM_MixerQuaternion(benchmark::State& state)
{
    ComputeMixer<Quaternion>(state, kRotationEntries, &Rotation, [](const Quaternion& q) { return q.w; });
}

void BM_PlainQuaternion(benchmark::State& state)
{
    Plain<Quaternion, 8> plain(kRotationEntries, &Rotation);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kComputes; ++i) {
            // Makes the compiler assume the arrays may have changed, so it cannot work out Mix
            // once and reuse the answer for the other computes.
            benchmark::DoNotOptimize(plain);
            Quaternion q;
            // The zero here is the empty sum that terms are added to, not the identity rotation.
            const float contribution = plain.Mix(q, Quaternion(0, 0, 0, 0), &AddQuaternion,
                                                 [](Quaternion& r, const Quaternion& l, float t) {
                                                     Quaternion::Slerp(r, l, t, r);
                                                 });
            // Weighted sums of quaternions are not of unit length, so the result is normalised
            // once at the end.
            q.Normalize();
            sum += q.w + contribution;
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before, kComputes);
}

float FloatValue(int i)
{
    return float(i * 3 + 1);
}

void BM_MixerFloat(benchmark::State& state)
{
    ComputeMixer<float>(state, kFloatEntries, &FloatValue, [](float f) { return f; });
}

void BM_PlainFloat(benchmark::State& state)
{
    Plain<float, 4> plain(kFloatEntries, &FloatValue);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kComputes; ++i) {
            benchmark::DoNotOptimize(plain);
            float v;
            // With values 1, 4, 7 and 10 the upper level is 2.125 and the lower about 8.07;
            // blending by 0.5 / 0.9 gives about 4.77, with contribution 0.9.
            const float contribution = plain.Mix(
                v, 0.0f, [](float& level, float x, float s) { level += s * x; },
                [](float& r, float l, float t) { r = r + (l - r) * t; });
            sum += v + contribution;
        }
        benchmark::DoNotOptimize(sum);
    }
    Finish(state, before, kComputes);
}

// ---- Adding and removing entries ----

constexpr int kEntries = 10000;
constexpr int kMixers = 100;

struct Feeders {
    std::vector<Ptr<PlaybackController>> mControllers;
    SingleValue<float> mValue;

    Feeders()
    {
        for (int i = 0; i < kEntries; ++i) {
            Ptr<PlaybackController> c = new PlaybackController();
            c->SetLength(10.0f);
            c->Play();
            mControllers.push_back(c);
        }
    }
};

// Built on the first call and shared by both add and remove benchmarks, which call it before
// reading the heap count so that the 10000 controllers stay out of "allocs".
Feeders& GetFeeders()
{
    static Feeders sFeeders;
    return sFeeders;
}

void BM_MixerAddRemove(benchmark::State& state)
{
    Feeders& f = GetFeeders();
    std::vector<AnimationMixer<float>> mixers(kMixers);
    // The entry pool is made on first use.
    mixers[0].AddValue(f.mControllers[0].Get(), &f.mValue);
    // Leaves the mixer empty again, so the timed loop starts with no entries.
    mixers[0].RemoveValue(f.mControllers[0].Get());
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        // Entry 257 goes to mixer 57, and each mixer gets 100 entries. Every entry is removed
        // again within the iteration, so each iteration starts from empty mixers.
        for (int i = 0; i < kEntries; ++i)
            mixers[size_t(i % kMixers)].AddValue(f.mControllers[size_t(i)].Get(), &f.mValue);
        for (int i = 0; i < kEntries; ++i)
            mixers[size_t(i % kMixers)].RemoveValue(f.mControllers[size_t(i)].Get());
    }
    Finish(state, before, kEntries);
}

struct ListEntry {
    PlaybackController* mpController;
    AnimationValueInterfaceBase* mpValue;
    float mContribution;
};

void BM_StdListAddRemove(benchmark::State& state)
{
    Feeders& f = GetFeeders();
    std::vector<std::list<ListEntry>> lists(kMixers);
    // A list iterator stays valid while other elements come and go, so each erase goes straight to
    // its node without a search.
    std::vector<std::list<ListEntry>::iterator> where(kEntries);
    const uint64_t before = gHeapRequests.load();
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i) {
            std::list<ListEntry>& list = lists[size_t(i % kMixers)];
            where[size_t(i)] = list.insert(list.begin(), ListEntry{f.mControllers[size_t(i)].Get(), &f.mValue, 1.0f});
        }
        // Erases in the order of insertion; as inserts go to the front, each erase takes the last
        // node of its list.
        for (int i = 0; i < kEntries; ++i)
            lists[size_t(i % kMixers)].erase(where[size_t(i)]);
    }
    Finish(state, before, kEntries);
}

BENCHMARK(BM_PlainQuaternion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerQuaternion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdListAddRemove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerAddRemove)->Unit(benchmark::kMicrosecond);

} // namespace
