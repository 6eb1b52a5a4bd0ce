// Reads a phoneme key from arbitrary text through the key type's from-string operation: a key
// read whole has its target within 0..1, and a text that fails leaves the key as it was.
#include "animation/PhonemeKey.h"
#include "foundation/DebugOutput.h"
#include "foundation/String.h"
#include "meta/MetaOperations.h"
#include "meta/MetaType.h"
#include "meta/MetaTypeRegistration.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
    if (size > (1u << 16))
        return 0;
    // Text ends at its first zero byte, as a String's does.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    String text(bytes.c_str());
    PhonemeKey key;
    key.mHoldTime = 7.0f;
    const PhonemeKey before = key;
    const int result =
        Meta::PerformOperation(&key, GetMetaClassDescription<PhonemeKey>(), nullptr, eMetaOp_FromString, &text);
    if (result == eMetaOp_Fail) {
        if (!(key == before))
            __builtin_trap();
    } else if (!(key.mTargetContribution >= 0.0f && key.mTargetContribution <= 1.0f)) {
        __builtin_trap();
    }
    return 0;
}
