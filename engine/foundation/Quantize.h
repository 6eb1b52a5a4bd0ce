#pragma once
// Scalar range codes: a float mapped onto an unsigned field of a few bits, as compressed
// animation keys and vertex streams store them.

#include <cstdint>

// 0 for a value that is not finite; otherwise the value clamped to the range between a and b
// (either order) is mapped linearly onto 0 ... 2^bits - 1, truncating. A range of no width gives 0.
// bits outside 1 ... 32 give 0.
uint32_t QuantizeFloat(float value, int bits, float a, float b);

// The inverse: lo + (hi - lo) * (code & mask) / mask, clamped to the range; lo for bits outside
// 1 ... 32.
float DequantizeFloat(uint32_t code, int bits, float a, float b);

// A non-negative magnitude from a code of bits bits (0 to 32) over [0, max]: the all-ones code
// (so any code of a 0-bit field) is max exactly, 0 is 0, others max * code / mask kept inside
// (0, max).
float DequantizeMagnitude(uint32_t code, uint32_t bits, float max);

// The inverse for producing such data: the smallest code whose magnitude is not below x, or the
// all-ones code. 0 when max is not above 0.
uint32_t QuantizeMagnitude(float x, uint32_t bits, float max);

// A 16-bit two's-complement fixed-point value with the given number of fraction bits.
float FixedPointToFloat(uint16_t bits16, int fractionBits);

// f in [0, 1] (clamped; not a number counts as 0) scaled to a field of mask + 1 steps; the
// vector range codes share it.
uint32_t QuantizeUnit(float f, uint32_t mask);
