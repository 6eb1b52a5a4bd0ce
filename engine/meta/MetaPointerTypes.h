#pragma once
// The one description that every counted-pointer member is registered with. Pointers are
// run-time links: never stored (type flag 0x1), so the member-wise serializer passes them by.

#include "foundation/Ptr.h"
#include "meta/MetaType.h"

class PtrBase {};

template <>
struct MetaType<Ptr<PtrBase>> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Ptr<class PtrBase>"; }
};
