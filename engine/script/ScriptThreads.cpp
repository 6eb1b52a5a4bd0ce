// Script threads: starting, resuming, sleeping and waking, retiring, and the script frame that
// schedules them once a frame.
//
// A record whose step is in progress is never retired inside that step (a thread that kills
// itself with an immediate sweep is retired by the frame's own sweep), so neither the resume
// that runs the step nor the frame walk ever touches a record that went back to the pool. Walks
// that read a successor before a step register a cursor that retiring moves past the record.

#include "script/ScriptManager.h"
#include "script/LUAFunction.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/FunctionBase.h"
#include "foundation/ThreadScratch.h"
#include "os/StackSpace.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptJoints.h"
#include "script/ScriptObject.h"

#include <typeinfo>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

float ScriptManager::sFrameTime = 0.0f;

namespace {

// Set on a record while its coroutine runs a step.
constexpr uint32_t kStepping = 0x1000;
constexpr int kFreeRecordFloor = 128;

// A step that wakes or starts a thread runs that thread's step at once, inside its own and on the
// same C stack, and scripts can chain that as deep as they like. Steps nest at most this deep, and
// only while this much stack is left for the deepest step's own calls (the runtime lets those nest
// 200 deep, its parser included).
constexpr int kMaxNestedSteps = 8000;
constexpr size_t kStepStackReserve = 1024 * 1024;
int gNestedSteps = 0;

// Whether one more step may run inside the ones in progress; otherwise L's location and the tail
// are reported. The frame's own steps start near the bottom of the stack and are not measured.
bool MayNestStep(lua_State* L, const char* tail)
{
    if (gNestedSteps == 0 || (gNestedSteps < kMaxNestedSteps && os::GetStackSpaceLeft() >= kStepStackReserve))
        return true;
    ScriptManager::ReportAt(L, tail);
    return false;
}

// The wake callback a waiting thread puts in a controller's or a dialog's callback list.
class ScriptWakeCallback : public FunctionBase {
public:
    enum Source : uint16_t { eController = 1, eDialog = 2 };

    ScriptWakeCallback(ScriptObject* thread, Source source) : mpThread(thread), mSource(source) { mKind = 6; }

    void* GetObject() const override { return mpThread.Get(); }
    void* GetTarget() const override { return mpThread.Get(); }
    bool Call(void*, MetaClassDescription*) override
    {
        ScriptObject* thread = mpThread.Get();
        if (thread != nullptr)
            ScriptManager::EndWait(thread);
        return thread != nullptr;
    }
    bool IsSameBinding(const FunctionBase& other) const override
    {
        if (typeid(other) != typeid(*this))
            return false;
        const auto& wake = static_cast<const ScriptWakeCallback&>(other);
        return wake.mpThread.Get() == mpThread.Get() && wake.mSource == mSource;
    }

private:
    Ptr<ScriptObject> mpThread;
    Source mSource;
};

// A walk that has read its next record before running a step.
struct WalkCursor {
    ScriptObject* mpNext;
    WalkCursor* mpOuter;
};
WalkCursor* gCursors = nullptr;

} // namespace

void ScriptObject::DropWaits()
{
    ScriptObject* thread = this;
    const ScriptJoints& joints = ScriptJoints::Get();
    if (thread->mpAwaitedController != nullptr) {
        ScriptWakeCallback probe(thread, ScriptWakeCallback::eController);
        joints.RemoveControllerEndCallback(thread->mpAwaitedController, probe);
        joints.ModifyControllerRefCount(thread->mpAwaitedController, -1);
        thread->mpAwaitedController = nullptr;
    }
    if (thread->mAwaitedDialog != -1) {
        ScriptWakeCallback probe(thread, ScriptWakeCallback::eDialog);
        joints.RemoveDialogCallback(thread->mAwaitedDialog, probe);
        thread->mAwaitedDialog = -1;
    }
}

namespace {

// Whether the coroutine can be resumed: suspended at a yield, or not started yet.
bool IsResumable(lua_State* co)
{
    if (co == nullptr)
        return false;
    const int status = lua_status(co);
    if (status == LUA_YIELD)
        return true;
    lua_Debug ar;
    return status == 0 && lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) > 0;
}

