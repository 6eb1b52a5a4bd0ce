#pragma once
// A closed interval [min, max]; the float form is the engine's Range.

#include <cstdlib>

template <class T>
struct TRange {
    T min{};
    T max{};

    constexpr TRange() = default;
    constexpr TRange(T low, T high) : min(low), max(high) {}

    // Uses the C library's rand, so a seeded game repeats its picks.
    T RandomValue() const { return min + (max - min) * (T(std::rand()) / T(32767)); }

    friend constexpr bool operator==(const TRange& p, const TRange& q) { return p.min == q.min && p.max == q.max; }
};

using Range = TRange<float>;
