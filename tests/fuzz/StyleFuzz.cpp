// Reads a style guide from arbitrary bytes through a memory stream, then copies, edits and walks
// it: a guide reads whole or not at all, and a read guide with classes has a default among them.
#include "../meta/MetaStreamTestUtil.h"

#include "chore/StyleGuide.h"
#include "foundation/DebugOutput.h"
#include "foundation/Set.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

// Each run builds its own object cache around a single read. An input that is too large or does
// not open returns 0, while a broken rule ends in a trap, which the fuzzer records as a crash. The
// guides and their stream live in the innermost block, so they are gone before the cache is
// purged, and the cache is gone before the unreferenced handle entries are freed.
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
    {
        ObjCacheMgr cache;
        {
            MetaStream in;
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.style"))) {
                StyleGuide read;
                const bool whole = Meta::PerformOperation(&read, GetMetaClassDescription<StyleGuide>(), nullptr,
                                                          eMetaOp_Serialize, &in) == eMetaOp_Succeed;
                if (!whole && read.GetPaletteClassCount() != 0)
                    __builtin_trap();
                if (read.GetPaletteClassCount() > 0 && read.GetDefaultPaletteClass() == nullptr)
                    __builtin_trap();
                // Checked after failed and whole reads alike: a finished read leaves this member
                // empty, even when GetPaletteClassCount reports classes.
                if (!read.mPaletteClasses.IsEmpty())
                    __builtin_trap();
                Set<String> names;
                Meta::PerformOperation(&read, GetMetaClassDescription<StyleGuide>(), nullptr,
                                       eMetaOp_CollectResourceNames, &names);
                StyleGuide copy;
                read.CopyTo(copy);
                copy.GetUserPaletteClass();
                copy.FindPaletteClassByName(String("calm"));
                // The ID is taken from the copy's own first class, so the removal has a class to
                // find.
                if (copy.GetPaletteClassCount() > 0)
                    copy.RemovePaletteClass(copy.GetPaletteClass(0)->miUniqueID);
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
