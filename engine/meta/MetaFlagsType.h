#pragma once
// Description of Flags: one unblocked int member, converted only from an int.

#include "foundation/Flags.h"
#include "meta/MetaType.h"

namespace Meta {
void InitFlagsDescription(MetaClassDescription& description);
} // namespace Meta

template <>
struct MetaType<Flags> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NoBlock;
    static const char* TypeInfoName() { return "class Flags"; }
    static void InitMetaDescription(MetaClassDescription& d) { Meta::InitFlagsDescription(d); }
};