void Retire(ScriptObject* thread)
{
    for (WalkCursor* cursor = gCursors; cursor != nullptr; cursor = cursor->mpOuter)
        if (cursor->mpNext == thread)
            cursor->mpNext = thread->next;
    ScriptManager::ReleaseRef(thread->mThreadRef);
    thread->mThreadRef = ScriptManager::kNoRef;
    ScriptManager::ReleaseRef(thread->mResumeValueRef);
    thread->mResumeValueRef = ScriptManager::kNoRef;
    thread->mpCoroutine = nullptr;
    thread->DropWaits();
    thread->mFlags &= ~kStepping;
    ScriptObject::ReleaseOrDelete(thread);
}

} // namespace

ScriptObject* ScriptManager::StartThread(lua_State* L, int functionIndex)
{
    lua_State* const outerThread = sCurrentThread;
    ScriptObject* const outerObject = sCurrentScriptObject;
    const int argumentCount = lua_gettop(L) - functionIndex;
    if (sState == nullptr || argumentCount < 0 || !lua_checkstack(L, argumentCount + 5) ||
        !MayNestStep(L, ": C stack overflow (script threads started inside each other); the thread is not started.\n")) {
        if (argumentCount >= 0)
            lua_settop(L, functionIndex - 1);
        return nullptr;
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, sCreateCoroutineRef);
    lua_pushvalue(L, functionIndex);
    // The runtime makes coroutines of script functions only; an engine function runs inside one.
    lua_pushboolean(L, lua_iscfunction(L, functionIndex));
    // Protected, unlike a bare call: engine code starts threads outside every protected call,
    // where an error (a function the runtime cannot make a coroutine of) would end the process.
    if (lua_pcall(L, 2, 1, 0) != 0 || !lua_isthread(L, -1)) {
        // While the program quits no script runs, and none starts: that is no fault to report.
        if (!ScriptInterrupt::IsRaised())
            ReportError("Cannot start a script thread", L, -1);
        lua_settop(L, functionIndex - 1);
        return nullptr;
    }
    lua_sethook(sState, nullptr, 0, 0);

    ScriptObject* thread = ScriptObject::New();
    thread->SetState(ScriptObject::eRunning);
    lua_State* co = lua_tothread(L, -1);
    lua_pushvalue(L, -1);
    if (L != sState)
        lua_xmove(L, sState, 1);
    thread->mThreadRef = luaL_ref(sState, LUA_REGISTRYINDEX);
    thread->mpCoroutine = co;

    // Stack from the function up becomes: resume, coroutine, arguments.
    lua_rawgeti(L, LUA_REGISTRYINDEX, sResumeRef);
    lua_insert(L, -2);
    for (int i = 1; i <= argumentCount; ++i)
        lua_pushvalue(L, functionIndex + i);
    const int resumeAt = functionIndex;
    for (int i = 0; i <= argumentCount; ++i)
        lua_remove(L, functionIndex);

    SetCurrentThread(co, thread);
    thread->mFlags |= kStepping;
    ++gNestedSteps;
    DeferredRemovals::Mend mend;
    const int status = lua_pcall(L, argumentCount + 1, LUA_MULTRET, 0);
    --gNestedSteps;
    thread->mFlags &= ~kStepping;
    SetCurrentThread(outerThread, outerObject);
    if (status != 0) {
        lua_settop(L, resumeAt - 1);
        thread->SetState(ScriptObject::eKilled);
        return nullptr;
    }
    if (!lua_toboolean(L, resumeAt)) {
        // The first step raised an error: reported once (unless the quit stopped it), and the
        // thread ends now.
        if (!ScriptInterrupt::IsRaised())
            ReportError("Script thread error", L, resumeAt + 1);
        thread->SetState(ScriptObject::eKilled);
    }
    lua_remove(L, resumeAt);
    return thread;
}

