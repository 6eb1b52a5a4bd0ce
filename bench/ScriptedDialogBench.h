#pragma once
// What the scripted-dialog benchmarks share: the described types, a game language database of
// the given lines (all spoken by "Maya") in the cache, and the element kinds' defaults.

#include "dialog/scripted/DialogItem.h"
#include "foundation/ThreadScratch.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <initializer_list>

inline void SetUpScriptedDialogBench(ObjCacheMgr& cache, std::initializer_list<const char*> lines)
{
    InitMainThreadScratch();
    Meta::InitializeTypes();
    LegacyLanguageMeta::RegisterTypes();
    auto* database = static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->New());
    int32_t id = 1;
    for (const char* text : lines) {
        LanguageResource& record = database->mLanguageResources[id];
        record.SetId(id++);
        record.SetPrefix(String("Maya"));
        record.SetText(String(text));
    }
    cache.AddCachedObject(String("english.langdb"), database);
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    CreateItemDefaults();
}
