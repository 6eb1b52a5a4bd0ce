// RenderDevice::SetCamera (the camera's node turned into a right-handed view, its field of view
// and the game window's shape into a projection, both kept) against building the same two
// matrices directly from values at hand, in the same run; with the heap requests made per call.
// No device is made, so neither side sends its matrices anywhere.
#include "HeapRequests.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/Matrix4.h"
#include "foundation/Transform.h"
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace RD = RenderDevice;

namespace {

struct Setup {
    ConsoleCapture mQuiet;
    Ptr<Agent> mpAgent;
    Camera mCamera;

    Setup()
    {
        RenderDevice::SetClientSizeWithoutWindow(1024, 768);
        mpAgent = Agent::Create(String("BenchCamera"), nullptr);
        if (mpAgent && mpAgent->mpNode) {
            mpAgent->mpNode->SetLocalPosition(Vector3(3, 1.5f, -8));
            mpAgent->mpNode->SetLocalRotation(Quaternion::FromAxisAngle(Vector3::Up, 0.6f));
        }
        mCamera.SetAgent(mpAgent.Get());
        mCamera.SetNearClip(0.05f);
        mCamera.SetFarClip(300.0f);
        mCamera.SetFOV(60.0f);
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

void BM_BuildMatricesDirectly(benchmark::State& state)
{
    Setup& setup = Get();
    Node& node = *setup.mpAgent->mpNode;
    const float fovY = 60.0f / (4.0f / 3.0f) * 0.017453292f, zNear = 0.05f, zFar = 300.0f;
    Matrix4 view, projection;
    Vector3 position;
    const uint64_t heapBefore = gHeapRequests.load();
    for (auto _ : state) {
        const Transform& world = node.GetWorldTransform();
        Vector3 forward, up;
        Quaternion::RotateVector(forward, Vector3::Forward, world.mRot);
        Quaternion::RotateVector(up, Vector3::Up, world.mRot);
        view = MatrixLookAtRH(world.mTrans, world.mTrans + forward, up);
        position = world.mTrans;
        const float height = 2.0f * zNear * std::tan(fovY * 0.5f);
        projection = MatrixPerspectiveRH(height * 1024.0f / 768.0f, height, zNear, zFar);
        benchmark::DoNotOptimize(view);
        benchmark::DoNotOptimize(projection);
        benchmark::DoNotOptimize(position);
    }
    state.counters["heap/call"] =
        benchmark::Counter(double(gHeapRequests.load() - heapBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildMatricesDirectly);

void BM_SetCamera(benchmark::State& state)
{
    Setup& setup = Get();
    const uint64_t heapBefore = gHeapRequests.load();
    for (auto _ : state) {
        RD::SetCamera(&setup.mCamera);
        benchmark::DoNotOptimize(RD::GetProjectionMatrix());
    }
    state.counters["heap/call"] =
        benchmark::Counter(double(gHeapRequests.load() - heapBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetCamera);

} // namespace