void ScriptManager::ResumeThread(ScriptObject* thread)
{
    lua_State* L = sState;
    if (L == nullptr || thread == nullptr || (thread->mFlags & kStepping))
        return;  // a thread woken inside its own step simply runs on
    SetCollectorThreshold(kCollectorThresholdKB);

    // The thread reference keeps the coroutine alive: a record is never retired during its step.
    lua_State* co = thread->mpCoroutine;
    if (!IsResumable(co)) {
        // Finished (or never made): it ends without a report.
        thread->SetState(ScriptObject::eKilled);
        return;
    }

    // Resumed directly, as coroutine.resume would with no arguments: the runtime's resume is
    // itself protected and leaves an error's message on the coroutine.
    lua_State* const outerThread = sCurrentThread;
    ScriptObject* const outerObject = sCurrentScriptObject;
    // Refused, the thread stays running: the frame resumes it from the bottom of the stack.
    if (!MayNestStep(outerThread != nullptr ? outerThread : L,
                     ": C stack overflow (script threads woken inside each other); the thread runs on from the next frame.\n"))
        return;
    // A wait that gives a result hands it over now, as the value its function returns.
    int handedOver = 0;
    if (thread->mResumeValueRef != kNoRef) {
        if (lua_status(co) == LUA_YIELD && lua_checkstack(co, 1)) {
            lua_rawgeti(co, LUA_REGISTRYINDEX, thread->mResumeValueRef);
            handedOver = 1;
        }
        ReleaseRef(thread->mResumeValueRef);
        thread->mResumeValueRef = kNoRef;
    }
    SetCurrentThread(co, thread);
    thread->mFlags |= kStepping;
    ++gNestedSteps;
    DeferredRemovals::Mend mend;
    const int status = lua_resume(co, handedOver);
    --gNestedSteps;
    thread->mFlags &= ~kStepping;
    SetCurrentThread(outerThread, outerObject);

    if (status == LUA_ERRRUN || status == LUA_ERRMEM) {
        // A thread the quit stopped ends quietly: the quit's reason is on the console already.
        if (!ScriptInterrupt::IsRaised())
            ReportError("Script thread error", co, -1);
        thread->SetState(ScriptObject::eKilled);
    } else if (status != 0 && status != LUA_YIELD) {
        ConsoleWriteLine(0, "ScriptError", "Thread retired abnormally.\n");
        thread->SetState(ScriptObject::eKilled);
    }
    lua_settop(co, 0);  // yielded values are dropped
}

void ScriptManager::SleepThread(ScriptObject* thread)
{
    if (thread == nullptr)
        return;
    if (thread->mFlags & ScriptObject::eNoSleep)
        ReportAt(sCurrentThread != nullptr ? sCurrentThread : sState, "This thread is not allowed to sleep!\n");
    if (thread->mState == ScriptObject::eRunning)
        thread->mSleepTimer = 0.0f;
    else if (thread->mState == ScriptObject::eSleeping) {
        if (!(thread->mFlags & ScriptObject::eTimedSleep))
            thread->mSleepTimer = 0.0f;
    } else {
        return;
    }
    ++thread->mSleepCount;
    thread->SetState(ScriptObject::eSleeping);
}

void ScriptManager::SleepThreadFor(ScriptObject* thread, float seconds)
{
    if (thread == nullptr)
        return;
    SleepThread(thread);
    thread->mSleepTimer = seconds;
    thread->mFlags |= ScriptObject::eTimedSleep;
}

void ScriptObject::WaitForController(ScriptObject* thread, PlaybackController* controller)
{
    if (thread == nullptr)
        return;
    ScriptManager::SleepThread(thread);
    if (controller == nullptr)
        return;
    if (thread->mpAwaitedController != nullptr)
        thread->DropWaits();
    const ScriptJoints& joints = ScriptJoints::Get();
    joints.ModifyControllerRefCount(controller, 1);
    thread->mpAwaitedController = controller;
    joints.ControllerAwaitsEnd(controller, thread->mAwaitedEnds);
    joints.AddControllerEndCallback(controller, new ScriptWakeCallback(thread, ScriptWakeCallback::eController));
}

