#include "foundation/Quaternion.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr float kQuaternionPi = 3.14159265f;

Quaternion Turn(const Vector3& axis, float angle)
{
    return Quaternion::FromAxisAngle(axis, angle);
}

}  // namespace

TEST(Quaternion, DefaultIsIdentityAndLayoutIsXyzw)
{
    const Quaternion q;
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    uint8_t bytes[Quaternion::kStoredSize];
    Quaternion(1, 2, -2, 0.5f).Store(bytes);
    const uint8_t expected[16] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 16));
    EXPECT_EQ(Quaternion::Load(bytes), Quaternion(1, 2, -2, 0.5f));
}

TEST(Quaternion, ProductsApplyTheRightFactorFirst)
{
    const Quaternion yaw = Turn(Vector3::Up, kQuaternionPi / 2);       // forward -> right
    const Quaternion pitch = Turn(Vector3::Right, kQuaternionPi / 2);  // forward -> down
    EXPECT_TRUE(Near(yaw * Vector3::Forward, Vector3::Right));
    EXPECT_TRUE(Near(pitch * Vector3::Forward, Vector3::Down));
    // pitch first, then yaw: forward -> down, and down stays down.
    EXPECT_TRUE(Near((yaw * pitch) * Vector3::Forward, Vector3::Down));
    EXPECT_TRUE(Near((pitch * yaw) * Vector3::Forward, Vector3::Right));
    // RotateVector does not normalise: a quaternion of length 2 scales by 4.
    Vector3 out;
    EXPECT_TRUE(Near(Quaternion::RotateVector(out, Vector3::Forward, Quaternion(0, 0, 0, 2)), Vector3(0, 0, 4)));
}

TEST(Quaternion, NormalizeFallsBackToIdentity)
{
    struct Case {
        Quaternion in;
        Quaternion expected;
    } cases[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 3, 0, -4}, {0, 0.6f, 0, -0.8f}},
        {{0, 0, 0, 0}, {0, 0, 0, 1}},
        {{1e-21f, 0, 0, 0}, {0, 0, 0, 1}},
        {{std::nanf(""), 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (Case& c : cases) {
        c.in.Normalize();
        EXPECT_TRUE(Near(c.in, c.expected)) << c.expected;
    }
}

TEST(Quaternion, SlerpTakesTheShorterArc)
{
    const Quaternion a = Turn(Vector3::Up, 0.2f);
    const Quaternion b = Turn(Vector3::Up, 1.4f);
    Quaternion out;
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_TRUE(Near(Quaternion::Slerp(a, b, t, out), Turn(Vector3::Up, 0.2f + 1.2f * t))) << t;
        // -b is the same rotation: the sign flips and the path is the same.
        EXPECT_TRUE(Near(Quaternion::Slerp(a, -b, t, out), Turn(Vector3::Up, 0.2f + 1.2f * t))) << t;
        // q and -q: the result is q at every t.
        EXPECT_TRUE(Near(Quaternion::Slerp(a, -a, t, out), a)) << t;
        // Equal inputs take the linear path and come back unchanged.
        EXPECT_TRUE(Near(Quaternion::Slerp(b, b, t, out), b, 1e-7f)) << t;
    }
    // out may be an input.
    Quaternion c = a;
    Quaternion::Slerp(c, b, 1.0f, c);
    EXPECT_TRUE(Near(c, b));
}

TEST(Quaternion, CatmullRomPassesThroughTheInnerKeysAndClampsT)
{
    const Quaternion keys[4] = {Turn(Vector3::Up, 0.0f), Turn(Vector3::Up, 0.5f), Turn(Vector3::Up, 1.0f),
                                Turn(Vector3::Up, 1.5f)};
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, 0.0f), keys[1]));
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, 1.0f), keys[2]));
    // Evenly spaced keys about one axis: the spline is the even turn between them.
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, 0.5f), Turn(Vector3::Up, 0.75f), 1e-4f));
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, -3.0f), keys[1]));
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, 7.0f), keys[2]));
    EXPECT_TRUE(Near(Quaternion::CatmullRom(keys, std::nanf("")), keys[1]));
}

TEST(Quaternion, SetEulerAppliesXThenYThenZ)
{
    Quaternion q;
    q.SetEuler(0.3f, -0.7f, 1.1f);
    const Quaternion expected = Turn(Vector3::Forward, 1.1f) * Turn(Vector3::Up, -0.7f) * Turn(Vector3::Right, 0.3f);
    EXPECT_TRUE(Near(q, expected));
}

TEST(Quaternion, GetEulerUsesTheOrderYZX)
{
    const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {-1.2f, 2.5f, -0.4f}, {0, 0, 0}};
    for (const auto& a : angles) {
        const Quaternion q = Turn(Vector3::Up, a[1]) * Turn(Vector3::Forward, a[2]) * Turn(Vector3::Right, a[0]);
        float x, y, z;
        q.GetEuler(x, y, z);
        EXPECT_NEAR(x, a[0], 1e-4f);
        EXPECT_NEAR(y, a[1], 1e-4f);
        EXPECT_NEAR(z, a[2], 1e-4f);
    }
    // At the pole (x·y + z·w = 0.5) the roll is folded into the yaw.
    const Quaternion pole = Turn(Vector3::Forward, kQuaternionPi / 2);
    float x = 9, y = 9, z = 9;
    pole.GetEuler(x, y, z);
    EXPECT_FLOAT_EQ(z, 1.5707964f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    Turn(Vector3::Forward, -kQuaternionPi / 2).GetEuler(x, y, z);
    EXPECT_FLOAT_EQ(z, -1.5707964f);
}

