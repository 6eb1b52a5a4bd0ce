#pragma once
// The one platform input mapper: built in code at start-up, it turns controller-specific codes
// (4352 up for the game controller's buttons and hat) into the engine's input codes. A platform
// code may stand for several input codes; each gives its own event, in table order.

#include "foundation/DArray.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"

#include <cstdint>

class Agent;
class InputMapper;

class PlatformInputMapper {
public:
    struct EventMapping {
        int32_t mPlatformInputCode = 0;
        int32_t mInputCode = 0;
    };

    // Builds the default mapper and installs it in place of any earlier one.
    static void CreateDefault();
    // Installs a mapper built elsewhere (tests) in place of any earlier one; null leaves none.
    static void Install(PlatformInputMapper* mapper);
    // Drops the installed mapper (the end of the process, and tests).
    static void Release();
    // Queues one event per mapping of the platform code, in order; nothing without a mapper.
    static void QueuePlatformEvent(int32_t platformCode, int32_t type, float x, float y, Agent* agent,
                                   int32_t controller, InputMapper* target);
    // out becomes every platform code that maps to the input code, in table order.
    static void GetPlatformCodes(int32_t inputCode, DArray<int32_t>& out);

    void AddMapping(int32_t platformCode, int32_t inputCode);

    int32_t mRefCount = 0;
    String mName;
    DCArray<EventMapping> mMappings;
};

// Counted: the last Ptr deletes it.
void PtrModifyRefCount(PlatformInputMapper* mapper, int delta);
