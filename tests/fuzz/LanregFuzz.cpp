// Loads a language register ("lanreg") from arbitrary bytes through the object cache, as the
// preferences' register is found, then asks it for numbers.
#include "FuzzBytesDirectory.h"
#include "foundation/DebugOutput.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageRegister.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

// Each run puts the input behind a mounted directory, so asking the cache for a register by name
// parses those bytes. The queries and the copy run only when an object comes back. The cache is
// new for each input, while the directory and the type registration last for the whole process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBytesDirectory* sDirectory = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return &FuzzBytesDirectory::Mount(".lanreg");
    }();
    if (size > (1u << 20))
        return 0;
    sDirectory->mBytes.assign(data, data + size);
    {
        ObjCacheMgr cache;
        Handle<LanguageRegister> handle(String("fuzz.lanreg"));
        if (LanguageRegister* reg = handle.GetObject()) {
            reg->RequestID();
            const int32_t next = reg->GetNextUniqueID(false);
            reg->IsValidUniqueID(next);
            reg->GetNextUniqueID(true);
            reg->GetNextUniqueID(true);
            LanguageRegister copy(*reg);
            copy.Reset();
        }
        // The handle is declared beside the cache, so its destructor would run only after the
        // purge; resetting it here gives up its reference first.
        handle.Reset();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
