// Reads a phoneme table from arbitrary bytes through a memory stream and asks every entry what it
// names and how long it is.
#include "../meta/MetaStreamTestUtil.h"

#include "chore/PhonemeTable.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

// Deserialises the input straight into a local phoneme table, without looking a resource up by
// name, and walks its animation map through the table's own lookups. The cache is made before the
// table and purged once the table and stream are gone.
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
            if (in.OpenRead(streamtest::MemoryFile(streamtest::Bytes(data, data + size)), String("fuzz.ptable"))) {
                PhonemeTable read;
                // The result is not checked, so whatever a failed read left in the table is walked
                // too; an empty map just skips the loop.
                Meta::PerformOperation(&read, GetMetaClassDescription<PhonemeTable>(), nullptr, eMetaOp_Serialize, &in);
                for (const auto& [phoneme, entry] : read.mAnimations) {
                    // A key met while iterating must also be found by lookup, so a map left
                    // inconsistent by the read traps here.
                    if (read.mAnimations.find(phoneme) == read.mAnimations.end())
                        __builtin_trap();
                    (void)read.GetAnimationName(phoneme);
                    (void)read.GetPhonemeLength(phoneme);
                    (void)entry.mRelativePriority;
                }
            }
        }
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
