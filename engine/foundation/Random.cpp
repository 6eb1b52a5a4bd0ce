#include "foundation/Random.h"

namespace {

// A 64-bit linear congruential generator; its top bits are the well-mixed ones, so a draw takes
// bits 48 to 62.
constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

uint64_t StateOf(uint32_t seed)
{
    return (uint64_t(seed) << 16 | 0x330e) * kMultiplier + kIncrement;
}

uint64_t sState = StateOf(1);
Random::Source sSource = nullptr;

}  // namespace

namespace Random {

int32_t Draw()
{
    if (sSource != nullptr) {
        const int32_t forced = sSource();
        return forced < 0 ? 0 : (forced > kMaxDraw ? kMaxDraw : forced);
    }
    sState = sState * kMultiplier + kIncrement;
    return int32_t((sState >> 48) & 0x7fff);
}

void Seed(uint32_t seed) { sState = StateOf(seed); }

void SetSourceForTest(Source source) { sSource = source; }

}  // namespace Random

// The script runtime's math library draws through these (our patch to it).
extern "C" int zarn_random_draw(void) { return Random::Draw(); }
extern "C" void zarn_random_seed(unsigned int seed) { Random::Seed(seed); }
