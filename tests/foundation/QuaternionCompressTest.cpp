#include "foundation/Quaternion.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Unit quaternions spread over all signs, including axis-aligned and near-identity ones.
std::vector<Quaternion> SampleRotations()
{
    std::vector<Quaternion> out = {
        {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, -0.5f, 0.5f, -0.5f},
        Quaternion::FromAxisAngle(Vector3::Up, 0.001f), Quaternion::FromAxisAngle(Vector3(0, 0.6f, -0.8f), 3.0f),
    };
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 500; ++i) {
        Quaternion q(normal(random), normal(random), normal(random), normal(random));
        q.Normalize();
        out.push_back(q);
    }
    return out;
}

// The angle in radians between the rotations of two unit quaternions.
double AngleBetween(const Quaternion& a, const Quaternion& b)
{
    const double d = std::fabs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
    return 2.0 * std::acos(d > 1.0 ? 1.0 : d);
}

}  // namespace

TEST(QuaternionCompress, IdentityInEitherSignPacksToZero)
{
    Quaternion identity;
    EXPECT_EQ(identity.Compress(), 0u);
    Quaternion negative(0, 0, 0, -1);
    EXPECT_EQ(negative.Compress(), 0u);
    // Compress normalises in place, its only change.
    Quaternion twice(0, 0, 0, -2);
    EXPECT_EQ(twice.Compress(), 0u);
    EXPECT_EQ(twice, Quaternion(0, 0, 0, -1));
}

TEST(QuaternionCompress, LayoutOfA32BitCode)
{
    // A half turn about -x: w = 0 (w code 2047), x negative, direction straight along x:
    // level (row 510) with yaw 90 degrees (the last cell, 1020).
    Quaternion q(-1, 0, 0, 0);
    EXPECT_EQ(q.Compress(), 1u | 2047u << 3 | (510u * 510u + 1020u) << 14);
    // A half turn about +y: straight up, row 0, cell 0.
    Quaternion up(0, 1, 0, 0);
    EXPECT_EQ(up.Compress(), 2047u << 3);
    // A half turn about z: level, yaw 0: row 510, cell 0.
    Quaternion forward(0, 0, 1, 0);
    EXPECT_EQ(forward.Compress(), 2047u << 3 | (510u * 510u) << 14);
}

TEST(QuaternionCompress, RoundTripsGiveTheRotationBack)
{
    for (const Quaternion& original : SampleRotations()) {
        Quaternion q = original;
        Quaternion back;
        back.Decompress(q.Compress());
        EXPECT_NEAR(back.LengthSquared(), 1.0f, 1e-5f);
        EXPECT_LT(AngleBetween(back, original), 0.01) << original << " came back as " << back;

        Quaternion q64 = original;
        Quaternion back64;
        back64.Decompress64(q64.Compress64());
        // The wide code's w field has 12 bits: about a thousandth of a radian.
        EXPECT_LT(AngleBetween(back64, original), 0.0015) << original << " came back as " << back64;
        // The wide code keeps the sign of w as well.
        if (std::fabs(original.w) > 1e-3f) {
            EXPECT_EQ(back64.w < 0, original.w < 0) << original;
        }
    }
}

TEST(QuaternionCompress, CodesWithoutAWCodeAreTheIdentity)
{
    Quaternion q(0.1f, 0.2f, 0.3f, 0.4f);
    q.Decompress(0xFFFFC007u);  // every bit but the w code
    EXPECT_EQ(q, Quaternion());
    q.Decompress64(0xFFFFFFFFFFFF0007ull);
    EXPECT_EQ(q, Quaternion());
    q.Decompress64(0x8u);
    EXPECT_EQ(q, Quaternion(0, 0, 0, -1));
}

TEST(QuaternionCompress, AnyCodeDecodesToAUnitQuaternion)
{
    std::mt19937 random(11);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t code = random();
        const uint64_t code64 = static_cast<uint64_t>(random()) << 32 | random();
        Quaternion q, q64;
        q.Decompress(code);
        q64.Decompress64(code64);
        EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-5f) << code;
        EXPECT_NEAR(q64.LengthSquared(), 1.0f, 1e-5f) << code64;
    }
    Quaternion top;
    top.Decompress(0xFFFFFFFFu);
    EXPECT_NEAR(top.LengthSquared(), 1.0f, 1e-5f);
}

TEST(QuaternionCompress, NotANumberPacksAsTheIdentity)
{
    Quaternion q(std::nanf(""), 0, 0, 1);
    EXPECT_EQ(q.Compress(), 0u);
    Quaternion q64(0, std::nanf(""), 0, 1);
    EXPECT_EQ(q64.Compress64(), 0u);
}
