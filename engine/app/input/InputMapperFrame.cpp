// The raw event queue and the frame's input step: queueing, the roll-over, and the dispatch of
// every queued event to the active mappers and their script functions.
#include "app/input/GameController.h"
#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "app/input/RawEventQueue.h"
#include "scene/Agent.h"
#include "foundation/Function1.h"
#include "script/ScriptManager.h"

#include <climits>

bool InputMapper::sbInputEnabled = false;
bool InputMapper::sbProcessing = false;
AgentRef InputMapper::sRolloverAgent;

namespace {

RawEventQueue& Queue()
{
    static RawEventQueue sQueue;
    return sQueue;
}

// The mappers the running input step holds locked, with the entries it locked.
struct StepLock {
    InputMapper* mpMapper;
    HandleObjectInfo* mpEntry;
};
DArray<StepLock>& StepLocks()
{
    static DArray<StepLock> sLocks;
    return sLocks;
}

constexpr std::string_view kAgentPlaceholder = "<AGENT>";

// The name with its first placeholder replaced by the agent's name, every space of the whole
// name then made "_"; only ever looked up as a global function.
String NameForAgent(const String& name, Agent* agent)
{
    String result = name;
    const uint32_t at = result.Find(kAgentPlaceholder);
    result.Replace(at, uint32_t(kAgentPlaceholder.size()), agent->mName.c_str());
    result.SpacesToUnderscores();
    return result;
}

// A locked handle's counts on the mapper's own entry, held to the end of the scope.
class EntryLock {
public:
    explicit EntryLock(HandleObjectInfo* entry) : mpEntry(entry)
    {
        if (entry != nullptr) {
            entry->ModifyRefCount(1);
            entry->ModifyLockCount(1);
        }
    }
    EntryLock(const EntryLock&) = delete;
    EntryLock& operator=(const EntryLock&) = delete;
    ~EntryLock()
    {
        if (mpEntry != nullptr) {
            mpEntry->ModifyLockCount(-1);
            mpEntry->ModifyRefCount(-1);
        }
    }

private:
    HandleObjectInfo* mpEntry;
};

} // namespace

void InputMapper::QueueEvent(int32_t code, int32_t type, float x, float y, Agent* agent, int32_t controller,
                             InputMapper* target)
{
    if (!sbInputEnabled)
        return;
    RawEvent* event = Queue().Append();
    if (event == nullptr)
        return;
    event->mKey = code;
    event->mType = type;
    event->mX = x;
    event->mY = y;
    event->mController = controller;
    if (target != nullptr)
        event->mIMAPFilter.Add(target);
    event->mAgent.Set(agent);
}

int InputMapper::GetQueuedEventCount() { return Queue().GetCount(); }
const InputMapper::RawEvent& InputMapper::GetQueuedEvent(int index) { return Queue()[index]; }
int InputMapper::GetQueueCapacity() { return Queue().GetCapacity(); }

void InputMapper::ResetQueue()
{
    Queue().Release();
    sRolloverAgent.Reset();
}

void InputMapper::ProcessFrame()
{
    // A script that runs a frame of its own from inside a handler gets no second input step.
    if (sbProcessing)
        return;
    sbProcessing = true;
    PollGameController();
    if (sbInputEnabled) {
        GameWindow* window = GameWindow::GetCurrent();
        while (InputMapper* mapper = sPending.GetHead()) {
            sPending.Remove(mapper);
            sActive.PushBack(mapper);
            mapper->mList = ListId::Active;
            if (window != nullptr) {
                if (Agent* rollover = sRolloverAgent.Get()) {
                    float x = 0.0f, y = 0.0f;
                    window->GetMouseNormalizedPos(x, y);
                    QueueEvent(kMouseRollover, kBegin, x, y, rollover, -1, mapper);
                }
            }
        }
        if (window != nullptr) {
            const platform::Point p = window->GetMouseClientPos();
            Agent* agent = window->GetAgentAtScreenPos(p.x, p.y, true);
            float x = 0.0f, y = 0.0f;
            window->ClientToNormalized(p, x, y);
            Agent* rollover = sRolloverAgent.Get();
            if (agent != nullptr && agent != rollover) {
                if (rollover != nullptr)
                    QueueEvent(kMouseRollover, kEnd, x, y, rollover, -1, nullptr);
                sRolloverAgent.Set(agent);
                QueueEvent(kMouseRollover, kBegin, x, y, agent, -1, nullptr);
            } else if (agent == nullptr && rollover != nullptr) {
                QueueEvent(kMouseRollover, kEnd, x, y, rollover, -1, nullptr);
                sRolloverAgent.Reset();
            }
        }
        RawEventQueue& queue = Queue();
        LockActiveForStep();
        // Events queued by handlers join the walk; the queue's blocks never move, so the event
        // being handled stays put.
        for (int i = 0; i < queue.GetCount(); ++i) {
            const RawEvent& event = queue[i];
            for (InputMapper* mapper = sActive.GetHead(); mapper != nullptr;) {
                mapper->HandleEvent(event);
                // A mapper that left the active list while handling ends the walk for this
                // event: its links no longer lead anywhere in the list.
                if (mapper->mList != ListId::Active)
                    break;
                mapper = mapper->next;
            }
        }
        UnlockStep();
    }
    Queue().Clear();
    sbProcessing = false;
}