int ScriptManager::YieldUntilControllerEnds(lua_State* L, PlaybackController* controller, const char* function,
                                            int results)
{
    // A controller that has ended already (a play refused at once, a walk that arrived) is no
    // wait: its end callbacks have run and would never run again.
    uint32_t ends = 0;
    if (controller == nullptr || !ScriptJoints::Get().ControllerAwaitsEnd(controller, ends))
        return results;
    ScriptObject* thread = GetWaitingThread(L, function);
    if (thread == nullptr)
        return results;
    ScriptObject::WaitForController(thread, controller);
    // A yield's own values go to whoever resumes the thread, not to the script: the result waits
    // on the record until the wake.
    if (results > 0) {
        lua_pushvalue(L, -1);
        lua_xmove(L, sState, 1);
        ReleaseRef(thread->mResumeValueRef);
        thread->mResumeValueRef = luaL_ref(sState, LUA_REGISTRYINDEX);
    }
    return YieldThread(L);
}

bool ScriptManager::WaitForDialog(ScriptObject* thread, int dialog)
{
    // A run that has ended already has called its end callbacks, or never will.
    if (thread == nullptr || dialog == -1 || !ScriptJoints::Get().IsDialogRunning(dialog))
        return false;
    SleepThread(thread);
    thread->mAwaitedDialog = dialog;
    auto* wake = new ScriptWakeCallback(thread, ScriptWakeCallback::eDialog);
    if (!ScriptJoints::Get().AddDialogCallback(dialog, wake))
        delete wake;
    return true;
}

void ScriptManager::WakeThread(ScriptObject* thread)
{
    if (thread == nullptr || thread->mState != ScriptObject::eSleeping)
        return;
    if (--thread->mSleepCount > 0)
        return;
    thread->mSleepCount = 0;
    thread->DropWaits();
    thread->SetState(ScriptObject::eRunning);
    ResumeThread(thread);
}

void ScriptManager::SleepAllThreads()
{
    for (ScriptObject* thread = ScriptObject::GetThreadList().GetHead(); thread != nullptr;) {
        ScriptObject* following = thread->next;
        SleepThread(thread);
        thread = following;
    }
}

void ScriptManager::EndWait(ScriptObject* thread)
{
    if (thread == nullptr || thread->mState != ScriptObject::eSleeping)
        return;
    // The wait is over whatever else keeps the thread asleep (a ThreadSleep on top of it): only
    // that is left to wake from, and the wait's object never wakes it twice.
    thread->DropWaits();
    WakeThread(thread);
}

bool ScriptManager::HasAwaitedEnded(const ScriptObject& thread)
{
    const ScriptJoints& joints = ScriptJoints::Get();
    // An end followed by a new play in the same frame (a stop, then a play) is an end too.
    uint32_t ends = 0;
    if (thread.mpAwaitedController != nullptr &&
        (!joints.ControllerAwaitsEnd(thread.mpAwaitedController, ends) || ends != thread.mAwaitedEnds))
        return true;
    return thread.mAwaitedDialog != -1 && !joints.IsDialogRunning(thread.mAwaitedDialog);
}

void ScriptManager::WakeAllThreads()
{
    WalkCursor cursor{ScriptObject::GetThreadList().GetHead(), gCursors};
    gCursors = &cursor;
    while (ScriptObject* thread = cursor.mpNext) {
        cursor.mpNext = thread->next;
        WakeThread(thread);
    }
    gCursors = cursor.mpOuter;
}

void ScriptManager::StopScriptsActing()
{
    KillAllThreads();
    LUAFunction::ResetAll();
}

int ScriptManager::StopScriptsActingHere(lua_State* L)
{
    // Only a thread's own body can stop where it stands; elsewhere the caller runs on to its end.
    const bool canStop = sCurrentScriptObject != nullptr && L != sState && L == sCurrentThread &&
                         lua_isyieldable(L) && TempBufferIsAllocated();
    StopScriptsActing();
    return canStop ? YieldThread(L) : 0;
}

void ScriptManager::KillAllThreads()
{
    for (ScriptObject* thread = ScriptObject::GetThreadList().GetHead(); thread != nullptr; thread = thread->next) {
        thread->DropWaits();
        thread->mSleepCount = 0;
        thread->SetState(ScriptObject::eKilled);
    }
}

