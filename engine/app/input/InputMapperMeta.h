#pragma once
// Type descriptions of input maps ("imap") and of the records around them.

#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "meta/MetaType.h"

template <>
struct MetaType<InputMapper> {
    static const char* TypeInfoName() { return "class InputMapper"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<InputMapper::EventMapping> {
    static const char* TypeInfoName() { return "class InputMapper::EventMapping"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<InputMapper::RawEvent> {
    static const char* TypeInfoName() { return "class InputMapper::RawEvent"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

// An element of event filters; a pointer is never stored, so it reads back as null.
template <>
struct MetaType<InputMapper*> {
    static const char* TypeInfoName() { return "class InputMapper *"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<PlatformInputMapper::EventMapping> {
    static const char* TypeInfoName() { return "struct PlatformInputMapper::EventMapping"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace InputMapperMeta {
// Every description of this file (start-up registration runs it too).
void RegisterTypes();
}
