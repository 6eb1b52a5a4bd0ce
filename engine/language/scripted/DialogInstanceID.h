#pragma once
// The older dialogs' instance a line was started for, attached to the line's controller under
// "dialog_instance" so that its subtitle can tell which instance it belongs to.

#include "meta/MetaType.h"

#include <cstdint>

struct DialogInstanceID {
    int32_t mID = -1;
};

template <>
struct MetaType<DialogInstanceID> {
    static const char* TypeInfoName() { return "class DialogInstance::InstanceID"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
