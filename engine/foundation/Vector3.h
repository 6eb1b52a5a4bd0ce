#pragma once
// A position or direction in 32-bit floats; y is up and (0, 0, 1) is forward. Stored layouts
// (files, vertex streams, animation keys) take the three floats in x, y, z order with no padding.

#include "foundation/String.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Vector3 Up;
    static const Vector3 Down;
    static const Vector3 Left;
    static const Vector3 Right;
    static const Vector3 Forward;
    static const Vector3 Backward;

    // Bytes of the stored form: x, y, z as little-endian IEEE floats.
    static constexpr uint32_t kStoredSize = 12;

    constexpr Vector3() = default;
    constexpr Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    constexpr Vector3 operator+(const Vector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr Vector3 operator-(const Vector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(const Vector3& v) { return *this = *this + v; }
    Vector3& operator-=(const Vector3& v) { return *this = *this - v; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }

    float operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    float& operator[](int axis) { return axis == 0 ? x : (axis == 1 ? y : z); }

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
    // Unit length; a vector shorter than 1e-20 is left as it is.
    void Normalize();
    Vector3 Normalized() const;

    // "%f,%f,%f".
    String ToString() const;
    // Comma-separated decimals; missing components repeat the last one read ("1,2" is (1, 2, 2)).
    void FromString(const char* text);
    // Equivalent when the squared distance is below 1e-8.
    bool IsEquivalent(const Vector3& other) const;

    void Store(uint8_t out[kStoredSize]) const;
    static Vector3 Load(const uint8_t in[kStoredSize]);

    // Range codes of a point inside [min, max] (components outside are clamped to the box).
    uint32_t Quantize8x3(const Vector3& min, const Vector3& max) const;
    static Vector3 Dequantize8x3(uint32_t code, const Vector3& min, const Vector3& max);
    uint32_t Quantize10x11x11(const Vector3& min, const Vector3& max) const;
    static Vector3 Dequantize10x11x11(uint32_t code, const Vector3& min, const Vector3& max);
    uint16_t Quantize5x6x5(const Vector3& min, const Vector3& max) const;
    static Vector3 Dequantize5x6x5(uint16_t code, const Vector3& min, const Vector3& max);
};

static_assert(sizeof(Vector3) == 12, "stored layouts depend on three packed floats");
static_assert(std::is_standard_layout_v<Vector3> && std::is_trivially_copyable_v<Vector3>);

inline constexpr Vector3 Vector3::Up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::Down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::Left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::Backward{0.0f, 0.0f, -1.0f};

inline constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float DistanceSquared(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared(); }
inline float Distance(const Vector3& a, const Vector3& b) { return (a - b).Length(); }
inline Vector3 Min(const Vector3& a, const Vector3& b)
{
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vector3 Max(const Vector3& a, const Vector3& b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
