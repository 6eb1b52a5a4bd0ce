#pragma once
// A 32-bit word of flag bits, as stored members carry them.

#include <cstdint>

class Flags {
public:
    Flags() = default;
    explicit Flags(uint32_t bits) : mFlags(int32_t(bits)) {}

    bool Test(uint32_t bits) const { return (uint32_t(mFlags) & bits) != 0; }
    void Set(uint32_t bits) { mFlags = int32_t(uint32_t(mFlags) | bits); }
    void Clear(uint32_t bits) { mFlags = int32_t(uint32_t(mFlags) & ~bits); }
    uint32_t Get() const { return uint32_t(mFlags); }

    int32_t mFlags = 0;
};

static_assert(sizeof(Flags) == 4);
