#pragma once
// The description of a version record: no members and no flags; its object operations are the
// record's own construction, copy and destruction (the version-record cache copies records).

#include "meta/MetaType.h"
#include "meta/SerializedVersionInfo.h"

template <>
struct MetaType<SerializedVersionInfo> {
    static const char* TypeInfoName() { return "class SerializedVersionInfo"; }
};
