// Software skinning: one triangle set of 10,002 vertices, each weighted over three of 18 bones,
// skinned by D3DMesh::SoftwareSkin, against a plain loop of the same matrix-vector products over
// arrays. Same run, on the recording device (the mesh's streams are its managed buffers).
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/mesh/D3DMesh.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Both benchmarks share one static Setup, which Get fills on first use. The positions, weights and
// bone bytes are generated into arrays and then copied into the mesh's vertex buffers, so the
// plain loop over the arrays and SoftwareSkin over the buffers work on the same input and the same
// bone matrices. mbReady is set only after the last step, and each benchmark checks it before its
// timed loop.
constexpr int kVertices = 10002;
constexpr int kBones = D3DMesh::kSkinningPaletteSize;

struct Setup {
    RenderPreferenceValues mPrefs;
    D3DMesh mMesh;
    Matrix4 mBones[kBones];
    std::vector<float> mPositions, mWeights;
    // Four bytes per vertex to match the buffer's stride; three are used and the fourth stays 0
    // from the resize.
    std::vector<uint8_t> mBoneBytes;
    bool mbReady = false;
};

// A failed step returns early with mbReady still false, so callers must test it; the next call
// then starts the set-up again.
Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    // Preferences and driver are put in place before CreateDevice, and the buffers are created
    // only once the device exists.
    UseBenchPreferences(setup.mPrefs);
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr))
        return setup;
    for (int b = 0; b < kBones; ++b) {
        Matrix4& m = setup.mBones[b];
        const float angle = 0.1f * float(b);
        m(0, 0) = std::cos(angle), m(0, 1) = std::sin(angle);
        m(1, 0) = -std::sin(angle), m(1, 1) = std::cos(angle);
        // Row 3 holds the translation, which the plain loop adds as m(3, column). Bone 2 turns by
        // 0.2 radians about z and moves by (2, 1, -2).
        m(3, 0) = float(b), m(3, 1) = 0.5f * float(b), m(3, 2) = -float(b);
    }
    setup.mPositions.resize(size_t(kVertices) * 3);
    setup.mWeights.resize(size_t(kVertices) * 3);
    setup.mBoneBytes.resize(size_t(kVertices) * 4);
    for (int v = 0; v < kVertices; ++v) {
        for (int k = 0; k < 3; ++k) {
            // Coordinates run from 0 to 1: vertex 10 gets 0.30, 0.40 and 0.50.
            setup.mPositions[size_t(v) * 3 + size_t(k)] = float((v * (k + 3)) % 101) * 0.01f;
            // Stored as bone index times 4, which the plain loop divides out again. Vertex 0 uses
            // bones 0, 5 and 10, stored as 0, 20 and 40; with 18 bones the largest value is 68,
            // well within a byte.
            setup.mBoneBytes[size_t(v) * 4 + size_t(k)] = uint8_t(4 * ((v + 5 * k) % kBones));
        }
        // The weights sum to 1, so the result is a weighted average of the three transformed
        // positions.
        setup.mWeights[size_t(v) * 3 + 0] = 0.5f;
        setup.mWeights[size_t(v) * 3 + 1] = 0.3f;
        setup.mWeights[size_t(v) * 3 + 2] = 0.2f;
    }
    auto* positions = new ZarnVertexBuffer;
    auto* weights = new ZarnVertexBuffer;
    auto* bones = new ZarnVertexBuffer;
    auto* indices = new ZarnIndexBuffer;
    if (!positions->Create(kVertices, 12, 1, 0) || !weights->Create(kVertices, 12, 1, 0) ||
        !bones->Create(kVertices, 4, 1, 0) || !indices->Create(kVertices, ZarnIndexBuffer::kFormatIndex16))
        return setup;
    if (!positions->Lock(0) || !weights->Lock(0) || !bones->Lock(0) || !indices->Lock())
        return setup;
    std::memcpy(positions->GetLockedData(), setup.mPositions.data(), setup.mPositions.size() * 4);
    std::memcpy(weights->GetLockedData(), setup.mWeights.data(), setup.mWeights.size() * 4);
    std::memcpy(bones->GetLockedData(), setup.mBoneBytes.data(), setup.mBoneBytes.size());
    for (int v = 0; v < kVertices; ++v) {
        // The highest index is 10,001, which fits 16 bits; more than 65,536 vertices would wrap
        // here and need another index format.
        const uint16_t index = uint16_t(v);
        std::memcpy(indices->GetLockedData() + 2 * v, &index, 2);
    }
    positions->Unlock();
    weights->Unlock();
    bones->Unlock();
    indices->Unlock();
    D3DMesh& mesh = setup.mMesh;
    mesh.SetVertexBuffer(0, positions);
    mesh.SetVertexBuffer(3, weights);
    mesh.SetVertexBuffer(4, bones);
    mesh.SetIndexBuffer(indices);
    mesh.mbDeformable = true;
    mesh.mName = "bench.d3dmesh";
    mesh.mTriangleSets.Resize(1);
    // 3,334 triangles. The indices simply count up, so no two triangles share a vertex.
    mesh.mTriangleSets[0].mNumPrimitives = kVertices / 3;
    mesh.mTriangleSets[0].mMaxVertIndex = kVertices - 1;
    setup.mbReady = true;
    return setup;
}

void BM_PlainMatrixVectorLoop(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<Vector3> out(kVertices);
    for (auto _ : state) {
        for (int v = 0; v < kVertices; ++v) {
            const float* p = &s.mPositions[size_t(v) * 3];
            const float* w = &s.mWeights[size_t(v) * 3];
            Vector3 sum(0, 0, 0);
            for (int j = 0; j < 3; ++j) {
                const Matrix4& m = s.mBones[s.mBoneBytes[size_t(v) * 4 + size_t(j)] / 4];
                // The position is a row vector with an implied fourth component of 1, so the
                // translation is added in full before the bone's weight scales the sum.
                sum += Vector3(p[0] * m(0, 0) + p[1] * m(1, 0) + p[2] * m(2, 0) + m(3, 0),
                               p[0] * m(0, 1) + p[1] * m(1, 1) + p[2] * m(2, 1) + m(3, 1),
                               p[0] * m(0, 2) + p[1] * m(1, 2) + p[2] * m(2, 2) + m(3, 2)) *
                       w[j];
            }
            out[size_t(v)] = sum;
        }
        // Together with the clobber, this makes the stored results count as used, so the loop
        // cannot be optimized away.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SoftwareSkin(benchmark::State& state)
{
    Setup& s = Get();
    if (!s.mbReady) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        if (!s.mMesh.SoftwareSkin(s.mBones, kBones, s.mMesh.mTriangleSets[0])) {
            state.SkipWithError("not skinned");
            return;
        }
        benchmark::DoNotOptimize(&s.mMesh.mSkinnedPositions[0]);
        benchmark::ClobberMemory();
    }
    // Counted in vertices, as in the plain loop, so the two item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kVertices);
}

} // namespace

BENCHMARK(BM_PlainMatrixVectorLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareSkin)->Unit(benchmark::kMicrosecond);
