// Loads a "prop" file from arbitrary bytes through the object cache, then walks what was read.
// Every ".prop" name the set asks for (its parents, theirs) is answered with the same bytes, so
// parents that name each other and loads inside loads are reached.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GetMetaClassDescription<String>();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".prop");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<PropertySet> h(String("fuzz.prop"));
            if (PropertySet* set = h.GetObject()) {
                Set<Symbol> keys;
                set->GetKeys(keys, true);
                int i = 0;
                for (Symbol key : keys) {
                    set->GetKeyValue(key, i);
                    set->GetKeyPropertySet(key);
                }
                Set<Handle<PropertySet>> parents;
                set->GetParents(parents, true);
                set->RemoveKeysEqualToParents();
                PropertySet::ProcessAllModified();
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
