// The thread script functions: start, sleep, wake, kill and ask about script threads.

#include "foundation/ConsoleLine.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sThreadGroup;

// ThreadStart(function, ...) → the new thread, its first step already run; nil when it cannot
// start. A non-function is a console line and gives nothing.
int luaThreadStart(lua_State* L)
{
    if (!lua_isfunction(L, 1)) {
        ConsoleWriteLine(0, "ScriptError", "Parameter is not a function!\n");
        lua_settop(L, 0);
        return 0;
    }
    ScriptObject* thread = ScriptManager::StartThread(L, 1);
    lua_settop(L, 0);
    if (thread == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    thread->Push(L);
    return 1;
}

// GetNumExecutingThreads() → the number of script threads.
int luaGetNumExecutingThreads(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(ScriptObject::GetThreadList().GetCount()));
    return 1;
}

// GetCurrentThread() → the running thread; nil outside one.
int luaGetCurrentThread(lua_State* L)
{
    lua_settop(L, 0);
    if (ScriptObject* thread = ScriptManager::GetCurrentScriptObject())
        thread->Push(L);
    else
        lua_pushnil(L);
    return 1;
}

// Yield() → nothing; suspends the running thread until the next frame. Anywhere but a thread's
// own body it is a console line.
int luaYield(lua_State* L)
{
    lua_settop(L, 0);
    ScriptObject* thread = ScriptManager::GetWaitingThread(L, "Yield");
    if (thread == nullptr)
        return 0;
    if (thread->mFlags & ScriptObject::eNoSleep)
        ScriptManager::ReportAt(L, "This thread is not allowed to sleep!\n");
    return ScriptManager::YieldThread(L);
}

// Sleep(seconds) → nothing; suspends the running thread for that many seconds of game time (which a
// time scale of 0 stops). Anywhere but a thread's own body it is a console line.
int luaSleep(lua_State* L)
{
    const float seconds = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ScriptObject* thread = ScriptManager::GetWaitingThread(L, "Sleep");
    if (thread == nullptr)
        return 0;
    ScriptManager::SleepThreadFor(thread, seconds);
    return ScriptManager::YieldThread(L);
}

// ThreadSleep(thread) → nothing; puts the thread to sleep until ThreadWake.
int luaThreadSleep(lua_State* L)
{
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    ScriptManager::SleepThread(thread);
    return 0;
}

// ThreadWake(thread) → nothing; wakes a sleeping thread.
int luaThreadWake(lua_State* L)
{
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    ScriptManager::WakeThread(thread);
    return 0;
}

// ThreadSleepAll() → nothing; puts every thread to sleep.
int luaThreadSleepAll(lua_State* L)
{
    lua_settop(L, 0);
    ScriptManager::SleepAllThreads();
    return 0;
}

// ThreadWakeAll() → nothing; wakes every thread.
int luaThreadWakeAll(lua_State* L)
{
    lua_settop(L, 0);
    ScriptManager::WakeAllThreads();
    return 0;
}

// ThreadKill(thread [, sweep now]) → nothing; ends the thread (at once when sweep now is true). A
// non-thread is a console line.
int luaThreadKill(lua_State* L)
{
    const bool sweepNow = lua_gettop(L) == 2 && lua_toboolean(L, 2);
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    if (thread == nullptr || !thread->IsThread()) {
        ConsoleWriteLine(0, "ScriptError", "Parameter is not a thread!\n");
        return 0;
    }
    thread->SetState(ScriptObject::eKilled);
    if (sweepNow)
        ScriptManager::SweepKilledThreads();
    return 0;
}

// ThreadIsRunning(thread, ...) → true when any of the threads is running or sleeping.
int luaThreadIsRunning(lua_State* L)
{
    bool running = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count && !running; ++i) {
        ScriptObject* thread = ScriptManager::ToScriptObject(L, i);
        running = thread != nullptr && (thread->mState == ScriptObject::eSleeping || thread->mState == ScriptObject::eRunning);
    }
    lua_settop(L, 0);
    lua_pushboolean(L, running);
    return 1;
}

// ThreadIsSleeping(thread) → true when the thread is sleeping.
int luaThreadIsSleeping(lua_State* L)
{
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, thread != nullptr && thread->mState == ScriptObject::eSleeping);
    return 1;
}

// ThreadAllowSleep(thread, allow) → nothing; false makes Yield on that thread report that it may
// not sleep.
int luaThreadAllowSleep(lua_State* L)
{
    ScriptObject* thread = ScriptManager::ToScriptObject(L, 1);
    const bool allow = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (thread != nullptr) {
        if (allow)
            thread->mFlags &= ~ScriptObject::eNoSleep;
        else
            thread->mFlags |= ScriptObject::eNoSleep;
    }
    return 0;
}

ScriptRegistration sThreadStart(sThreadGroup, luaThreadStart, "ThreadStart");
ScriptRegistration sGetNumExecutingThreads(sThreadGroup, luaGetNumExecutingThreads, "GetNumExecutingThreads");
ScriptRegistration sGetCurrentThread(sThreadGroup, luaGetCurrentThread, "GetCurrentThread");
ScriptRegistration sYield(sThreadGroup, luaYield, "Yield");
ScriptRegistration sSleep(sThreadGroup, luaSleep, "Sleep");
ScriptRegistration sThreadSleep(sThreadGroup, luaThreadSleep, "ThreadSleep");
ScriptRegistration sThreadWake(sThreadGroup, luaThreadWake, "ThreadWake");
ScriptRegistration sThreadSleepAll(sThreadGroup, luaThreadSleepAll, "ThreadSleepAll");
ScriptRegistration sThreadWakeAll(sThreadGroup, luaThreadWakeAll, "ThreadWakeAll");
ScriptRegistration sThreadKill(sThreadGroup, luaThreadKill, "ThreadKill");
ScriptRegistration sThreadIsRunning(sThreadGroup, luaThreadIsRunning, "ThreadIsRunning");
ScriptRegistration sThreadIsSleeping(sThreadGroup, luaThreadIsSleeping, "ThreadIsSleeping");
ScriptRegistration sThreadAllowSleep(sThreadGroup, luaThreadAllowSleep, "ThreadAllowSleep");

} // namespace
