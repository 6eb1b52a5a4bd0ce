#pragma once
// A colour with alpha, each channel a float (nominally 0 to 1). Opaque black by default.

#include <cstdint>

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

    // Brings an over-bright colour into range keeping its hue: when r, g or b is above 1 all three
    // are divided by the largest; alpha above 1 becomes 1. Negative channels stay as they are.
    void Clamp();
    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (red first in memory); each channel is
    // held to 0..1 and then times 255, truncated.
    uint32_t Pack() const;

    // Composite video limits. The peak of the colour's NTSC signal (luma plus or minus chroma
    // amplitude) when it leaves -0.2..1.2, else 0.
    static float NTSCOverflow(float red, float green, float blue);
    // Scales the chroma of a colour that overflows so that its peak sits just inside the limits,
    // keeping the luma; a colour whose luma itself lies beyond them becomes the grey at that
    // limit.
    static void MakeChannelsNTSCSafe(float& red, float& green, float& blue);
    void MakeNTSCSafe() { MakeChannelsNTSCSafe(r, g, b); }
};
