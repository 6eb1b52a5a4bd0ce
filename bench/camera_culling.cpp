// Camera::IsBoxVisible over 10,000 boxes (random sizes, turns and places within 100 units of a
// camera at the origin, a 4:3 picture, 60 degrees) against a straightforward test written here:
// each box's eight corners carried into the world and tested against the six frustum planes
// (the camera's five and the far plane), rejecting on the first plane no corner passes. No box
// reaches the far plane, so both give the same answers; "visible" counts them.
#include "foundation/BoundingBox.h"
#include "foundation/ConsoleCapture.h"
#include "foundation/Transform.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderDevice.h"
#include "scene/Camera.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kBoxes = 10000;

struct Placed {
    BoundingBox mBox;
    Transform mTransform;
    Vector3 mScale;
};

struct Field {
    ConsoleCapture mQuiet;
    Camera mCamera;
    Plane mPlanes[6];
    std::vector<Placed> mBoxes;

    Field()
    {
        RenderDevice::SetClientSizeWithoutWindow(800, 600);
        mCamera.SetNearClip(0.01f);
        mCamera.SetFarClip(200.0f);
        mCamera.SetFOV(60.0f);
        const Plane* world = mCamera.GetWorldPlanes();
        for (int i = 0; i < Camera::eWorldPlaneCount; ++i)
            mPlanes[i] = world[i];
        mPlanes[5] = Plane{Vector3(0, 0, -1), 200.0f};

        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f), size(0.1f, 5.0f), unit(-1.0f, 1.0f),
            scale(0.5f, 2.0f);
        for (int i = 0; i < kBoxes; ++i) {
            Placed p;
            const Vector3 half(size(random), size(random), size(random));
            p.mBox = BoundingBox(-half, half);
            Quaternion turn(unit(random), unit(random), unit(random), unit(random));
            turn.Normalize();
            p.mTransform = Transform(turn, Vector3(place(random), place(random), place(random)));
            p.mScale = Vector3(scale(random), scale(random), scale(random));
            mBoxes.push_back(p);
        }
    }
};

Field& TheField()
{
    static Field sField;
    return sField;
}

bool SixPlaneTest(const Plane (&planes)[6], const Placed& p)
{
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 local = p.mBox.GetCorner(i);
        corners[i] = p.mTransform.TransformPoint(Vector3(local.x * p.mScale.x, local.y * p.mScale.y, local.z * p.mScale.z));
    }
    for (const Plane& plane : planes) {
        bool anyInside = false;
        for (const Vector3& c : corners) {
            if (Dot(plane.mNormal, c) + plane.mD > 0.0f) {
                anyInside = true;
                break;
            }
        }
        if (!anyInside)
            return false;
    }
    return true;
}

void BM_SixPlaneReference(benchmark::State& state)
{
    Field& scene = TheField();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const Placed& p : scene.mBoxes)
            visible += SixPlaneTest(scene.mPlanes, p) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_SixPlaneReference)->Unit(benchmark::kMicrosecond);

void BM_IsBoxVisible(benchmark::State& state)
{
    Field& scene = TheField();
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const Placed& p : scene.mBoxes)
            visible += scene.mCamera.IsBoxVisible(p.mBox, p.mTransform, p.mScale) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(BM_IsBoxVisible)->Unit(benchmark::kMicrosecond);

} // namespace
