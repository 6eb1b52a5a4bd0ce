#pragma once
// The description of the rule pointers that a rule map holds. A rule pointer is a run-time link:
// it is never stored, and a map read from a file gets its names with null rules.

#include "meta/MetaType.h"

class Rule;

template <>
struct MetaType<Rule*> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NotSerialized;
    static const char* TypeInfoName() { return "class Rule *"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
