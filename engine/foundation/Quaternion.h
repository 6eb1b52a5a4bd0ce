#pragma once
// A rotation as a quaternion with the vector part first and w last; the identity is (0, 0, 0, 1).
// Products are Hamilton products: (p * q) applied to a vector rotates by q first, then by p.
// Nothing here normalises unless it says so.

#include "foundation/String.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <type_traits>

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // Bytes of the stored form: x, y, z, w as little-endian IEEE floats.
    static constexpr uint32_t kStoredSize = 16;
    static constexpr float kDegreesPerRadian = 57.29578f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    // The rotation by angle (radians) about a unit axis: (axis * sin(angle / 2), cos(angle / 2)).
    static Quaternion FromAxisAngle(const Vector3& axis, float angle);

    constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
    constexpr bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    float LengthSquared() const { return x * x + y * y + z * z + w * w; }

    // Unit length; a quaternion shorter than 1e-20 (or not a number) becomes the identity.
    void Normalize();

    // out = (w² - |u|²) v + 2 (u·v) u + 2 w (u × v) with u = (x, y, z) of q.
    // Inline: a call boundary here costs more than the arithmetic (the operands go through memory),
    // and searches rotate a point per sample.
    static Vector3& RotateVector(Vector3& out, const Vector3& v, const Quaternion& q)
    {
        const Vector3 u(q.x, q.y, q.z);
        out = v * (q.w * q.w - u.LengthSquared()) + u * (2.0f * Dot(u, v)) + Cross(u, v) * (2.0f * q.w);
        return out;
    }

    // Spherical interpolation on the shorter arc, linear when the two nearly agree; the result
    // is not normalised. out may be q0 or q1.
    static Quaternion& Slerp(const Quaternion& q0, const Quaternion& q1, float t, Quaternion& out);
    // Spline through q[1] (t = 0) and q[2] (t = 1) with q[0] and q[3] as outer controls; t is
    // clamped to [0, 1].
    static Quaternion CatmullRom(const Quaternion q[4], float t);

    // q = qZ(c) * qY(b) * qX(a), normalised.
    void SetEuler(float a, float b, float c);
    // Angles with q = qY(outY) * qZ(outZ) * qX(outX); not the inverse of SetEuler.
    void GetEuler(float& outX, float& outY, float& outZ) const;
    // The rotation turning Vector3::Forward towards a unit direction d (with no roll); a d
    // whose length is not within 1e-6 of 1 leaves the quaternion unchanged.
    void SetFromDirection(const Vector3& d);

    // Unit axis and angle (radians); a rotation of no angle gives the axis (1, 0, 0).
    void ToAxisAngle(Vector3& axis, float& angle) const;
    // The rotation by |v| about v's direction.
    static Quaternion FromRotationVector(const Vector3& v);
    Vector3 ToRotationVector() const;
    // True when a and b turn each of the three unit axes to within 89 degrees of each other.
    static bool IsNearOrientation(const Quaternion& a, const Quaternion& b);
    // The same with 0.015 * s degrees as the limit.
    static bool IsWithinAngle(const Quaternion& a, const Quaternion& b, float s);

    // Packed codes of a rotation. Compress normalises the quaternion in place first; the 32-bit
    // code gives the rotation back up to sign, the 64-bit one with its sign.
    uint32_t Compress();
    void Decompress(uint32_t code);
    uint64_t Compress64();
    void Decompress64(uint64_t code);

    String ToString() const;  // "%f,%f,%f,%f"
    void FromString(const char* text);
    // Equivalent only when all four components are equal.
    bool IsEquivalent(const Quaternion& other) const { return *this == other; }

    void Store(uint8_t out[kStoredSize]) const;
    static Quaternion Load(const uint8_t in[kStoredSize]);
};

static_assert(sizeof(Quaternion) == 16, "stored layouts depend on four packed floats");
static_assert(std::is_standard_layout_v<Quaternion> && std::is_trivially_copyable_v<Quaternion>);

// Hamilton product.
inline Quaternion operator*(const Quaternion& p, const Quaternion& q)
{
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

inline Vector3 operator*(const Quaternion& q, const Vector3& v)
{
    Vector3 out;
    return Quaternion::RotateVector(out, v, q);
}

inline float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
