// The raw event queue and the frame's input step: queueing, the roll-over, and the dispatch of
// every queued event to the active mappers and their script functions.
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/RawEventQueue.h"
#include "foundation/Function1.h"
#include "foundation/MetaDescriptionHook.h"
#include "resources/HandleBase.h"
#include "script/ScriptLinks.h"
#include "script/ScriptManager.h"

#include <climits>

bool InputMapper::sbInputEnabled = false;
bool InputMapper::sbProcessing = false;
AgentRef InputMapper::sRolloverAgent;
InputMapper::PollFunction InputMapper::spControllerPoll = nullptr;

namespace {

RawEventQueue& Queue()
{
    static RawEventQueue sQueue;
    return sQueue;
}

constexpr std::string_view kAgentPlaceholder = "<AGENT>";

// The name with its first placeholder replaced by the agent's name, every space of the whole
// name then made "_"; only ever looked up as a global function.
String NameForAgent(const String& name, Agent* agent)
{
    String result = name;
    const ScriptLinks& links = GetScriptLinks();
    const char* agentName = links.GetAgentName != nullptr ? links.GetAgentName(agent) : nullptr;
    const uint32_t at = result.Find(kAgentPlaceholder);
    result.Replace(at, uint32_t(kAgentPlaceholder.size()), agentName != nullptr ? agentName : "");
    result.SpacesToUnderscores();
    return result;
}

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
    if (spControllerPoll != nullptr)
        spControllerPoll();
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
    }
    Queue().Clear();
    sbProcessing = false;
}

void InputMapper::HandleEvent(const RawEvent& event)
{
    if (!mbActive || !event.Reaches(this))
        return;
    // Scripts must not be able to unload the mapper while its mappings run.
    HandleLock<InputMapper> lock;
    if (mpHandleObjectInfo)
        lock = HandleBase(mpHandleObjectInfo.Get());
    Agent* agent = event.mAgent.Get();
    for (int i = 0; i < mMappedEvents.GetSize() && mbActive; ++i) {
        const EventMapping& mapping = mMappedEvents[i];
        if (mapping.mInputCode == event.mKey && mapping.mEvent == event.mType)
            CallMapping(i, event, agent);
    }
}

void InputMapper::CallMapping(int index, const RawEvent& event, Agent* agent)
{
    EventMapping* mapping = &mMappedEvents[index];
    const bool placeholder = mapping->mScriptFunction.Contains(kAgentPlaceholder);
    String agentName;
    const String* name = &mapping->mScriptFunction;
    if (placeholder && agent != nullptr) {
        agentName = NameForAgent(mapping->mScriptFunction, agent);
        name = &agentName;
    }
    const int controller =
        mapping->mControllerIndexOverride != -1 ? mapping->mControllerIndexOverride : event.mController;
    const uint32_t layout = mLayoutStamp;
    if (!mHandlers.empty()) {
        // The handlers may edit this very mapping; the method name is theirs to keep.
        const String method = *name;
        int last = INT_MIN;
        for (auto it = mHandlers.lower_bound(last); it != mHandlers.end(); it = mHandlers.upper_bound(last)) {
            last = *it;
            ScriptManager::CallMethodWithEvent(last, method, event.mKey, event.mType, event.mX, event.mY, agent,
                                               controller);
        }
    } else if (placeholder) {
        // Looked up for this event only: the agent decides the name.
        const int ref = ScriptManager::GetFunctionRef(*name);
        if (ref != 0) {
            ScriptManager::CallFunctionRefWithEvent(ref, event.mKey, event.mType, event.mX, event.mY, agent,
                                                    controller);
            ScriptManager::ReleaseRef(ref);
        }
    } else {
        if (mapping->mFunctionRef == 0)
            mapping->mFunctionRef = ScriptManager::GetFunctionRef(*name);
        if (mapping->mFunctionRef != 0)
            ScriptManager::CallFunctionRefWithEvent(mapping->mFunctionRef, event.mKey, event.mType, event.mX,
                                                    event.mY, agent, controller);
    }
    // The script may have added or removed mappings: then the index no longer names this one.
    if (layout != mLayoutStamp || index >= mMappedEvents.GetSize())
        return;
    mapping = &mMappedEvents[index];
    if (!mapping->mNativeCallbacks.IsEmpty())
        FunctionBase::CallList(mapping->mNativeCallbacks, const_cast<RawEvent*>(&event),
                               MetaDescriptionHook<RawEvent>::Get());
}
