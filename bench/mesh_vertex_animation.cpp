// A mesh's vertex animation: 10,000 animated positions mixed from two samples of equal priority
// and weight by RenderObject_Mesh::UpdateAnimatedValues and written into the object's animated
// position buffer, against a plain loop that writes the same weighted sum of the two arrays into
// that buffer. Same run, on the recording device.
#include "animation/PlaybackController.h"
#include "animation/ZarnVertexSampleValues.h"
#include "meta/MetaTypeRegistration.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"
#include "render/mesh/MeshBuilder.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "resources/ObjCacheMgr.h"
#include "render/objects/RenderObject_Mesh.h"

#include "gfx/RecordingDriver.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Compares the engine's mixing of vertex samples with a hand-written loop over the same data. Get
// builds one static Setup, shared by both benchmarks: a cached mesh, a render object that uses it,
// and two samples attached to the object through their own controllers. The plain loop reads
// copies of the sample data in mArrays and writes to the object's own buffer, so both paths have
// the same input and the same destination.
constexpr int kVertices = 10000;

// A sample that answers itself at full contribution.
class SampleValue : public AnimatedValueInterface<ZarnPositionSample> {
public:
    // The result points at the stored value and ignores both arguments, so producing a sample
    // costs next to nothing and the timing is left to the mixing.
    ComputedValue ComputeValue(float, float) override { return {&mCurrentValue, 1.0f}; }
};

struct Setup {
    RenderPreferenceValues mPrefs;
    ObjCacheMgr* mpCache = nullptr;
    Handle<D3DMesh> mMesh;
    std::unique_ptr<RenderObject_Mesh> mpObject;
    SampleValue mValues[2];
    Ptr<PlaybackController> mControllers[2];
    std::vector<float> mArrays[2];
    // Becomes true only after both samples are attached. Get returns the same object on failure,
    // so callers must test this before using the members.
    bool mbReady = false;
};

Setup& Get()
{
    static Setup setup;
    if (setup.mbReady)
        return setup;
    Meta::InitializeTypes();
    UseBenchPreferences(setup.mPrefs);
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
    if (!RenderDevice::CreateDevice(nullptr))
        return setup;
    setup.mpCache = new ObjCacheMgr();
    std::vector<float> positions(size_t(kVertices) * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i % 97) * 0.125f;
    auto* mesh = new D3DMesh;
    mesh->mName = "wave";
    if (!MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions.data(), kVertices, 12, false))
        return setup;
    // One entry spans all the vertices; its name is the one both samples are given below.
    mesh->mVertexAnimations.AppendElement(D3DMesh::VertexAnimation{Symbol("wave"), 0, kVertices});
    mesh->mAnimatedVertexCount = kVertices;
    // The render object takes its mesh by handle, so the mesh goes into the cache first.
    setup.mMesh = Handle<D3DMesh>(setup.mpCache->AddCachedObject<D3DMesh>(String("wave.d3dmesh"), mesh));
    setup.mpObject = std::make_unique<RenderObject_Mesh>(nullptr, nullptr);
    setup.mpObject->SetMesh(setup.mMesh);
    setup.mpObject->PrepareToDraw();
    for (int s = 0; s < 2; ++s) {
        std::vector<float>& array = setup.mArrays[s];
        array.resize(size_t(kVertices) * 3);
        // For i = 50 the samples hold 150 % 101 = 49, so 0.49, and 200 % 101 = 99, so 0.99; an
        // equal mix gives 0.74.
        for (size_t i = 0; i < array.size(); ++i)
            array[i] = float((i * (s + 3)) % 101) * 0.01f;
        ZarnVertexSampleDataBase* data = setup.mValues[s].mCurrentValue.GetData();
        // Resized before the copy so that mpData has room for 10,000 x 12 = 120,000 bytes.
        data->Resize(kVertices);
        std::memcpy(data->mpData, array.data(), array.size() * 4);
        setup.mValues[s].mName = Symbol("wave");
        setup.mValues[s].SetKind(65);
        // Neither controller is given a priority or weight of its own, which is what the fixed 0.5
        // factors of the plain loop rely on.
        setup.mControllers[s] = new PlaybackController();
        setup.mControllers[s]->SetLength(10.0f);
        setup.mControllers[s]->Play();
        if (!setup.mpObject->AddAnimatedVertexValue(setup.mControllers[s].Get(), &setup.mValues[s]))
            return setup;
    }
    setup.mbReady = true;
    return setup;
}

void BM_PlainWeightedSum(benchmark::State& state)
{
    Setup& setup = Get();
    // mpObject is still null if set-up stopped early, for example without a device, hence the test
    // before the member is read.
    ZarnVertexBuffer* buffer = setup.mpObject ? setup.mpObject->mpAnimatedPositions : nullptr;
    if (!setup.mbReady || buffer == nullptr) {
        state.SkipWithError("no set-up");
        return;
    }
    const float* a = setup.mArrays[0].data();
    const float* b = setup.mArrays[1].data();
    for (auto _ : state) {
        if (!buffer->Lock(0))
            break;
        auto* out = reinterpret_cast<float*>(buffer->GetLockedData());
        for (size_t i = 0; i < size_t(kVertices) * 3; ++i)
            out[i] = 0.5f * a[i] + 0.5f * b[i];
        buffer->Unlock();
        // Makes the compiler treat the written buffer as observed, so the loop cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void BM_MixedVertexAnimation(benchmark::State& state)
{
    Setup& setup = Get();
    if (!setup.mbReady) {
        state.SkipWithError("no set-up");
        return;
    }
    for (auto _ : state) {
        setup.mpObject->UpdateAnimatedValues();
        benchmark::DoNotOptimize(setup.mpObject->mbPositionsAnimated);
    }
    // Without this check, an update that mixed nothing would pass for a very fast one.
    if (!setup.mpObject->mbPositionsAnimated)
        state.SkipWithError("nothing was written");
}

} // namespace

BENCHMARK(BM_PlainWeightedSum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedVertexAnimation)->Unit(benchmark::kMicrosecond);
