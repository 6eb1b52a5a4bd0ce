// Reads a version record from arbitrary bytes: a stream file (magic, version table) whose body is
// a record in format 0 or 1.
#include "foundation/DebugOutput.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/FileMemory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        // Names that format 0 records can resolve.
        Meta::InitializeIntrinsicTypes();
        GetMetaClassDescription<Symbol>();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 20))
        return 0;
    auto* file = new FileMemory();
    file->Write(data, int(size));
    file->Seek(0, FileInterface::kSeekSet);
    MetaStream stream;
    if (!stream.OpenRead(file, String("fuzz(0).vers")))
        return 0;
    SerializedVersionInfo record;
    if (record.ReadFrom(stream)) {
        // A record that reads is whole: its members can be walked and written again.
        int32_t total = 0;
        for (int i = 0; i < record.mMembers.GetSize(); ++i)
            total += int32_t(record.mMembers[i].mName.Length());
        (void)total;
    }
    stream.Close();
    return 0;
}
