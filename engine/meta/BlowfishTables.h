#pragma once
// The cipher's initial tables as published: round subkeys and substitution boxes taken from the
// fractional hexadecimal digits of pi. The engine's own entry is applied on top by Blowfish.

#include <cstdint>

extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[4][256];
