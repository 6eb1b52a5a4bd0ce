#pragma once
// The description of the object cache's entry, through which scripts hold cache entries. Entries
// are made only by the cache: the description makes and copies nothing.

#include "meta/MetaType.h"
#include "resources/HandleObjectInfo.h"

template <>
struct MetaType<HandleObjectInfo> {
    static const char* TypeInfoName() { return "class HandleObjectInfo"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
