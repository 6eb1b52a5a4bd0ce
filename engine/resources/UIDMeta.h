#pragma once
// Type descriptions of the unique-ID classes: each one int member, stored member-wise.

#include "meta/MetaType.h"
#include "resources/UID.h"

template <>
struct MetaType<UID::Generator> {
    static const char* TypeInfoName() { return "class UID::Generator"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<UID::Owner> {
    static const char* TypeInfoName() { return "class UID::Owner"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
