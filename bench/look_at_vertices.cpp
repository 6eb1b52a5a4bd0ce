// Vertex blends and look-at turns: a lerp of one 10k-vertex position sample toward another
// against the same blend written as a plain float loop over two arrays; and the constrained
// look-at turn (four constraints) of 1,000 directions against the same yaw and pitch computed
// inline with atan2 and turned into the same rotation.
#include "animation/Procedural_LookAt.h"
#include "animation/ZarnVertexBufferSample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kVertices = 10000;
constexpr int kDirections = 1000;

// Both samples repeat the ramp 0 to 96 over their floats, times the scale, so a blend from scale 1
// to scale 2 starts with a gap wherever the ramp is not zero.
ZarnPositionSample Filled(float scale)
{
    ZarnPositionSample sample;
    ZarnVertexSampleDataBase* data = sample.GetData();
    data->Resize(kVertices);
    float* f = data->GetFloats();
    for (int i = 0; i < kVertices * 3; ++i)
        f[i] = scale * float(i % 97);
    return sample;
}

void BM_SampleLerp(benchmark::State& state)
{
    ZarnPositionSample a = Filled(1.0f);
    const ZarnPositionSample b = Filled(2.0f);
    for (auto _ : state) {
        a.Lerp(b, 0.5f);
        benchmark::DoNotOptimize(a.mpData->mpData);
        // Makes the compiler treat the blended floats as read, so their stores cannot be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SampleLerp);

void BM_PlainLerp(benchmark::State& state)
{
    std::vector<float> p(kVertices * 3);
    std::vector<float> q(kVertices * 3);
    for (int i = 0; i < kVertices * 3; ++i) {
        p[size_t(i)] = float(i % 97);
        q[size_t(i)] = 2.0f * float(i % 97);
    }
    for (auto _ : state) {
        float* pp = p.data();
        const float* qq = q.data();
        // The result stays in p and is never reset, so each iteration halves the remaining gap: a
        // float of 1 heading for 2 becomes 1.5, then 1.75.
        for (int i = 0; i < kVertices * 3; ++i)
            pp[i] = pp[i] + (qq[i] - pp[i]) * 0.5f;
        benchmark::DoNotOptimize(pp);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLerp);

std::vector<Vector3> Directions()
{
    std::vector<Vector3> out;
    for (int i = 0; i < kDirections; ++i) {
        const float yaw = -1.5f + 3.0f * float(i) / kDirections;
        // 37 shares no factor with 1000, so every pitch step occurs exactly once, in an order
        // unrelated to the steadily rising yaw: i = 1 gives -0.7408, i = 28 gives -0.7424.
        const float pitch = -0.8f + 1.6f * float((i * 37) % kDirections) / kDirections;
        // A unit vector with y up and zero yaw along z; pitch stays within 0.8 radians, so its
        // cosine is positive and atan2(x, z) recovers the yaw.
        out.emplace_back(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    }
    return out;
}

const Procedural_LookAt::Constraint kConstraints[4] = {
    {30, -30, 35, -20, 0, 0}, {60, 30, 20, -10, 2, 0}, {-30, -60, 20, -10, -2, 1}, {90, -90, 10, -5, 0, 0}};

void BM_LookAtTurn(benchmark::State& state)
{
    const std::vector<Vector3> directions = Directions();
    for (auto _ : state) {
        for (const Vector3& v : directions)
            benchmark::DoNotOptimize(Procedural_LookAt::ConstrainedRotation(v, kConstraints, 4, -1));
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_LookAtTurn);

void BM_InlineTurn(benchmark::State& state)
{
    const std::vector<Vector3> directions = Directions();
    for (auto _ : state) {
        for (const Vector3& v : directions) {
            float yaw = std::atan2(v.x, v.z) * 57.29578f;
            float pitch = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)) * 57.29578f;
            // The limits are the first four numbers of the first row of kConstraints, in degrees:
            // a direction with x = z has a yaw of 45 and is held at 30.
            yaw = yaw < -30.0f ? -30.0f : (yaw > 30.0f ? 30.0f : yaw);
            pitch = pitch < -20.0f ? -20.0f : (pitch > 35.0f ? 35.0f : pitch);
            Quaternion q;
            // Upward pitch is positive above, so it is negated for the x angle; both angles return
            // to radians.
            q.SetEuler(-pitch * 0.017453292f, yaw * 0.017453292f, 0.0f);
            benchmark::DoNotOptimize(q);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDirections);
}
BENCHMARK(BM_InlineTurn);

} // namespace
