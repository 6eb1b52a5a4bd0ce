// Loads a "landb" from arbitrary bytes through the object cache, then resolves a few record ids
// through the database list as lines and line references do.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResID.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Runs once, on the first input; the directory stays mounted for the process, so later inputs
    // only swap its bytes.
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return &FuzzBytesDirectory::Mount(".landb");
    }();
    if (size > (1u << 20))
        return 0;
    // Must come before the handle asks for its object, because the directory copies these bytes
    // into a new file at each open.
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        Handle<LanguageDB> handle(String("fuzz.landb"));
        if (LanguageDB* database = handle.GetObject()) {
            const uint32_t ids[] = {0, MakeLanguageResID(1, 3, 1), MakeLanguageResID(1, 3, 3), 0xFFFFFFFFu, 2097153u};
            for (uint32_t id : ids) {
                // Declared inside the loop so that each id starts with an empty holder; a found
                // record's text is read with the localize info of the database the lookup put
                // there.
                Ptr<LanguageDB> holder;
                if (LanguageRes* record = LanguageDB::FindRecord(id, holder))
                    record->GetText(*holder->GetLocalizeInfo(), false);
                LanguageResProxy(id).GetPrefix();
            }
            Set<LocalizeInfo> infos;
            database->CollectLocalizeInfos(infos);
            database->IsModified();
        }
        // The handle shares the cache's scope and would otherwise still refer to the database
        // during the purge.
        handle.Reset();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
