#pragma once
// Names, flags and operations of the built-in types and String; a description gets its
// operations the moment its getter first runs. The stored data comes from a platform whose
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

// The built-in types whose operations (equality, text, conversion, interpolation, checksum,
// storage, mixers) the engine supplies itself.
enum class MetaIntrinsicKind {
    Bool, Char, UChar, Short, UShort, Int, UInt, Long, ULong, Float, Double, UInt64, String,
    Count
};

namespace Meta {
// Links the kind's operations into its description (each id once; an id already present stays).
void InstallIntrinsicOperations(MetaClassDescription& description, MetaIntrinsicKind kind);
// The kind's own storage operation (null for none).
MetaOperation IntrinsicSerializeOperation(MetaIntrinsicKind kind);
// Fills the descriptions of every built-in type with their operations (start-up registration).
void InitializeIntrinsicTypes();
} // namespace Meta

#define ZARN_META_INTRINSIC(Type, Name, Kind)                                                     \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static constexpr uint32_t kAssignedFlags = 0x6;                                           \
        static const char* TypeInfoName() { return Name; }                                        \
        static void InitMetaDescription(MetaClassDescription& d)                                  \
        {                                                                                         \
            Meta::InstallIntrinsicOperations(d, MetaIntrinsicKind::Kind);                          \
        }                                                                                         \
    };

ZARN_META_INTRINSIC(bool, "bool", Bool)
ZARN_META_INTRINSIC(char, "char", Char)
ZARN_META_INTRINSIC(unsigned char, "unsigned char", UChar)
ZARN_META_INTRINSIC(short, "short", Short)
ZARN_META_INTRINSIC(unsigned short, "unsigned short", UShort)
ZARN_META_INTRINSIC(int, "int", Int)
ZARN_META_INTRINSIC(unsigned int, "unsigned int", UInt)
ZARN_META_INTRINSIC(Long32, "long", Long)
ZARN_META_INTRINSIC(ULong32, "unsigned long", ULong)
ZARN_META_INTRINSIC(float, "float", Float)
ZARN_META_INTRINSIC(double, "double", Double)
ZARN_META_INTRINSIC(uint64_t, "unsigned __int64", UInt64)

#undef ZARN_META_INTRINSIC

template <>
struct MetaType<String> {
    static constexpr uint32_t kAssignedFlags = 0x4;
    static const char* TypeInfoName() { return "class String"; }
    static void InitMetaDescription(MetaClassDescription& d)
    {
        Meta::InstallIntrinsicOperations(d, MetaIntrinsicKind::String);
    }
};
