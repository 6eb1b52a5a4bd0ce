#pragma once
// What the animated-value harnesses share: the engine's types registered once, quietly, and the
// value types of the family, one of them chosen by a byte of the input.
#include "animation/PhonemeKey.h"
#include "foundation/Color.h"
#include "foundation/DebugOutput.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/ScriptEnum.h"

#include <cstdint>

inline void PrepareAnimatedValueFuzzing()
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        return true;
    }();
    (void)sReady;
}

// Calls Run<T>::Call(arguments...) for the value type the selector picks.
template <template <class> class Run, class... Arguments>
void ForValueType(uint8_t selector, Arguments&... arguments)
{
    switch (selector % 9) {
    case 0: Run<float>::Call(arguments...); break;
    case 1: Run<String>::Call(arguments...); break;
    case 2: Run<Vector3>::Call(arguments...); break;
    case 3: Run<Quaternion>::Call(arguments...); break;
    case 4: Run<bool>::Call(arguments...); break;
    case 5: Run<int32_t>::Call(arguments...); break;
    case 6: Run<Color>::Call(arguments...); break;
    case 7: Run<ScriptEnum>::Call(arguments...); break;
    default: Run<PhonemeKey>::Call(arguments...); break;
    }
}
