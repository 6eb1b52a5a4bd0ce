#pragma once
// A word of named bits (resource and property flags); its names live in the member record of the
// type that holds it.

#include <cstdint>

struct Flags {
    int32_t mFlags = 0;

    constexpr Flags() = default;
    constexpr explicit Flags(int32_t bits) : mFlags(bits) {}

    bool Test(int32_t bits) const { return (mFlags & bits) == bits; }
    void Set(int32_t bits) { mFlags |= bits; }
    void Clear(int32_t bits) { mFlags &= ~bits; }
    uint32_t Get() const { return uint32_t(mFlags); }
    friend constexpr bool operator==(const Flags& p, const Flags& q) { return p.mFlags == q.mFlags; }
};

static_assert(sizeof(Flags) == 4);
