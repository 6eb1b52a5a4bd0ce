#pragma once
// Colour spaces worked out by hand from their published primaries, white points and curves, for
// the picture tests to know what a file in one should show in sRGB without asking the colour
// library the readers use.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace colourmodel {

// A wide-gamut space as published: white point, primaries (x, y) and the curve's exponent.
struct WideSpace {
    double mWhite[2];
    double mPrimaries[3][2];
    double mGamma;
};
inline const WideSpace kAdobe{{0.3127, 0.3290}, {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}}, 563.0 / 256.0};
inline const WideSpace kProPhoto{{0.3457, 0.3585}, {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}}, 1.8};
inline const WideSpace kSrgb{{0.3127, 0.3290}, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, 0};

struct Matrix {
    double m[3][3];
    std::array<double, 3> operator*(const std::array<double, 3>& v) const
    {
        return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
                m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
    }
    Matrix operator*(const Matrix& o) const
    {
        Matrix r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r.m[i][j] += m[i][k] * o.m[k][j];
        return r;
    }
    Matrix Inverse() const
    {
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        Matrix r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
                r.m[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
            }
        return r;
    }
};

inline std::array<double, 3> WhiteXyz(const double xy[2]) { return {xy[0] / xy[1], 1.0, (1 - xy[0] - xy[1]) / xy[1]}; }

// Linear RGB of the space to XYZ under its own white.
inline Matrix ToXyz(const WideSpace& space)
{
    Matrix p{};
    for (int c = 0; c < 3; ++c) {
        const double x = space.mPrimaries[c][0], y = space.mPrimaries[c][1];
        p.m[0][c] = x / y, p.m[1][c] = 1, p.m[2][c] = (1 - x - y) / y;
    }
    const std::array<double, 3> scale = p.Inverse() * WhiteXyz(space.mWhite);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r][c] *= scale[c];
    return p;
}

// Bradford's adaptation from one white to another, as colour-managed tools adapt.
inline Matrix Adapt(const double from[2], const double to[2])
{
    const Matrix bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const std::array<double, 3> a = bradford * WhiteXyz(from), b = bradford * WhiteXyz(to);
    const Matrix scale{{{b[0] / a[0], 0, 0}, {0, b[1] / a[1], 0}, {0, 0, b[2] / a[2]}}};
    return bradford.Inverse() * scale * bradford;
}

inline double SrgbToLight(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
inline double LightToSrgb(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
}

// The sRGB colours a file in `space` at 8 bits may show for the source colour: tools round into
// the space their own ways, so the file holds the exact value or one a step beside it in each
// channel; each channel's lowest and highest shown value over those.
struct Span {
    std::array<int, 3> mLow{255, 255, 255};
    std::array<int, 3> mHigh{0, 0, 0};
};

inline Span HeldColours(const uint8_t* colour, const WideSpace& space)
{
    const Matrix into = ToXyz(space).Inverse() * Adapt(kSrgb.mWhite, space.mWhite) * ToXyz(kSrgb);
    const Matrix back = into.Inverse();
    std::array<double, 3> light{};
    for (int c = 0; c < 3; ++c)
        light[c] = SrgbToLight(colour[c] / 255.0);
    const std::array<double, 3> exact = into * light;
    std::array<double, 3> stored{};
    for (int c = 0; c < 3; ++c)
        stored[c] = std::round(std::pow(std::clamp(exact[c], 0.0, 1.0), 1 / space.mGamma) * 255);
    Span span;
    for (int step = 0; step < 27; ++step) {
        std::array<double, 3> held{};
        for (int c = 0, rest = step; c < 3; ++c, rest /= 3)
            held[c] = std::pow(std::clamp(stored[c] + rest % 3 - 1, 0.0, 255.0) / 255, space.mGamma);
        const std::array<double, 3> shown = back * held;
        for (int c = 0; c < 3; ++c) {
            const int value = int(std::lround(LightToSrgb(shown[c]) * 255));
            span.mLow[c] = std::min(span.mLow[c], value);
            span.mHigh[c] = std::max(span.mHigh[c], value);
        }
    }
    return span;
}

// The source colour in `space` at 16 bits, as a file in it stores it (red, green, blue).
inline std::array<uint16_t, 3> Into16(const uint8_t* colour, const WideSpace& space)
{
    const Matrix into = ToXyz(space).Inverse() * Adapt(kSrgb.mWhite, space.mWhite) * ToXyz(kSrgb);
    std::array<double, 3> light{};
    for (int c = 0; c < 3; ++c)
        light[c] = SrgbToLight(colour[c] / 255.0);
    const std::array<double, 3> held = into * light;
    std::array<uint16_t, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] = uint16_t(std::lround(std::pow(std::clamp(held[c], 0.0, 1.0), 1 / space.mGamma) * 65535));
    return out;
}

} // namespace colourmodel
