// The world, view and projection matrices kept beside the device: placements, axes and the 2D
// drawing transforms.
#include "RenderDeviceFixture.h"

#include "foundation/Matrix4.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

namespace RD = RenderDevice;

// Every ordered comparison with a NaN is false, so a result that picked one up fails the Near
// checks instead of slipping through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class RenderDeviceTransforms : public RenderDeviceFixture {
protected:
    // Compares each component on its own, so the tolerance bounds a box around the point and not a
    // distance. A NaN on either side makes the test false.
    static bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance;
    }
    // The matrix the device holds for that slot, as the kept type.
    Matrix4 DeviceMatrix(gfx::TransformType type) const
    {
        // The device has its own matrix type, so the elements are copied as raw bytes. This needs
        // both types to keep their elements in the same order.
        gfx::Matrix sent;
        EXPECT_EQ(RD::GetDevice()->GetTransform(type, sent), gfx::Result::kOk);
        Matrix4 out;
        std::memcpy(out.m, sent.m, sizeof(out.m));
        return out;
    }
};

TEST_F(RenderDeviceTransforms, WorldTransformScalesRotatesThenPlacesAndReachesTheDevice)
{
    CreateStarted();
    // A quarter turn about +Y takes +X to -Z.
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3::Up, 1.5707964f);
    const Vector3 place(10, 20, 30);

    RD::SetWorldTransform(place, quarter, Vector3(2, 3, 4));
    // The order shows in the numbers: (1, 0, 0) is scaled by 2 to (2, 0, 0), turned to (0, 0, -2),
    // then moved to (10, 20, 28). Turning before scaling would use the Z factor 4 and give 26.
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(1, 0, 0), RD::GetWorldMatrix()), Vector3(10, 20, 28)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 1, 0), RD::GetWorldMatrix()), Vector3(10, 23, 30)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, 1), RD::GetWorldMatrix()), Vector3(14, 20, 30)));
    // Counted before the second SetWorldTransform below, which would add its own call.
    EXPECT_EQ(CountCalls("SetTransform(World)"), 1u);
    EXPECT_EQ(DeviceMatrix(gfx::TransformType::kWorld), RD::GetWorldMatrix());

    // One factor on all three axes is the same as three equal ones.
    Matrix4 uniform, threeAxes;
    // MakeTransform fills its first argument and returns a reference to that same object, hence
    // the comparison of addresses.
    EXPECT_EQ(&RD::MakeTransform(uniform, place, quarter, 1.5f), &uniform);
    RD::MakeTransform(threeAxes, place, quarter, Vector3(1.5f, 1.5f, 1.5f));
    EXPECT_EQ(uniform, threeAxes);
    RD::SetWorldTransform(place, quarter, 1.5f);
    EXPECT_EQ(RD::GetWorldMatrix(), uniform);
}

TEST_F(RenderDeviceTransforms, WorldFromAxesTakesTheRowsScaledEach)
{
    CreateStarted();
    const Vector3 x(0, 1, 0), y(-1, 0, 0), z(0, 0, 1), place(5, -5, 2);
    // The axes become rows, each with its own factor: x is (0, 1, 0) * 2, so the point (1, 0, 0)
    // lands at (5, -5 + 2, 2).
    RD::SetWorldFromAxes(place, x, y, z, 2, 3, 0.5f);
    const Matrix4& world = RD::GetWorldMatrix();
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(1, 0, 0), world), Vector3(5, -3, 2)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 1, 0), world), Vector3(2, -5, 2)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, 1), world), Vector3(5, -5, 2.5f)));
    // The last column stays 0, 0, 0, 1, so points are moved without a perspective divide.
    EXPECT_EQ(world(0, 3), 0.0f);
    EXPECT_EQ(world(3, 3), 1.0f);
    EXPECT_EQ(DeviceMatrix(gfx::TransformType::kWorld), world);
}

TEST_F(RenderDeviceTransforms, TwoDimensionalTransformsChangeOnlyTheKeptMatrices)
{
    CreateStarted();
    RD::Setup2DTransforms(0.25f, 0.5f, 0.5f, 0.25f);
    EXPECT_EQ(RD::GetViewMatrix(), Matrix4());
    // The unit square lands at (0.25, 0.5) to (0.75, 0.75), which the projection puts in clip
    // space, the near plane at depth 0.
    const Matrix4 toClip = RD::GetWorldMatrix() * RD::GetViewMatrix() * RD::GetProjectionMatrix();
    // Clip x is 2 * 0.25 - 1 = -0.5 and clip y is 2 * 0.5 - 1 = 0, with no flip of y. Depth 0.01
    // maps to 0 and depth 100 to 1.
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, 0.01f), toClip), Vector3(-0.5f, 0, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(1, 1, 100), toClip), Vector3(0.5f, 0.5f, 1)));
    EXPECT_EQ(CountCalls("SetTransform"), 0u);
    EXPECT_EQ(DeviceMatrix(gfx::TransformType::kProjection), Matrix4());
}

TEST_F(RenderDeviceTransforms, ValuesThatAreNotNumbersKeepTheMatrices)
{
    CreateStarted();
    RD::SetWorldTransform(Vector3(1, 2, 3), Quaternion(), 2.0f);
    RD::Setup2DTransforms(0, 0, 1, 1);
    const Matrix4 world = RD::GetWorldMatrix(), projection = RD::GetProjectionMatrix();
    // The valid world transform above reached the device, so its call must leave the log before
    // the count of zero below means anything.
    mpDriver->ClearCalls();

    RD::SetWorldTransform(Vector3(), Quaternion(), kNaN);
    // Infinity is refused like NaN, even when it sits in a single component.
    RD::SetWorldTransform(Vector3(), Quaternion(), Vector3(1, INFINITY, 1));
    RD::SetWorldFromAxes(Vector3(), Vector3::Right, Vector3::Up, Vector3::Forward, 1, 1, kNaN);
    RD::Setup2DTransforms(kNaN, 0, 1, 1);
    EXPECT_EQ(RD::GetWorldMatrix(), world);
    EXPECT_EQ(RD::GetProjectionMatrix(), projection);
    EXPECT_EQ(CountCalls("SetTransform"), 0u);
    EXPECT_TRUE(RenderLine("SetWorldTransform scale: nan"));
    EXPECT_TRUE(RenderLine("SetWorldFromAxes scale"));
    EXPECT_TRUE(RenderLine("Setup2DTransforms: nan 0 1 1 is not usable, the transforms are kept"));
}

TEST_F(RenderDeviceTransforms, WithoutADeviceOnlyTheKeptMatricesChange)
{
    // CreateStarted is left out on purpose here: the kept matrix must follow the call with no
    // device to send it to.
    RD::SetWorldTransform(Vector3(7, 0, 0), Quaternion(), 1.0f);
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(), RD::GetWorldMatrix()), Vector3(7, 0, 0)));
}

} // namespace
