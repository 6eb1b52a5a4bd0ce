#pragma once
// The chore resource as the dialog nodes name it: only its name and its handle type exist here
// until the chore subsystem owns the class, so that chore, exchange and idle nodes store and
// read their chore references by name.

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"

class Chore {};

template <>
struct MetaType<Chore> {
    static const char* TypeInfoName() { return "class Chore"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "chore"; }
};
