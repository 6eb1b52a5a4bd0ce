#include "foundation/Quantize.h"

#include <cmath>

namespace {

uint32_t MaskOf(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

}  // namespace

uint32_t QuantizeUnit(float f, uint32_t mask)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return mask;
    // Float products round up near the top of a wide field; never spill past the mask.
    const double scaled = std::trunc(static_cast<double>(static_cast<float>(mask) * f));
    return scaled >= static_cast<double>(mask) ? mask : static_cast<uint32_t>(scaled);
}

uint32_t QuantizeFloat(float value, int bits, float a, float b)
{
    if (bits < 1 || bits > 32 || !std::isfinite(value))
        return 0;
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    if (!(hi > lo))
        return 0;
    const float clamped = value < lo ? lo : (value > hi ? hi : value);
    const uint32_t mask = MaskOf(bits);
    const double scaled = std::trunc(static_cast<double>(static_cast<float>(mask) * (clamped - lo) / (hi - lo)));
    // A float mask of 24 bits or more rounds up to 2^bits; the top of the range is the mask.
    return scaled >= static_cast<double>(mask) ? mask : static_cast<uint32_t>(scaled);
}

float DequantizeFloat(uint32_t code, int bits, float a, float b)
{
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    if (bits < 1 || bits > 32)
        return lo;
    const uint32_t mask = MaskOf(bits);
    const float value = lo + (hi - lo) * static_cast<float>(code & mask) / static_cast<float>(mask);
    return value < lo ? lo : (value > hi ? hi : value);
}

float DequantizeMagnitude(uint32_t code, uint32_t bits, float max)
{
    const uint32_t mask = MaskOf(bits > 32 ? 32 : int(bits));
    code &= mask;
    if (code == mask)
        return max;
    if (code == 0)
        return 0.0f;
    const float r = max * float(code) / float(mask);
    if (!(r > 0.0f))
        return 0.0f;
    return r < max ? r : max;
}

uint32_t QuantizeMagnitude(float x, uint32_t bits, float max)
{
    // Without a positive range every magnitude decodes as 0 or max; and the search below would
    // never find a code above x.
    if (!(max > 0.0f) || bits == 0)
        return 0;
    const uint32_t mask = MaskOf(bits > 32 ? 32 : int(bits));
    const float maskF = float(mask);
    const float ratio = x / max;
    const float guess = ratio * maskF;
    uint32_t i = !(guess > 0.0f) ? 0 : (guess >= maskF ? mask : uint32_t(guess));
    if (i > mask)
        i = mask;
    while (i < mask && max * float(i) / maskF < x)
        ++i;
    return i;
}

float FixedPointToFloat(uint16_t bits16, int fractionBits)
{
    return std::ldexp(static_cast<float>(static_cast<int16_t>(bits16)), -fractionBits);
}
