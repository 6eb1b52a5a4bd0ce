// Loads an "aam" from arbitrary bytes as the game's actor-to-agent map (named by the preferences,
// through the object cache) and asks it the three look-ups.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file system and directory are function statics, so the returned pointer stays valid and
    // one mount serves every run.
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GetMetaClassDescription<String>();
        LanguageMeta::RegisterTypes();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".aam");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    // The bytes are replaced before any look-up, and the cache is new for each run, so a map
    // cached from an earlier input can't answer for this one.
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            auto* prefs = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
            // The extension matches the one the directory was built with, which lets this name
            // lead to the fuzzed bytes.
            prefs->SetKeyValue(Symbol("Actor to Agent Map"), String("fuzz.aam"));
            Handle<PropertySet> keep(cache.AddCachedObject(String("prefs.prop"), prefs));
            // The names cover mixed case, capitals with a space, lower case and empty. Results are
            // dropped, since only the look-ups' running without a fault is tested.
            for (const char* name : {"Maya", "OLD CAPTAIN", "narrator", ""}) {
                ActorAgentMapper::GameActorToAgent(String(name));
                ActorAgentMapper::GameHasActorKey(String(name));
                ActorAgentMapper::GameIsActorName(String(name));
            }
            PropertySet::ProcessAllModified();
        }
        // The handle to the preferences has gone out of scope by now, so it no longer holds them
        // during the purge.
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
