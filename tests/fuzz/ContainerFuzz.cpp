// Reads every kind of described container from arbitrary bytes, one after the other from one
// stream: arrays of strings, of arrays, of vectors and of locked scene references, maps, a set, a
// list, a plain int array and a fixed array of walk-box edges. Stored counts and lengths are what
// a damaged file gets wrong. The containers of the value types each read the same bytes again
// from the start, so that a seed made for one of them reaches it directly.
#include "chore/RulePointerType.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaSArray.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkBoxes.h"
#include "meta/FileMemory.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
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

FileMemory* MemoryFile(const uint8_t* data, size_t size)
{
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    return file;
}

template <class C>
void ReadFromStart(const uint8_t* data, size_t size)
{
    MetaStream stream;
    if (!stream.OpenRead(MemoryFile(data, size), String("fuzz.bin")))
        return;
    Read<C>(stream);
    stream.Close();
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
    FileMemory* file = MemoryFile(data, size);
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
        ReadFromStart<DCArray<Handle<PropertySet>>>(data, size);
        ReadFromStart<DCArray<Handle<Scene>>>(data, size);
        ReadFromStart<Map<Symbol, bool, std::less<Symbol>>>(data, size);
        ReadFromStart<Map<String, Rule*, std::less<String>>>(data, size);
        ReadFromStart<Set<int, std::less<int>>>(data, size);
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