int InputMapper::FindMapping(uint64_t wanted, int from)
{
    const int count = mMappedEvents.GetSize();
    int i = from;
    if (mbMatchKeysValid || RefreshMatchKeys()) {
        const uint64_t* keys = mMatchKeys.mpStorage;
        // Most keys answer nothing: four at a time, one branch for the four.
        for (; i + 4 <= count; i += 4) {
            if ((keys[i] == wanted) | (keys[i + 1] == wanted) | (keys[i + 2] == wanted) | (keys[i + 3] == wanted))
                break;
        }
        while (i < count && keys[i] != wanted)
            ++i;
    } else {
        while (i < count && MatchKey(mMappedEvents[i].mInputCode, mMappedEvents[i].mEvent) != wanted)
            ++i;
    }
    return i;
}

void InputMapper::HandleEvent(const RawEvent& event)
{
    if (!mbActive || !event.Reaches(this))
        return;
    const uint64_t wanted = MatchKey(event.mKey, event.mType);
    const int first = FindMapping(wanted, 0);
    if (first < mMappedEvents.GetSize())
        CallMappings(event, wanted, first);
}

// Scripts must not be able to unload a mapper while its mappings run. The step locks each mapper
// it walks once rather than once an event.
void InputMapper::LockActiveForStep()
{
    DArray<StepLock>& locks = StepLocks();
    for (InputMapper* mapper = sActive.GetHead(); mapper != nullptr; mapper = mapper->next) {
        HandleObjectInfo* entry = mapper->mpHandleObjectInfo.Get();
        if (entry == nullptr || !locks.Add(StepLock{mapper, entry}))
            continue;
        entry->ModifyRefCount(1);
        entry->ModifyLockCount(1);
        mapper->mbLockedByStep = true;
    }
}

void InputMapper::UnlockStep()
{
    DArray<StepLock>& locks = StepLocks();
    for (const StepLock& lock : locks)
        lock.mpMapper->mbLockedByStep = false;
    for (const StepLock& lock : locks) {
        lock.mpEntry->ModifyLockCount(-1);
        lock.mpEntry->ModifyRefCount(-1);
    }
    locks.Clear();
}

void InputMapper::CallMappings(const RawEvent& event, uint64_t wanted, int index)
{
    EntryLock lock(mbLockedByStep ? nullptr : mpHandleObjectInfo.Get());
    Agent* agent = event.mAgent.Get();
    do {
        CallMapping(index, event, agent);
        // Looked for afresh: the scripts may have changed the mappings.
        index = mbActive ? FindMapping(wanted, index + 1) : mMappedEvents.GetSize();
    } while (index < mMappedEvents.GetSize());
}

void InputMapper::CallMapping(int index, const RawEvent& event, Agent* agent)
{
    EventMapping* const mapping = &mMappedEvents[index];
    const int controller =
        mapping->mControllerIndexOverride != -1 ? mapping->mControllerIndexOverride : event.mController;
    const uint32_t layout = mLayoutStamp;
    const bool placeholder = mapping->mScriptFunction.Find(kAgentPlaceholder) != String::npos;
    if (placeholder || !mHandlers.empty()) {
        CallByName(mapping->mScriptFunction, placeholder, event, agent, controller);
    } else {
        if (mapping->mFunctionRef == 0 && !mapping->mScriptFunction.Empty())
            mapping->mFunctionRef = ScriptManager::GetFunctionRef(mapping->mScriptFunction);
        if (mapping->mFunctionRef != 0)
            ScriptManager::CallFunctionRefWithEvent(mapping->mFunctionRef, event.mKey, event.mType, event.mX,
                                                    event.mY, agent, controller);
    }
    // The script may have added or removed mappings: then the index no longer names this one.
    if (layout != mLayoutStamp || index >= mMappedEvents.GetSize())
        return;
    // The next link is read first: a callback may take itself off the list.
    for (FunctionBase* f = mMappedEvents[index].mNativeCallbacks.GetHead(); f != nullptr;) {
        FunctionBase* following = f->next;
        f->Call(const_cast<RawEvent*>(&event), GetMetaClassDescription<RawEvent>());
        f = following;
    }
}

void InputMapper::CallByName(const String& written, bool placeholder, const RawEvent& event, Agent* agent,
                             int controller)
{
    // A copy: the scripts may edit the mapping the name came from.
    const String name = placeholder && agent != nullptr ? NameForAgent(written, agent) : written;
    if (!mHandlers.empty()) {
        int last = INT_MIN;
        for (auto it = mHandlers.lower_bound(last); it != mHandlers.end(); it = mHandlers.upper_bound(last)) {
            last = *it;
            ScriptManager::CallMethodWithEvent(last, name, event.mKey, event.mType, event.mX, event.mY, agent,
                                               controller);
        }
        return;
    }
    // Looked up for this event only: the agent decides the name.
    const int ref = ScriptManager::GetFunctionRef(name);
    if (ref != 0) {
        ScriptManager::CallFunctionRefWithEvent(ref, event.mKey, event.mType, event.mX, event.mY, agent, controller);
        ScriptManager::ReleaseRef(ref);
    }
}
