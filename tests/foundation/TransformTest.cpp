#include "foundation/Matrix4.h"
#include "foundation/Transform.h"

#include "MathExpect.h"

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
