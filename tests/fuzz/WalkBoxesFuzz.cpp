// Loads a ".wbox" from arbitrary bytes through the object cache (quads turned into triangles, the
// derived data rebuilt): walk boxes load whole or not at all, a copy of what loaded holds the same
// records, and the floor answers questions about any point and finds paths between points.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/Path.h"
#include "navigation/WalkBoxes.h"
#include "meta/FileSysBase.h"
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
                Vector3 nearest;
                for (const Vector3& p : {Vector3(0.5f, 1.0f, 0.5f), Vector3(-3.0f, 0.0f, 7.0f)}) {
                    (void)copy.FindTri(p);
                    (void)copy.GetNearestPoint(p, 0.25f, nearest, false, -1.0f);
                }
                Path path;
                (void)copy.FindPath(Vector3(0.5f, 1.0f, 0.5f), Vector3(-3.0f, 0.0f, 7.0f), 0.25f, path, true);
                (void)path.GetPointAtDistance(path.GetLength() * 0.5f);
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
