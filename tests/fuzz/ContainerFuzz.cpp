// Reads every kind of described container from arbitrary bytes, one after the other from one
// stream: arrays of strings, of arrays, of vectors and of locked scene references, maps, a set, a
// list, a plain int array and a fixed array of walk-box edges. Stored counts and lengths are what
// a damaged file gets wrong.
#include "foundation/DebugOutput.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSArray.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "resources/FileMemory.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Scene.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class C>
void Read(MetaStream& stream)
{
    C container;
    Meta::PerformOperation(&container, GetMetaClassDescription<C>(), nullptr, eMetaOp_Serialize, &stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    {
        // Scene references read by name become cache entries, each locked by its element.
        ObjCacheMgr cache;
        MetaStream stream;
        if (!stream.OpenRead(file, String("fuzz.bin")))
            return 0;
        Read<DCArray<String>>(stream);
        Read<Map<String, int, std::less<String>>>(stream);
        Read<Set<String, std::less<String>>>(stream);
        Read<List<int>>(stream);
        Read<DCArray<DCArray<String>>>(stream);
        Read<DCArray<Vector3>>(stream);
        Read<Map<String, String, std::less<String>>>(stream);
        Read<DArray<int>>(stream);
        Read<SArray<WalkBoxes::Edge, 3>>(stream);
        Read<DCArray<HandleLock<Scene>>>(stream);
        Read<Map<String, float, std::less<String>>>(stream);
        stream.Close();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
