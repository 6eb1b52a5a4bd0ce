#pragma once
// ASCII case folding as the engine's names use it: only the capitals A to Z become lower case;
// every other byte, 0x80-0xFF included, stays as it is.

#include <cstdint>

constexpr uint8_t LowerAsciiByte(uint8_t b)
{
    return (b >= 'A' && b <= 'Z') ? uint8_t(b + ('a' - 'A')) : b;
}

// The same for the eight bytes of a word at once.
constexpr uint64_t LowerAsciiWord(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    const uint64_t heptets = w & (0x7F * ones);
    const uint64_t aboveZ = heptets + (0x7F - 'Z') * ones;
    const uint64_t atLeastA = heptets + (0x80 - 'A') * ones;
    const uint64_t upper = ~w & (atLeastA ^ aboveZ) & (0x80 * ones);
    return w | (upper >> 2);
}
