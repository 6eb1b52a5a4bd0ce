// Loads a ".skl" from arbitrary bytes through the object cache, as a skeleton instance would: a
// skeleton loads whole, with every parent index a root or another joint without loops, or not
// at all.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Skeleton.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".skl");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            HandleLock<Skeleton> skeleton{Handle<Skeleton>(String("fuzz.skl"))};
            if (const Skeleton* loaded = skeleton.GetObject()) {
                if (loaded->FindBadParent() >= 0)
                    std::abort();
                loaded->FindEntryIndex(Symbol("root"));
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
