#pragma once
// Walk boxes (extension "wbox"). Only the name and the handle type exist so far, because scenes
// name them in their properties; with no way to read one yet, loading a ".wbox" resource fails
// until navigation is built.

#include "meta/MetaType.h"

class WalkBoxes {};

template <>
struct MetaType<WalkBoxes> {
    static const char* TypeInfoName() { return "class WalkBoxes"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "wbox"; }
};
