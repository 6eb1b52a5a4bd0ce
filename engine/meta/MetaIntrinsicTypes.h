#pragma once
// Names and flags of the built-in types and String. The stored data comes from a platform whose
// long is 32 bits; Long32 and ULong32 stand for that long so that it has a size and a name of its
// own ("long", "unsigned long"), distinct from our 64-bit long.

#include "foundation/String.h"
#include "meta/MetaType.h"

#include <cstdint>

struct Long32 {
    int32_t mValue = 0;
    constexpr Long32() = default;
    constexpr Long32(int32_t value) : mValue(value) {}
    constexpr operator int32_t() const { return mValue; }
};

struct ULong32 {
    uint32_t mValue = 0;
    constexpr ULong32() = default;
    constexpr ULong32(uint32_t value) : mValue(value) {}
    constexpr operator uint32_t() const { return mValue; }
};

static_assert(sizeof(Long32) == 4 && sizeof(ULong32) == 4);

#define ZARN_META_INTRINSIC(Type, Name)                                                           \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static constexpr uint32_t kAssignedFlags = 0x6;                                           \
        static const char* TypeInfoName() { return Name; }                                        \
    };

ZARN_META_INTRINSIC(bool, "bool")
ZARN_META_INTRINSIC(char, "char")
ZARN_META_INTRINSIC(unsigned char, "unsigned char")
ZARN_META_INTRINSIC(short, "short")
ZARN_META_INTRINSIC(unsigned short, "unsigned short")
ZARN_META_INTRINSIC(int, "int")
ZARN_META_INTRINSIC(unsigned int, "unsigned int")
ZARN_META_INTRINSIC(Long32, "long")
ZARN_META_INTRINSIC(ULong32, "unsigned long")
ZARN_META_INTRINSIC(float, "float")
ZARN_META_INTRINSIC(double, "double")
ZARN_META_INTRINSIC(uint64_t, "unsigned __int64")

#undef ZARN_META_INTRINSIC

template <>
struct MetaType<String> {
    static constexpr uint32_t kAssignedFlags = 0x4;
    static const char* TypeInfoName() { return "class String"; }
};
