/*
 * Lets tests print vectors and quaternions and compare them within a tolerance, with gtest results
 * that show both values when a check fails. SameRotation builds on the quaternion form of Near.
 */
#pragma once
// Component-wise comparisons of the maths value types for tests.

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const Vector3& v)
{
    return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

inline std::ostream& operator<<(std::ostream& out, const Quaternion& q)
{
    return out << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}

// Each component is compared on its own, and a difference equal to the tolerance passes. A NaN
// fails, because comparisons with it are false.
inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not within " << tolerance << " of " << b;
}

// Signs count here, so q and -q are not near each other although they turn alike; SameRotation
// accepts either.
inline ::testing::AssertionResult Near(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
        std::fabs(a.w - b.w) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not within " << tolerance << " of " << b;
}

// The same rotation: q or -q.
inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    if (Near(a, b, tolerance) || Near(a, -b, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not the rotation " << b;
}

// A single NaN or infinite component is enough to make this false.
inline bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
