// A camera of a scene applied to the device as its view and projection.
#include "CameraFixture.h"

#include "foundation/Matrix4.h"

#include <cmath>

namespace scenetest {
namespace {

namespace RD = RenderDevice;

// About +Y by a quarter turn: the camera then looks along world +X.
const Quaternion kDeviceFacingPlusX = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.5707964f);

class RenderDeviceCamera : public CameraFixture {
protected:
    static void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
    static void ExpectNear(const Matrix4& actual, const Matrix4& expected)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual.m[i], expected.m[i], 1e-4f * std::max(1.0f, std::fabs(expected.m[i]))) << i;
    }
    static size_t CountCalls(const std::vector<std::string>& calls, const std::string& call)
    {
        return size_t(std::count(calls.begin(), calls.end(), call));
    }
};

TEST_F(RenderDeviceCamera, ViewLooksAlongTheNodesForwardAndTheProjectionFollowsTheClientArea)
{
    UseClientArea(1024, 768);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam", Vector3(10, 0, 0), kDeviceFacingPlusX);
    ASSERT_NE(camera, nullptr);
    RD::SetCamera(camera);

    // Right-handed: what lies ahead is at negative view depth, up stays up.
    ExpectNear(MatrixTransformCoord(Vector3(15, 2, 0), RD::GetViewMatrix()), Vector3(0, 2, -5));
    ExpectNear(RD::GetCameraPosition(), Vector3(10, 0, 0));
    // The default 60 degrees for a 4:3 picture is 45 vertically: the near plane is
    // 2 * 0.01 * tan(22.5 degrees) high and 4/3 of that wide.
    const Matrix4& projection = RD::GetProjectionMatrix();
    EXPECT_NEAR(projection(1, 1), 1.0f / std::tan(0.39269908f), 1e-4f);
    EXPECT_NEAR(projection(1, 1) / projection(0, 0), 4.0f / 3.0f, 1e-5f);
    // The camera's own matrices are built by the same rules.
    ExpectNear(RD::GetViewMatrix(), camera->GetViewMatrix());
    ExpectNear(RD::GetProjectionMatrix(), camera->GetProjectionMatrix());
}

TEST_F(RenderDeviceCamera, TheForcedWidescreenFrameSetsTheAspectAndBothMatricesReachTheDevice)
{
    UseWidescreenViewport(); // a 1280x1024 window
    Camera* camera = MakeCamera(ActiveRoom(), "Cam", Vector3(0, 1, -3));
    ASSERT_NE(camera, nullptr);
    auto* driver = static_cast<gfx::RecordingDriver*>(RD::GetDriver());
    driver->ClearCalls();
    RD::SetCamera(camera);

    const Matrix4& projection = RD::GetProjectionMatrix();
    EXPECT_NEAR(projection(1, 1) / projection(0, 0), 1.7777778f, 1e-5f);
    EXPECT_EQ(CountCalls(driver->GetCalls(), "SetTransform(View)"), 1u);
    EXPECT_EQ(CountCalls(driver->GetCalls(), "SetTransform(Projection)"), 1u);
    gfx::Matrix sent;
    ASSERT_EQ(RD::GetDevice()->GetTransform(gfx::TransformType::kProjection, sent), gfx::Result::kOk);
    EXPECT_EQ(sent.m[1][1], projection(1, 1));
    ExpectNear(RD::GetCameraPosition(), Vector3(0, 1, -3));
}

TEST_F(RenderDeviceCamera, ACameraThatGivesNoProjectionLeavesEverythingAsItWas)
{
    UseClientArea(800, 600);
    Scene* room = ActiveRoom();
    Camera* first = MakeCamera(room, "First", Vector3(1, 2, 3));
    Camera* second = MakeCamera(room, "Second", Vector3(-5, 0, 0), kDeviceFacingPlusX);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    RD::SetCamera(first);
    const Matrix4 view = RD::GetViewMatrix(), projection = RD::GetProjectionMatrix();

    RD::SetCamera(nullptr);
    // A minimised window has a client area of height 0.
    UseClientArea(800, 0);
    RD::SetCamera(second);
    UseNoWindow();
    RD::SetCamera(second);
    // A camera on no agent has no node to place it.
    UseClientArea(800, 600);
    Camera loose;
    RD::SetCamera(&loose);

    EXPECT_EQ(RD::GetViewMatrix(), view);
    EXPECT_EQ(RD::GetProjectionMatrix(), projection);
    ExpectNear(RD::GetCameraPosition(), Vector3(1, 2, 3));
}

} // namespace
} // namespace scenetest
