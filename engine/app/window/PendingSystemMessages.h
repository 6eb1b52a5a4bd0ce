#pragma once
// Calls queued for the next frame by a platform's system messages (which may arrive on another
// path than the frame's), run once each by the frame loop in the order they were queued. One
// queue exists for the whole run.

#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "resources/UID.h"

class PendingSystemMessages : public UID::Generator {
public:
    using Call = void (*)();

    static PendingSystemMessages& Get();

    PendingSystemMessages() = default;
    PendingSystemMessages(const PendingSystemMessages&) = delete;
    PendingSystemMessages& operator=(const PendingSystemMessages&) = delete;

    // The identifier the call was queued under.
    int32_t Queue(Call call);
    // Runs every queued call once, oldest first; calls queued meanwhile run in the same pass.
    void RunAll();
    int GetQueuedCount() const { return mOrder.GetSize(); }

private:
    Map<int32_t, Call> mCalls;
    DCArray<int32_t> mOrder;
    bool mbRunning = false;
};