TEST(Quaternion, SetFromDirectionTurnsForwardTowardsAUnitDirection)
{
    struct Case {
        Vector3 d;
        Quaternion expected;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 0, 1}},
        {{1, 0, 0}, Turn(Vector3::Up, kQuaternionPi / 2)},
        {{0, 1, 0}, Turn(Vector3::Right, -kQuaternionPi / 2)},  // straight up
        {{0, -1, 0}, Turn(Vector3::Right, kQuaternionPi / 2)},
        {{0, 1.0000005f, 0}, Turn(Vector3::Right, -kQuaternionPi / 2)},  // rounding past 1 is not a number
    };
    for (const Case& c : cases) {
        Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
        q.SetFromDirection(c.d);
        EXPECT_TRUE(Near(q, c.expected)) << c.d;
        if (c.d.y < 1.0f) {
            EXPECT_TRUE(Near(q * Vector3::Forward, c.d)) << c.d;
        }
    }
    // Not unit length: unchanged.
    for (const Vector3& d : {Vector3(0, 0, 2), Vector3(), Vector3(0, 0, 0.99999f)}) {
        Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
        q.SetFromDirection(d);
        EXPECT_EQ(q, Quaternion(0.5f, 0.5f, 0.5f, 0.5f)) << d;
    }
}

TEST(Quaternion, AxisAngleAndRotationVector)
{
    Vector3 axis;
    float angle;
    Turn(Vector3(0, 0.6f, 0.8f), 1.2f).ToAxisAngle(axis, angle);
    EXPECT_TRUE(Near(axis, Vector3(0, 0.6f, 0.8f)));
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    // No turn, a full turn and a w rounded past 1 give the x axis, never a number that is not.
    for (const Quaternion& q : {Quaternion(), Quaternion(0, 0, 0, -1), Quaternion(0, 0, 0, 1.0000001f)}) {
        q.ToAxisAngle(axis, angle);
        EXPECT_EQ(axis, Vector3::Right) << q;
        EXPECT_FALSE(std::isnan(angle));
    }

    const Vector3 v(0.3f, -0.4f, 1.2f);
    EXPECT_TRUE(Near(Quaternion::FromRotationVector(v), Turn(v.Normalized(), v.Length())));
    EXPECT_TRUE(Near(Quaternion::FromRotationVector(v).ToRotationVector(), v, 1e-4f));
    // Below the series threshold the quotient is replaced, still matching the exact turn.
    const Vector3 small(0.01f, 0.02f, -0.03f);
    EXPECT_TRUE(Near(Quaternion::FromRotationVector(small), Turn(small.Normalized(), small.Length()), 1e-7f));
    EXPECT_EQ(Quaternion::FromRotationVector(Vector3()), Quaternion());
    EXPECT_EQ(Turn(Vector3::Up, 0.0015f).ToRotationVector(), Vector3());  // |(x,y,z)| below 0.001
}

TEST(Quaternion, NearOrientationAndWithinAngle)
{
    const Quaternion a = Turn(Vector3::Up, 0.1f);
    EXPECT_TRUE(Quaternion::IsNearOrientation(a, Turn(Vector3::Up, 0.1f + 88.0f / 57.29578f)));
    EXPECT_FALSE(Quaternion::IsNearOrientation(a, Turn(Vector3::Up, 0.1f + 90.0f / 57.29578f)));
    EXPECT_TRUE(Quaternion::IsNearOrientation(a, a));
    EXPECT_FALSE(Quaternion::IsNearOrientation(a, Turn(Vector3::Up, 0.1f + kQuaternionPi)));  // opposite: acos(-1)
    // The limit is 0.015 * s degrees: s = 100 allows 1.5 degrees.
    EXPECT_TRUE(Quaternion::IsWithinAngle(a, Turn(Vector3::Up, 0.1f + 1.4f / 57.29578f), 100));
    EXPECT_FALSE(Quaternion::IsWithinAngle(a, Turn(Vector3::Up, 0.1f + 1.6f / 57.29578f), 100));
}

TEST(Quaternion, TextAndEquivalence)
{
    EXPECT_EQ(Quaternion(0, 0, 0, 1).ToString(), "0.000000,0.000000,0.000000,1.000000");
    Quaternion q;
    q.FromString("0.5,-0.5");
    EXPECT_EQ(q, Quaternion(0.5f, -0.5f, -0.5f, -0.5f));
    EXPECT_TRUE(Quaternion(1, 2, 3, 4).IsEquivalent(Quaternion(1, 2, 3, 4)));
    EXPECT_FALSE(Quaternion(1, 2, 3, 4).IsEquivalent(Quaternion(1, 2, 3, 4.000001f)));
}
