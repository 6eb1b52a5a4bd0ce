#pragma once
// Skeletons (extension "skl"). Only the name and the handle types exist so far, because skeleton
// references are described with the scene module's records; with no way to read one yet,
// loading a ".skl" resource fails until skeletons are built.

#include "meta/MetaType.h"

class Skeleton {};

template <>
struct MetaType<Skeleton> {
    static const char* TypeInfoName() { return "class Skeleton"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "skl"; }
};
