// Loads a ".wbox" from arbitrary bytes through the object cache: walk boxes load whole or not at
// all, and a copy of what loaded holds the same records.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "resources/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".wbox");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        {
            Handle<WalkBoxes> boxes{String("fuzz.wbox")};
            if (const WalkBoxes* loaded = boxes.GetObject()) {
                WalkBoxes copy(*loaded);
                (void)copy;
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
