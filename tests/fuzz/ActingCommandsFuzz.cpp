// Parses arbitrary text as acting commands, with and without a speaker, twice into one sequence
// (the second parse builds on the first), and reads every parameter back.
#include "chore/ActingCommandSequence.h"
#include "foundation/MapText.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initializer runs on the first input only, so type registration is shared by all
    // later runs in the process.
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 16))
        return 0;
    {
        ObjCacheMgr cache;
        const String text(reinterpret_cast<const char*>(data), uint32_t(size));
        ActingCommandSequence sequence;
        const bool first = sequence.Parse(text, String());
        // The return value and the stored flag must agree, whether or not the text parsed.
        if (first != sequence.mbParsed)
            __builtin_trap();
        // The result is ignored, so the checks below must hold even after a failed parse.
        sequence.Parse(text, String("Boris"));
        for (const auto& [key, value] : sequence.mParams) {
            float f = 0.0f;
            int32_t i = 0;
            String s;
            // Every stored value must be readable in all three forms: a number getter returning
            // false traps even for plain text, and the string form must equal the stored value.
            if (!MapText::GetFloat(sequence.mParams, key, f) || !MapText::GetInt(sequence.mParams, key, i) ||
                !MapText::GetString(sequence.mParams, key, s) || !(s == value))
                __builtin_trap();
        }
        // Channel 2 traps, as does anything else outside 0, 1 and 3.
        if (sequence.mChannel != 0 && sequence.mChannel != 1 && sequence.mChannel != 3)
            __builtin_trap();
        if (sequence.mCommandType < 0 || sequence.mCommandType > 3)
            __builtin_trap();
        cache.PurgeAll();
    }
    HandleObjectInfo::FreeUnreferencedEntries();
    return 0;
}
