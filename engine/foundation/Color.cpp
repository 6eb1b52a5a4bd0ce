#include "foundation/Color.h"

#include <cmath>

namespace {

// Composite limits, and the margin the adjusted colour keeps inside them.
constexpr float kUpperLimit = 1.2f;
constexpr float kLowerLimit = -0.2f;
constexpr float kMargin = 0.001f;

struct Yiq {
    float y, i, q, m;
};

// Luma, the two chroma axes and the chroma amplitude, all in single precision.
Yiq ToYiq(float red, float green, float blue)
{
    // The chroma axes sit 33 degrees from U and V.
    static const float sCos = std::cos(0.5759587f);
    static const float sSin = std::sin(0.5759587f);
    Yiq c;
    c.y = 0.299f * red + 0.587f * green + 0.114f * blue;
    const float u = 0.492f * (blue - c.y);
    const float v = 0.877f * (red - c.y);
    c.i = sCos * v - sSin * u;
    c.q = sSin * v + sCos * u;
    c.m = std::sqrt(c.i * c.i + c.q * c.q);
    return c;
}

uint32_t ChannelByte(float channel)
{
    if (!(channel > 0.0f))
        return 0;
    return uint32_t(int32_t((channel < 1.0f ? channel : 1.0f) * 255.0f));
}

} // namespace

void Color::Clamp()
{
    if (r > 1.0f || g > 1.0f || b > 1.0f) {
        float m = r;
        if (g > m)
            m = g;
        if (b > m)
            m = b;
        r /= m;
        g /= m;
        b /= m;
    }
    if (a > 1.0f)
        a = 1.0f;
}

uint32_t Color::Pack() const
{
    return ChannelByte(r) | ChannelByte(g) << 8 | ChannelByte(b) << 16 | ChannelByte(a) << 24;
}

float Color::NTSCOverflow(float red, float green, float blue)
{
    const Yiq c = ToYiq(red, green, blue);
    if (c.y + c.m > kUpperLimit)
        return c.y + c.m;
    if (c.y - c.m < kLowerLimit)
        return c.y - c.m;
    return 0.0f;
}

void Color::MakeChannelsNTSCSafe(float& red, float& green, float& blue)
{
    const float overflow = NTSCOverflow(red, green, blue);
    if (overflow == 0.0f)
        return;
    Yiq c = ToYiq(red, green, blue);
    // What is left between the luma and the limit it crosses: the chroma amplitude it may keep.
    const float room = overflow > 0.0f ? kUpperLimit - kMargin - c.y : c.y - kLowerLimit - kMargin;
    if (!(room > 0.0f) || c.m == 0.0f) {
        // The luma itself lies beyond the limit (a grey among such colours): no chroma scaling
        // brings it in, so it becomes the grey at the limit.
        red = green = blue = overflow > 0.0f ? kUpperLimit - kMargin : kLowerLimit + kMargin;
        return;
    }
    const float k = room / c.m;
    c.i *= k;
    c.q *= k;
    red = c.y + 0.956f * c.i + 0.62f * c.q;
    green = c.y - 0.272f * c.i - 0.647f * c.q;
    blue = c.y - 1.108f * c.i + 1.705f * c.q;
}
