#pragma once
// The older dialogs' resource (extension "dlg"). Only its name and its handle type exist so far,
// because module property sets name it; with no way to make one yet, loading a ".dlg" resource
// fails until the scripted dialogs are built.

#include "meta/MetaType.h"

class DialogResource {};

template <>
struct MetaType<DialogResource> {
    static const char* TypeInfoName() { return "class DialogResource"; }
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "dlg"; }
};
