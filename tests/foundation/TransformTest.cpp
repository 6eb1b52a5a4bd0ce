/*
 * Checks rigid transforms and 4x4 matrices by sending points through them and comparing the
 * results with hand-worked positions. Transform products apply the right-hand operand first, as in
 * parent * child. Matrix products run the other way: points act as row vectors, so the leftmost
 * factor applies first and a view or world matrix goes before the projection.
 */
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

    // A quarter turn about Up carries (0, 0, 1) to (1, 0, 0); adding the translation of 10 gives
    // (11, 0, 0). Translating first would give a different point.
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
    // Entry (0, 3) is a(0, 1) * b(1, 3) = 2 * 5. With the operands swapped it would be 0, so this
    // pins the order.
    EXPECT_EQ(ab(0, 3), 10.0f);
    EXPECT_EQ(ab(0, 1), 2.0f);
    EXPECT_EQ(ab(1, 3), 5.0f);
    EXPECT_EQ(a * identity, a);
}

TEST(Matrix4, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    const Vector3 eye(3, 2, 1);
    // Looking along +X with Y up puts the viewer's right at +Z, the cross product of the two.
    const Matrix4 view = MatrixLookAtRH(eye, eye + Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(Near(MatrixTransformCoord(eye, view), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(4, 0, 0), view), Vector3(0, 0, -4)));  // ahead
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(0, 2, 0), view), Vector3(0, 2, 0)));   // up
    EXPECT_TRUE(Near(MatrixTransformCoord(eye + Vector3(0, 0, 1), view), Vector3(1, 0, 0)));   // right
    // The last column of a view matrix is 0, 0, 0, 1, so w stays 1 and no perspective division
    // takes effect.
    EXPECT_EQ(view(0, 3), 0.0f);
    EXPECT_EQ(view(3, 3), 1.0f);
}

TEST(Matrix4, PerspectivesMapTheClipPlanesToDepthsZeroAndOne)
{
    const float fovY = 0.8f, aspect = 1.5f, zNear = 0.5f, zFar = 100.0f;
    // The height of the view at the near plane: 2 * tan(0.4) * 0.5, about 0.423. Multiplied by the
    // aspect it gives a width of about 0.634, so both constructors describe the same frustum.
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
    // This entry makes w equal to -z, so a point 7 units ahead is divided by 7. The zero below
    // keeps any constant out of w.
    EXPECT_EQ(byFov(2, 3), -1.0f);
    EXPECT_EQ(byFov(3, 3), 0.0f);
}

TEST(Matrix4, TransformationScalesThenRotatesThenTranslates)
{
    const Quaternion turn = Quaternion::FromAxisAngle(Vector3::Up, 0.7f);
    const Vector3 scale(2, 3, 0.5f), place(4, -1, 9);
    const Matrix4 m = MatrixTransformation(scale, turn, place);
    const Vector3 p(1, -2, 0.25f);
    // Uneven scale factors expose a wrong order: p becomes (2, -6, 0.125) before it is turned, and
    // the translation is neither scaled nor rotated.
    const Vector3 expected = turn * Vector3(p.x * scale.x, p.y * scale.y, p.z * scale.z) + place;
    EXPECT_TRUE(Near(MatrixTransformCoord(p, m), expected));
    // The same product built from its three factors.
    const Matrix4 product = MatrixScaling(2, 3, 0.5f) * MatrixRotationQuaternion(turn) * MatrixTranslation(4, -1, 9);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], product.m[i], 1e-6f) << i;
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, 1), MatrixRotationQuaternion(turn)), turn * Vector3(0, 0, 1)));
}

TEST(Matrix4, OrthoOffCenterMapsTheBoxOntoClipSpace)
{
    const Matrix4 m = MatrixOrthoOffCenterLH(0, 1, 0, 1, 0.01f, 100);
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0, 0, 0.01f), m), Vector3(-1, -1, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(1, 1, 100), m), Vector3(1, 1, 1), 1e-5f));
    // Halfway in depth, since (50.005 - 0.01) / 99.99 = 0.5. Depth spans 0 to 1 while x and y span
    // -1 to 1, so y = 0.25 maps to -0.5.
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(0.5f, 0.25f, 50.005f), m), Vector3(0, -0.5f, 0.5f)));
    const Matrix4 shifted = MatrixOrthoOffCenterLH(-4, 2, 10, 20, 1, 3);
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(-4, 20, 1), shifted), Vector3(-1, 1, 0)));
    EXPECT_TRUE(Near(MatrixTransformCoord(Vector3(2, 10, 3), shifted), Vector3(1, -1, 1)));
}

TEST(Matrix4, InverseUndoesAMatrixAndRefusesSingularOnes)
{
    // Including a projection makes the last column non-trivial, so an inverse that assumed a
    // purely affine matrix would fail.
    const Matrix4 m = MatrixTransformation(Vector3(2, 0.5f, 3), Quaternion::FromAxisAngle(Vector3::Right, 1.1f),
                                           Vector3(5, 6, -7)) *
                      MatrixPerspectiveFovRH(0.9f, 1.5f, 0.1f, 50);
    Matrix4 inverse;
    ASSERT_TRUE(MatrixInverse(m, inverse));
    const Matrix4 product = m * inverse;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], Matrix4().m[i], 1e-4f) << i;

    // A zero scale flattens Y and makes the determinant 0. The output starts with a recognisable
    // value to show that a refusal does not write to it.
    Matrix4 flat = MatrixScaling(1, 0, 1), untouched = MatrixTranslation(1, 2, 3);
    EXPECT_FALSE(MatrixInverse(flat, untouched));
    EXPECT_EQ(untouched, MatrixTranslation(1, 2, 3));
    Matrix4 broken;
    // NaN compares unequal to everything, so a plain test for a zero determinant would let this
    // matrix through.
    broken(1, 1) = std::nanf("");
    EXPECT_FALSE(MatrixInverse(broken, untouched));
}
