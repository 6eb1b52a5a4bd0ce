/*
 * Normalises and compares vectors and converts them to text, stored bytes and three packed codes.
 * Packing turns each component into its fraction of a box, scales that to an integer field and
 * shifts the fields together, x lowest. Unpacking masks the fields out and maps them back, so it
 * needs the same box and the matching layout.
 */
#include "foundation/Vector3.h"

#include "foundation/FloatBytes.h"
#include "foundation/FloatText.h"
#include "foundation/Quantize.h"

void Vector3::Normalize()
{
    const float length = Length();
    // Keeps a zero vector from being divided by zero; callers may therefore get back a vector that
    // is not of unit length.
    if (length >= 1e-20f)
        *this = *this / length;
}

Vector3 Vector3::Normalized() const
{
    Vector3 v = *this;
    v.Normalize();
    return v;
}

String Vector3::ToString() const
{
    const float values[3] = {x, y, z};
    return WriteFloatList(values, 3);
}

void Vector3::FromString(const char* text)
{
    float values[3];
    ReadFloatList(text, values, 3);
    *this = Vector3(values[0], values[1], values[2]);
}

bool Vector3::IsEquivalent(const Vector3& other) const
{
    // The limit is on the square, so it means a distance of 0.0001: points 0.001 apart give 1e-6
    // and differ.
    return DistanceSquared(*this, other) < 1e-8f;
}

void Vector3::Store(uint8_t out[kStoredSize]) const
{
    StoreFloatLE(out, x);
    StoreFloatLE(out + 4, y);
    StoreFloatLE(out + 8, z);
}

Vector3 Vector3::Load(const uint8_t in[kStoredSize])
{
    return {LoadFloatLE(in), LoadFloatLE(in + 4), LoadFloatLE(in + 8)};
}

namespace {

// Fraction of the way from min to max on one axis; 0 for a box of no width.
float Fraction(float v, float min, float max)
{
    const float width = max - min;
    // An inverted box gives 0 too. The result is not limited here: 15 in a box from 0 to 10 gives
    // 1.5.
    return width > 0.0f ? (v - min) / width : 0.0f;
}

float Expand(uint32_t field, uint32_t mask, float min, float max)
{
    // The full field value lands on max: field 51 of mask 255 over 0 to 10 gives 10 * 51 / 255 =
    // 2.
    return min + (max - min) * static_cast<float>(field) / static_cast<float>(mask);
}

}  // namespace

// A point outside the box would carry into the next field, so the fractions are clamped; for
// points inside the box the codes are unchanged.
uint32_t Vector3::Quantize8x3(const Vector3& min, const Vector3& max) const
{
    return QuantizeUnit(Fraction(x, min.x, max.x), 255) | QuantizeUnit(Fraction(y, min.y, max.y), 255) << 8 |
           QuantizeUnit(Fraction(z, min.z, max.z), 255) << 16;
}

Vector3 Vector3::Dequantize8x3(uint32_t code, const Vector3& min, const Vector3& max)
{
    // Shifts bind tighter than &, so each field is moved down before masking; the top eight bits
    // are ignored.
    return {Expand(code & 255, 255, min.x, max.x), Expand(code >> 8 & 255, 255, min.y, max.y),
            Expand(code >> 16 & 255, 255, min.z, max.z)};
}

uint32_t Vector3::Quantize10x11x11(const Vector3& min, const Vector3& max) const
{
    // x has bits 0-9, y bits 10-20 and z bits 21-31, filling the word; x steps are about twice as
    // coarse as the others.
    return QuantizeUnit(Fraction(x, min.x, max.x), 1023) | QuantizeUnit(Fraction(y, min.y, max.y), 2047) << 10 |
           QuantizeUnit(Fraction(z, min.z, max.z), 2047) << 21;
}

Vector3 Vector3::Dequantize10x11x11(uint32_t code, const Vector3& min, const Vector3& max)
{
    return {Expand(code & 1023, 1023, min.x, max.x), Expand(code >> 10 & 2047, 2047, min.y, max.y),
            Expand(code >> 21 & 2047, 2047, min.z, max.z)};
}

uint16_t Vector3::Quantize5x6x5(const Vector3& min, const Vector3& max) const
{
    // The fields take 5 + 6 + 5 = 16 bits, so the cast drops nothing while each stays within its
    // mask.
    return static_cast<uint16_t>(QuantizeUnit(Fraction(x, min.x, max.x), 31) |
                                 QuantizeUnit(Fraction(y, min.y, max.y), 63) << 5 |
                                 QuantizeUnit(Fraction(z, min.z, max.z), 31) << 11);
}

Vector3 Vector3::Dequantize5x6x5(uint16_t code, const Vector3& min, const Vector3& max)
{
    return {Expand(code & 31u, 31, min.x, max.x), Expand(code >> 5 & 63u, 63, min.y, max.y),
            Expand(code >> 11 & 31u, 31, min.z, max.z)};
}
