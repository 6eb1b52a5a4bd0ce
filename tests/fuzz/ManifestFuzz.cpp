// Loads a resource manifest from arbitrary bytes: every name it holds is looked up and loaded
// through the object cache. Names that do not load are reported; no name that would leave the
// data folders may reach the cache.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "os/EnginePath.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ResourceManifest.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<PropertySet>();
        GetMetaClassDescription<Handle<PropertySet>>();
        GetMetaClassDescription<Set<String>>();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".manifest");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        ResourceManifest::Load(String("fuzz.manifest"));
        Set<String> names;
        cache.GetCachedObjectNames(names);
        for (const String& name : names) {
            if (os::CheckContainedName(name.View()) != os::OsError::Ok)
                __builtin_trap();
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
