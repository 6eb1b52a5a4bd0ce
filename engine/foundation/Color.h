#pragma once
// A colour with alpha, each channel a float (nominally 0 to 1). Opaque black by default.

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

    friend constexpr bool operator==(const Color& p, const Color& q)
    {
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
    }
};
