#pragma once
// The comma-separated decimal text of the vector-like value types ("1.000000,2.000000,3.000000").

#include "foundation/String.h"

#include <cstdint>

// Reads count numbers: each is the decimal number at the start of the remaining text (0 when
// there is none, as atof gives); then the text through the next ',' is dropped. Once no ',' is
// left the rest repeat the last number read, so "1,2" read as three numbers gives 1, 2, 2.
// The number form does not depend on the C locale.
void ReadFloatList(const char* text, float* out, uint32_t count);

// Each number as "%f", joined by ','.
String WriteFloatList(const float* values, uint32_t count);
