#pragma once
// The two companded 8-bit codings of telephone sound (A-law and mu-law), each byte to its 16-bit
// sample by the standard's tables.
#include <cstdint>

namespace audio {

int16_t FromALaw(uint8_t byte);
int16_t FromMuLaw(uint8_t byte);

} // namespace audio
