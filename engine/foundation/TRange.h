#pragma once
// A closed interval [min, max]; the float form is the engine's Range.

#include "foundation/Random.h"

template <class T>
struct TRange {
    T min{};
    T max{};

    constexpr TRange() = default;
    constexpr TRange(T low, T high) : min(low), max(high) {}

    // From the engine's random source, so a seeded game repeats its picks; the top draw gives max.
    T RandomValue() const { return min + (max - min) * (T(Random::Draw()) / T(Random::kMaxDraw)); }

    friend constexpr bool operator==(const TRange& p, const TRange& q) { return p.min == q.min && p.max == q.max; }
};

using Range = TRange<float>;
