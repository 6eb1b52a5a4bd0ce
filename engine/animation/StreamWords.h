#pragma once
// Little-endian words read from and written to a stream, for the animation readers that store
// counts and sizes outside any described type. A short read answers false (and 0).

#include <cstdint>

class MetaStream;

namespace StreamWords {

bool ReadU16(MetaStream& stream, uint16_t& value);
bool ReadU32(MetaStream& stream, uint32_t& value);
bool WriteU16(MetaStream& stream, uint16_t value);
bool WriteU32(MetaStream& stream, uint32_t value);

} // namespace StreamWords
