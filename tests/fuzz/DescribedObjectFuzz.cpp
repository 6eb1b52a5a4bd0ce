// Reads a described object (a base class, bool, float, String, Symbol, unsigned long and double
// members), an array of plain vectors, and the two packed animation constants (a vector code and a
// rotation code) from arbitrary bytes. The first two bytes give the
// length n of a version record that follows; every version record the reader asks for is those n
// bytes, so older-layout remapping is reached. The rest is the stream file.
#include "DescribedObjectTypes.h"
#include "FuzzBytesDirectory.h"
#include "animation/LinearAllocator.h"
#include "animation/SingleValue.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Symbol>();
        GetMetaClassDescription<FuzzItem>();
        GetMetaClassDescription<FuzzVec>();
        static FileSysBase fs;
        static FuzzBytesDirectory directory(".vers");
        fs.AddDirectory(&directory, false);
        return &directory;
    }();
    if (size < 2 || size > (1u << 20))
        return 0;
    const size_t recordLength = size_t(data[0]) | size_t(data[1]) << 8;
    if (recordLength > size - 2)
        return 0;
    sDirectory->mBytes.assign(data + 2, data + 2 + recordLength);
    SerializedVersionInfo::ClearCache();

    auto* file = new FileMemory();
    file->Write(data + 2 + recordLength, int(size - 2 - recordLength));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz.bin")))
        return 0;
    FuzzItem item;
    Meta::PerformOperation(&item, GetMetaClassDescription<FuzzItem>(), nullptr, eMetaOp_Serialize, &stream);
    FuzzVec vectors[4];
    Meta::SerializeElements(vectors, 4, GetMetaClassDescription<FuzzVec>(), stream);
    LinearAllocator context;
    context.mpStream = &stream;
    SingleVector3Value position;
    position.Serialize(context, 0);
    SingleQuaternionValue rotation;
    rotation.Serialize(context, 0);
    stream.Close();
    return 0;
}
