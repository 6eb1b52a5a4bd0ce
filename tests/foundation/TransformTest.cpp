#include "foundation/Matrix4.h"
#include "foundation/Transform.h"

#include "MathExpect.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(Transform, PlacesRotationThenTranslationAndComposes)
{
    const Transform t;
    EXPECT_EQ(t.mRot, Quaternion());
    EXPECT_EQ(t.mTrans, Vector3());

    const Transform parent(Quaternion::FromAxisAngle(Vector3::Up, 1.5707964f), Vector3(10, 0, 0));
    const Transform child(Quaternion::FromAxisAngle(Vector3::Right, 0.4f), Vector3(0, 0, 2));
    EXPECT_TRUE(Near(parent.TransformPoint(Vector3(0, 0, 1)), Vector3(11, 0, 0)));
    const Vector3 p(0.3f, -1, 2);
    EXPECT_TRUE(Near((parent * child).TransformPoint(p), parent.TransformPoint(child.TransformPoint(p))));
    EXPECT_TRUE(Near(parent.InverseTransformPoint(parent.TransformPoint(p)), p));
    EXPECT_TRUE(Near(parent.Inverse().TransformPoint(parent.TransformPoint(p)), p));
}

TEST(Matrix4, DefaultIsIdentityAndProductsAreRowByColumn)
{
    const Matrix4 identity;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identity.m[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f) << i;
    Matrix4 a;
    a(0, 1) = 2;  // row 0 picks up twice row 1 of the right-hand matrix
    Matrix4 b;
    b(1, 3) = 5;
    const Matrix4 ab = a * b;
    EXPECT_EQ(ab(0, 3), 10.0f);
    EXPECT_EQ(ab(0, 1), 2.0f);
    EXPECT_EQ(ab(1, 3), 5.0f);
    EXPECT_EQ(a * identity, a);
}

TEST(Matrix4, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    const Vector3 eye(3, 2, 1);
    const Matrix4 view = MatrixLookAtRH(eye, eye + Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(Near(MatrixTransformCoord(eye, view), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(4, 0, 0), view), Vector3(0, 0, -4)));  // ahead
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(0, 2, 0), view), Vector3(0, 2, 0)));   // up
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(0, 0, 1), view), Vector3(1, 0, 0)));   // right
    EXPECT_EQ(view(0, 3), 0.0f);
    EXPECT_EQ(view(3, 3), 1.0f);
}

TEST(Matrix4, PerspectivesMapTheClipPlanesToDepthsZeroAndOne)
{
    const float fovY = 0.8f, aspect = 1.5f, zNear = 0.5f, zFar = 100.0f;
    const float height = 2 * std::tan(fovY / 2) * zNear;
    const Matrix4 byFov = MatrixPerspectiveFovRH(fovY, aspect, zNear, zFar);
    const Matrix4 bySize = MatrixPerspectiveRH(height * aspect, height, zNear, zFar);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(byFov.m[i], bySize.m[i], 1e-5f) << i;
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, -zNear), byFov), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, -zFar), byFov), Vector3(0, 0, 1), 1e-4f));
    // The top edge of the field of view and the right edge of the picture at any depth.
    const float depth = 7;
    EXPECT_NEAR(MatrixTransformCoord(Vector3(0, std::tan(fovY / 2) * depth, -depth), byFov).y, 1.0f, 1e-5f);
    EXPECT_NEAR(MatrixTransformCoord(Vector3(std::tan(fovY / 2) * aspect * depth, 0, -depth), byFov).x, 1.0f, 1e-5f);
    EXPECT_EQ(byFov(2, 3), -1.0f);
    EXPECT_EQ(byFov(3, 3), 0.0f);
}