int ScriptManager::YieldThread(lua_State* L)
{
    return lua_yield(L, 0);
}

ScriptObject* ScriptManager::GetWaitingThread(lua_State* L, const char* function)
{
    const char* refusal = nullptr;
    if (sCurrentScriptObject == nullptr || L == sState)
        refusal = " called outside a script thread; nothing done.\n";
    else if (L != sCurrentThread)
        refusal = " called inside a coroutine; only a script thread's own body can wait; nothing done.\n";
    else if (!lua_isyieldable(L))
        refusal = " called inside pcall, a metamethod or an iterator; only a script thread's own body can wait; "
                  "nothing done.\n";
    // Threads suspend only once the scratch buffer exists (the first script read makes it).
    else if (!TempBufferIsAllocated())
        refusal = " called before any script was read; nothing done.\n";
    if (refusal == nullptr)
        return sCurrentScriptObject;
    String text(": ");
    text.Append(function);
    text.Append(refusal);
    ReportAt(L, text.c_str());
    return nullptr;
}

void ScriptManager::RetireThread(ScriptObject* thread)
{
    if (thread == nullptr || (thread->mFlags & kStepping))
        return;  // left killed for the next sweep
    Retire(thread);
}

void ScriptManager::SweepKilledThreads()
{
    if (!ScriptObject::IsKillPending()) {
        SetCollectorThreshold(kCollectorThresholdKB);
        return;
    }
    ScriptObject::SetKillPending(false);
    bool leftForLater = false;
    WalkCursor cursor{ScriptObject::GetThreadList().GetHead(), gCursors};
    gCursors = &cursor;
    while (ScriptObject* thread = cursor.mpNext) {
        cursor.mpNext = thread->next;
        if (thread->mState != ScriptObject::eKilled)
            continue;
        if (thread->mFlags & kStepping)
            leftForLater = true;
        else
            Retire(thread);
    }
    gCursors = cursor.mpOuter;
    if (leftForLater)
        ScriptObject::SetKillPending(true);
    SetCollectorThreshold(kCollectorThresholdKB);
}

void ScriptManager::Update()
{
    if (sState != nullptr && ScriptObject::GetFreePoolEntries() < kFreeRecordFloor)
        CollectGarbage(true);
    // A creation that failed would fail the same way every frame, each time with its console line.
    if (!StartQueuedScript() && sState == nullptr && !sbStateCreationFailed)
        CreateState();

    // The successor is read after each step, so threads started by a step are visited in this
    // walk too; a stepping record is never retired, so it is still linked here.
    const float frameTime = sFrameTime;
    for (ScriptObject* thread = ScriptObject::GetThreadList().GetHead(); thread != nullptr;) {
        if (thread->mState == ScriptObject::eSleeping && (thread->mFlags & ScriptObject::eTimedSleep)) {
            thread->mSleepTimer -= frameTime;
            if (thread->mSleepTimer <= 0.0f) {
                thread->mSleepTimer = 0.0f;
                thread->mFlags &= ~ScriptObject::eTimedSleep;
                WakeThread(thread);
            }
        } else if (thread->mState == ScriptObject::eRunning) {
            ResumeThread(thread);
        } else if (thread->mState == ScriptObject::eSleeping && HasAwaitedEnded(*thread)) {
            // Ended without its end callbacks (a stop, a run dropped before it started, a tree
            // that ended above it): the wait ends here, within a frame of the end.
            EndWait(thread);
        }
        thread = thread->next;
    }
    SweepKilledThreads();
}

void ScriptObject::DestroyAll()
{
    while (ScriptObject* head = sObjectList.GetHead()) {
        head->Destroy();
        Free(head);
    }
    while (ScriptObject* head = sThreadList.GetHead()) {
        head->SetState(eKilled);
        Retire(head);
    }
}

void ScriptManager::DestroyAllScriptObjects()
{
    const bool outer = sbClosing;
    sbClosing = true;
    ScriptObject::DestroyAll();
    sbClosing = outer;
}
