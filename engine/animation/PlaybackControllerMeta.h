#pragma once
// The type description of PlaybackController: what scripts and the type system see of a
// controller.

#include "meta/MetaType.h"

class PlaybackController;

template <>
struct MetaType<PlaybackController> {
    static const char* TypeInfoName() { return "class PlaybackController"; }
    // Controllers come from their pool through their owners, never through the description.
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
