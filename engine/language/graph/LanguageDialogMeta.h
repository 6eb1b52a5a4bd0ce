#pragma once
// Type descriptions of the dialog graphs' language data: the line record ("lang", reached only
// through the language databases), its localized entries, the database ("landb"), the record
// proxy (the record id alone) and the language register ("lanreg").

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"

class LanguageDB;
class LanguageRegister;
class LanguageRes;
class LanguageResLocal;
class LanguageResProxy;

template <>
struct MetaType<LanguageRes> {
    static constexpr uint32_t kAssignedFlags = 0x8;
    static const char* TypeInfoName() { return "class LanguageRes"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageResLocal> {
    static constexpr uint32_t kAssignedFlags = 0x8;
    static const char* TypeInfoName() { return "class LanguageResLocal"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageDB> {
    static const char* TypeInfoName() { return "class LanguageDB"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageResProxy> {
    static const char* TypeInfoName() { return "class LanguageResProxy"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageRegister> {
    static const char* TypeInfoName() { return "class LanguageRegister"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace LanguageDialogMeta {
// Every description of this file (start-up registration runs it too).
void RegisterTypes();
}
