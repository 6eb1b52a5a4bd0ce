#pragma once
// Type descriptions of the older dialogs' language data: the line record ("langres", reached
// only through the game's database), the database ("langdb"), the record proxy and the dialog
// instance id a performed line carries.

#include "meta/MetaType.h"
#include "resources/HandleMeta.h"

class LanguageDatabase;
class LanguageResource;
class LanguageResourceProxy;

template <>
struct MetaType<LanguageResource> {
    static const char* TypeInfoName() { return "class LanguageResource"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageDatabase> {
    static const char* TypeInfoName() { return "class LanguageDatabase"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LanguageResourceProxy> {
    static const char* TypeInfoName() { return "class LanguageResourceProxy"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace LegacyLanguageMeta {
// Every description of this file (start-up registration runs it too).
void RegisterTypes();
}
