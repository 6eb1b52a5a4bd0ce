// Packing 100,000 positions into 256 octree cells against a plain quantiser that codes the same
// points in 8 bits per axis inside their one bounding box, in the same run. The error of each is
// reported as a counter (millimetres, positions spread over a 20 m room).
#include "render/buffers/VertexOctree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const std::vector<Vector3>& Points()
{
    static const std::vector<Vector3> points = [] {
        std::mt19937 random(17);
        // Clustered like props in a room: most points near a few dozen centres.
        std::uniform_real_distribution<float> room(-10.0f, 10.0f);
        std::normal_distribution<float> spread(0.0f, 0.3f);
        std::vector<Vector3> centres;
        for (int i = 0; i < 40; ++i)
            centres.emplace_back(room(random), room(random) * 0.2f + 2.0f, room(random));
        std::vector<Vector3> out;
        for (int i = 0; i < 100000; ++i) {
            const Vector3& c = centres[size_t(i) % centres.size()];
            out.emplace_back(c.x + spread(random), c.y + spread(random), c.z + spread(random));
        }
        return out;
    }();
    return points;
}

void OctreePacking(benchmark::State& state)
{
    const std::vector<Vector3>& points = Points();
    float error = 0.0f;
    for (auto _ : state) {
        VertexOctree::Result r = VertexOctree::Pack(points.data(), int32_t(points.size()));
        error = r.mDisplacement;
        benchmark::DoNotOptimize(r.mWords.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
    state.counters["error_mm"] = error * 1000.0f;
}

void MinMaxQuantiser(benchmark::State& state)
{
    const std::vector<Vector3>& points = Points();
    std::vector<uint32_t> words(points.size());
    float error = 0.0f;
    for (auto _ : state) {
        Vector3 lo = points[0], hi = points[0];
        for (const Vector3& p : points) {
            lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const VertexOctree::Cell cell{lo, hi};
        float worst = 0.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector3& p = points[i];
            words[i] = uint32_t(VertexOctree::Quantize(p.z, lo.z, hi.z)) << 16 |
                       uint32_t(VertexOctree::Quantize(p.y, lo.y, hi.y)) << 8 | VertexOctree::Quantize(p.x, lo.x, hi.x);
            const Vector3 d = p - VertexOctree::Decode(words[i], cell);
            worst = std::max(worst, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
        error = worst;
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
    state.counters["error_mm"] = error * 1000.0f;
}

} // namespace

BENCHMARK(OctreePacking)->Unit(benchmark::kMillisecond);
BENCHMARK(MinMaxQuantiser)->Unit(benchmark::kMillisecond);
