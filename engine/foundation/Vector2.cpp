/*
 * Converts a Vector2 to and from text, eight stored bytes and a 32-bit box-relative code; each
 * reader must mirror its writer's component order.
 */
#include "foundation/Vector2.h"

#include "foundation/FloatBytes.h"
#include "foundation/FloatText.h"
#include "foundation/Quantize.h"

String Vector2::ToString() const
{
    const float values[2] = {x, y};
    return WriteFloatList(values, 2);
}

void Vector2::FromString(const char* text)
{
    float values[2];
    ReadFloatList(text, values, 2);
    *this = Vector2(values[0], values[1]);
}

void Vector2::Store(uint8_t out[kStoredSize]) const
{
    StoreFloatLE(out, x);
    StoreFloatLE(out + 4, y);
}

Vector2 Vector2::Load(const uint8_t in[kStoredSize])
{
    return {LoadFloatLE(in), LoadFloatLE(in + 4)};
}

uint32_t Vector2::Quantize16x2(const Vector2& min, const Vector2& max) const
{
    const float wx = max.x - min.x;
    const float wy = max.y - min.y;
    // An axis on which the box has no width is coded as 0 instead of dividing by zero, and decodes
    // to min.
    return QuantizeUnit(wx > 0.0f ? (x - min.x) / wx : 0.0f, 65535) |
           QuantizeUnit(wy > 0.0f ? (y - min.y) / wy : 0.0f, 65535) << 16;
}

Vector2 Vector2::Dequantize16x2(uint32_t code, const Vector2& min, const Vector2& max)
{
    // With x from 0 to 10, a low half of 13107 gives 10 * 13107 / 65535 = 2.
    return {min.x + (max.x - min.x) * static_cast<float>(code & 65535u) / 65535.0f,
            min.y + (max.y - min.y) * static_cast<float>(code >> 16) / 65535.0f};
}
