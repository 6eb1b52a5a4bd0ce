#pragma once
// Raw pointers held as the elements of maps and sets. A description carries only the name and
// the size: no flags and no operations, so containers of raw pointers are never stored. Each room
// describes the pointers to its own types with ZARN_META_RAW_POINTER beside them and registers
// them in the start-up pass, so that they are known by name.

#include "meta/MetaType.h"

#define ZARN_META_RAW_POINTER(Type, Name)                                                          \
    template <>                                                                                   \
    struct MetaType<Type> {                                                                       \
        static const char* TypeInfoName() { return Name; }                                        \
        static const MetaClassOperations* GetObjectOperations() { return nullptr; }               \
    };

ZARN_META_RAW_POINTER(void*, "void *")
