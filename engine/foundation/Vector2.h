/*
 * Holds two floats with arithmetic that returns new values, and declares three encodings of the
 * pair: text, fixed-size bytes and a code relative to a box.
 */
#pragma once
// A 2D value in 32-bit floats (texture coordinates, screen positions).

#include "foundation/String.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    static constexpr uint32_t kStoredSize = 8;

    constexpr Vector2() = default;
    constexpr Vector2(float vx, float vy) : x(vx), y(vy) {}

    constexpr Vector2 operator+(const Vector2& v) const { return {x + v.x, y + v.y}; }
    constexpr Vector2 operator-(const Vector2& v) const { return {x - v.x, y - v.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // Exact comparison: 0 equals -0, a NaN equals nothing, and nearly equal results of arithmetic
    // differ.
    constexpr bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }

    float LengthSquared() const { return x * x + y * y; }
    // The squares overflow to infinity once a component passes about 1.8e19, well before the float
    // range ends.
    float Length() const { return std::sqrt(LengthSquared()); }

    String ToString() const;  // "%f,%f"
    void FromString(const char* text);

    void Store(uint8_t out[kStoredSize]) const;
    static Vector2 Load(const uint8_t in[kStoredSize]);

    // x in bits 0-15, y in bits 16-31, over the box [min, max] (outside values are clamped).
    uint32_t Quantize16x2(const Vector2& min, const Vector2& max) const;
    // Needs the box used for encoding, as the code does not carry it; neighbouring codes lie (max
    // - min) / 65535 apart.
    static Vector2 Dequantize16x2(uint32_t code, const Vector2& min, const Vector2& max);
};

static_assert(sizeof(Vector2) == 8);
// Trivial copying is what allows arrays of these to be moved as raw bytes.
static_assert(std::is_standard_layout_v<Vector2> && std::is_trivially_copyable_v<Vector2>);

inline float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
