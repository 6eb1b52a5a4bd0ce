#pragma once
// Descriptions of Symbol (stored as its 8-byte value followed by an empty DebugString) and of
// DebugString (a text that is never stored).

#include "foundation/Symbol.h"
#include "meta/DebugString.h"
#include "meta/MetaType.h"

namespace Meta {
void InitSymbolDescription(MetaClassDescription& description);
void InitDebugStringDescription(MetaClassDescription& description);
// The second DebugString record of the start-up pass: the same names and symbols as the getter's,
// filled later so that a lookup by name finds it. Nothing else fills or returns it.
void InitSecondDebugStringDescription(MetaClassDescription& description);
} // namespace Meta

template <>
struct MetaType<Symbol> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NoBlock;
    static const char* TypeInfoName() { return "class Symbol"; }
    static void InitMetaDescription(MetaClassDescription& d) { Meta::InitSymbolDescription(d); }
};

template <>
struct MetaType<DebugString> {
    static const char* TypeInfoName() { return "class DebugString"; }
    static void InitMetaDescription(MetaClassDescription& d) { Meta::InitDebugStringDescription(d); }
};
