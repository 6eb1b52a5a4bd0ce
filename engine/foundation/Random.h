#pragma once
// The engine's one random source: draws of 15 bits (0 to 32767) from a seedable generator. The
// random script functions, TRange::RandomValue and the scripts' math.random and math.randomseed
// all draw from it, so one seed repeats a whole game's picks. Main thread only.

#include <cstdint>

namespace Random {

constexpr int32_t kMaxDraw = 32767;

// The next draw, 0 to kMaxDraw.
int32_t Draw();
// Starts the sequence again from the seed; every process starts as if seeded with 1.
void Seed(uint32_t seed);

// Tests force draws through their own source; null restores the generator.
using Source = int32_t (*)();
void SetSourceForTest(Source source);

}  // namespace Random
