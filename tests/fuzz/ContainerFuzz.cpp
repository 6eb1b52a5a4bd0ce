// Reads every kind of described container from arbitrary bytes, one after the other from one
// stream: arrays of strings, of arrays and of vectors, a map, a set and a list. Stored counts
// and lengths are what a damaged file gets wrong.
#include "foundation/DebugOutput.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/FileMemory.h"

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
    stream.Close();
    return 0;
}
