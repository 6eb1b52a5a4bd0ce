// Reads a style guide map from arbitrary bytes through a memory stream and looks every key up.
#include "../meta/MetaStreamTestUtil.h"

#include "chore/StyleGuideMapper.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

// Each input gets its own cache, stream and map, torn down in that order reversed, so that one
// input's objects do not carry over into the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    // Exactly 1 MiB (1048576 bytes) still runs; one byte more is skipped.
    if (size > (1u << 20))
        return 0;
    {
        ObjCacheMgr cache;
        {
            // This inner scope destroys the map and its values before PurgeAll runs.
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.sgm"))) {
                StyleGuideMapper read;
                // The result is ignored, so a map left partly filled by a failed read is checked
                // too.
                Meta::PerformOperation(&read, GetMetaClassDescription<StyleGuideMapper>(), nullptr, eMetaOp_Serialize,
                                       &in);
                for (const auto& [key, value] : read.mStyleGuideMap) {
                    // A key that iteration reaches but find misses means the map's ordering is
                    // broken.
                    if (read.mStyleGuideMap.find(key) == read.mStyleGuideMap.end())
                        __builtin_trap();
                    (void)value.GetObjectName();
                }
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
