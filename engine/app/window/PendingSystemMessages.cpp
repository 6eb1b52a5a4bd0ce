#include "app/window/PendingSystemMessages.h"

PendingSystemMessages& PendingSystemMessages::Get()
{
    static PendingSystemMessages sPending;
    return sPending;
}

int32_t PendingSystemMessages::Queue(Call call)
{
    const int32_t id = GetNextUniqueID(true);
    mOrder.AppendElement(id);
    mCalls[id] = call;
    return id;
}

void PendingSystemMessages::RunAll()
{
    // A call that runs the queue itself would run the calls before it again.
    if (mOrder.IsEmpty() || mbRunning)
        return;
    mbRunning = true;
    // By index: a call may queue more, which moves the array's storage.
    for (int i = 0; i < mOrder.GetSize(); ++i) {
        auto it = mCalls.find(mOrder[i]);
        if (it != mCalls.end() && it->second != nullptr)
            it->second();
    }
    mOrder.ClearElements();
    mCalls.clear();
    mbRunning = false;
}
