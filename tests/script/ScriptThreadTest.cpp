// Script threads as scripts see them: starting, sleeping by time and by count, waking, killing,
// the frame walk, and the mends for threads that retire themselves, sleeps outside threads and
// thread errors.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <pthread.h>
#include <string>

#include "ScriptThreadEnv.h"
#include "foundation/FunctionBase.h"
#include "script/ScriptRegistration.h"

namespace {

using scripttest::Lines;
using ScriptThreads = scripttest::ScriptThreadEnv;

TEST_F(ScriptThreads, ATimedSleepEndsInTheFrameWhoseTimeRunsOut)
{
    const struct {
        float seconds;
        float frame;
        int framesAsleep;
    } cases[] = {{0.5f, 0.2f, 2}, {0.2f, 0.2f, 0}, {0.0f, 0.1f, 0}, {1.0f, 0.3f, 3}};
    for (const auto& c : cases) {
        const std::string chunk = "ThreadStart(function() print('a') Sleep(" + std::to_string(c.seconds) + ") print('b') end)";
        ASSERT_EQ(Run(chunk), "");
        EXPECT_EQ(Printed(), Lines{"a"});
        for (int i = 0; i < c.framesAsleep; ++i) {
            Frame(c.frame);
            EXPECT_EQ(Printed(), Lines{}) << c.seconds << " frame " << i;
        }
        Frame(c.frame);
        EXPECT_EQ(Printed(), Lines{"b"}) << c.seconds;
        Frame(c.frame);
        EXPECT_EQ(ThreadCount(), 0);
    }
}

TEST_F(ScriptThreads, AThreadThatSleptTwiceNeedsOneMoreWake)
{
    ASSERT_EQ(Run("t = ThreadStart(function() ThreadSleep(GetCurrentThread()) Sleep(0.1) print('woke') end)"), "");
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    EXPECT_EQ(Printed(), Lines{});
    EXPECT_EQ(Command("ThreadIsSleeping(t)"), std::vector<std::string>{"true"});
    ASSERT_EQ(Run("ThreadWake(t)"), "");
    EXPECT_EQ(Printed(), Lines{"woke"});
}

TEST_F(ScriptThreads, WakingAThreadThatIsNotAsleepChangesNothing)
{
    ASSERT_EQ(Run("t = ThreadStart(function() while true do Yield() end end)\n"
                  "ThreadWake(t) ThreadWake(t) ThreadSleep(t)"),
              "");
    Frame();
    EXPECT_EQ(Command("ThreadIsSleeping(t)"), std::vector<std::string>{"true"});
    ASSERT_EQ(Run("ThreadWake(t)"), "");
    EXPECT_EQ(Command("ThreadIsSleeping(t)"), std::vector<std::string>{"false"});
}

TEST_F(ScriptThreads, AThreadStartedByAThreadRunsAtOnceAndAgainInTheSameFrame)
{
    ASSERT_EQ(Run("ThreadStart(function()\n"
                  "  Yield()\n"
                  "  print('outer before')\n"
                  "  ThreadStart(function() print('inner 1') Yield() print('inner 2') end)\n"
                  "  print('outer after')\n"
                  "end)"),
              "");
    Frame();
    EXPECT_EQ(Printed(), (Lines{"outer before", "inner 1", "outer after", "inner 2"}));
}

TEST_F(ScriptThreads, KillRetiresAtOnceOnlyWhenAskedToSweep)
{
    const struct {
        const char* kill;
        int countAfterKill;
    } cases[] = {{"ThreadKill(t, true)", 0}, {"ThreadKill(t)", 1}, {"ThreadKill(t, false)", 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run("t = ThreadStart(function() while true do Yield() end end)"), "");
        ASSERT_EQ(ThreadCount(), 1);
        ASSERT_EQ(Run(c.kill), "");
        // The command that asks is a thread of its own.
        EXPECT_EQ(Command("GetNumExecutingThreads()"), std::vector<std::string>{std::to_string(c.countAfterKill + 1)}) << c.kill;
        EXPECT_EQ(Command("ThreadIsRunning(t)"), std::vector<std::string>{"false"}) << c.kill;
        Frame();
        EXPECT_EQ(ThreadCount(), 0) << c.kill;
    }
    mCapture.Clear();
    ASSERT_EQ(Run("ThreadKill({}) ThreadKill(nil)"), "");
    EXPECT_EQ(LinesOn("ScriptError").back(), "Parameter is not a thread!");
}

TEST_F(ScriptThreads, AThreadThatRetiresItselfDuringTheFrameWalkIsSafe)
{
    // Each thread kills and sweeps itself from inside its own step, between threads that keep
    // running; the walk must neither lose its place nor touch a returned record.
    ASSERT_EQ(Run("for i = 1, 20 do\n"
                  "  ThreadStart(function() Yield() print('k' .. i) ThreadKill(GetCurrentThread(), true) Yield() print('never') end)\n"
                  "  ThreadStart(function() while true do Yield() end end)\n"
                  "end\n"
                  "ThreadStart(function() Yield() print('last') end)"),
              "");
    ASSERT_EQ(ThreadCount(), 41);
    Frame();
    const Lines printed = Printed();
    ASSERT_EQ(printed.size(), 21u);
    EXPECT_EQ(printed.front(), "k1");
    EXPECT_EQ(printed.back(), "last");
    EXPECT_EQ(ThreadCount(), 21);  // a thread that returned ends at its next resume
    Frame();
    EXPECT_EQ(Printed(), Lines{});
    EXPECT_EQ(ThreadCount(), 20);
}

TEST_F(ScriptThreads, KillingTheNextThreadWhileWakingAllIsSafe)
{
    ASSERT_EQ(Run("b = nil\n"
                  "a = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() ThreadKill(b, true) print('a') end)\n"
                  "b = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() print('b') end)\n"
                  "c = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() print('c') end)"),
              "");
    Frame();
    ASSERT_EQ(Run("ThreadWakeAll()"), "");
    EXPECT_EQ(Printed(), (Lines{"a", "c"}));
}

TEST_F(ScriptThreads, SleepAndYieldOutsideAThreadDoNothingAndSaySo)
{
    const struct {
        const char* chunk;
        const char* report;
    } cases[] = {
        {"Sleep(1) print('went on')", "test:1: Sleep called outside a script thread; nothing done."},
        {"Yield() print('went on')", "test:1: Yield called outside a script thread; nothing done."},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        ASSERT_EQ(Run(c.chunk), "") << c.chunk;
        EXPECT_EQ(LinesOn("ScriptError"), Lines{c.report});
        EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"went on"});
    }
}

// Inside a thread, a wait is refused wherever the thread could not yield: a plain coroutine, a
// protected call, a metamethod. The line names the script's line, the thread runs on unharmed,
// and a real wait afterwards still ends.
TEST_F(ScriptThreads, AWaitAnywhereButAThreadsOwnBodyIsRefusedAndTheThreadGoesOn)
{
    const char* const coroutine = " called inside a coroutine; only a script thread's own body can wait; nothing done.";
    const char* const protectedCall =
        " called inside pcall, a metamethod or an iterator; only a script thread's own body can wait; nothing done.";
    const struct {
        const char* call;
        std::string report;
    } cases[] = {
        {"coroutine.resume(coroutine.create(function() Sleep(0.05) end))", std::string("test:2: Sleep") + coroutine},
        {"coroutine.wrap(function() Yield() end)()", std::string("test:2: Yield") + coroutine},
        {"pcall(Sleep, 0.05)", std::string("test:2: Sleep") + protectedCall},
        {"pcall(Yield)", std::string("test:2: Yield") + protectedCall},
        {"local t = setmetatable({}, {__index = function() Sleep(0.05) end}) local x = t.x",
         std::string("test:2: Sleep") + protectedCall},
    };
    for (const auto& c : cases) {
        mCapture.Clear();
        mPrintedSeen = 0;
        ASSERT_EQ(Run(std::string("ThreadStart(function()\n") + c.call + "\n print('went on') Sleep(0.1) print('woke') end)"),
                  "")
            << c.call;
        EXPECT_EQ(LinesOn("ScriptError"), Lines{c.report}) << c.call;
        EXPECT_EQ(Printed(), Lines{"went on"}) << c.call;
        Frame(0.1f);
        EXPECT_EQ(Printed(), Lines{"woke"}) << c.call;
        Frame(0.1f);
        EXPECT_EQ(ThreadCount(), 0) << c.call;
    }
}

// A sleep inside a plain coroutine, then one inside pcall, used to leave the thread marked asleep
// twice without yielding: it was never resumed again, and nothing said why.
TEST_F(ScriptThreads, NoThreadIsLeftAsleepWithoutHavingYielded)
{
    ASSERT_EQ(Run("ThreadStart(function()\n"
                  "  coroutine.resume(coroutine.create(function() Sleep(0.05) end))\n"
                  "  pcall(Sleep, 0.05)\n"
                  "  Yield() print('alive') Sleep(0.1) print('woke')\n"
                  "end)"),
              "");
    EXPECT_EQ(ThreadCount(), 1);
    for (int i = 0; i < 4; ++i)
        Frame(0.1f);
    EXPECT_EQ(Printed(), (Lines{"alive", "woke"}));
    EXPECT_EQ(ThreadCount(), 0);
}

// Outside every thread the place is the script's own line, not the engine function between.
TEST_F(ScriptThreads, AWaitRefusedOutsideAThreadNamesTheScriptsLine)
{
    ASSERT_EQ(Run("local x = 1\npcall(Yield)\nlocal ok = pcall(Sleep, 1)"), "");
    EXPECT_EQ(LinesOn("ScriptError"), (Lines{"test:2: Yield called outside a script thread; nothing done.",
                                            "test:3: Sleep called outside a script thread; nothing done."}));
}

TEST_F(ScriptThreads, AThreadErrorIsReportedOnceAndEndsTheThread)
{
    const char* const chunks[] = {
        "ThreadStart(function() local t = nil; t.x = 1 end)",
        "ThreadStart(function() Yield() local t = nil; t.x = 1 end)",
    };
    for (const char* chunk : chunks) {
        mCapture.Clear();
        ASSERT_EQ(Run(chunk), "");
        for (int i = 0; i < 3; ++i)
            Frame();
        const Lines errors = LinesOn("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << chunk;
        EXPECT_NE(errors[0].find("attempt to index"), std::string::npos) << errors[0];
        EXPECT_EQ(ThreadCount(), 0);
    }
    // error() is a report, not an exception: the thread goes on.
    mCapture.Clear();
    ASSERT_EQ(Run("ThreadStart(function() error('told') print('after') end)"), "");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"told"});
    EXPECT_EQ(Printed().back(), "after");
}

// Threads 1..n, each asleep until the one before wakes it; the last prints "deepest".
std::string WakeChain(int n)
{
    return "threads = {}\n"
           "local function make(i)\n"
           "  threads[i] = ThreadStart(function()\n"
           "    ThreadSleep(GetCurrentThread()) Yield()\n"
           "    if threads[i + 1] then ThreadWake(threads[i + 1]) else print('deepest') end\n"
           "  end)\n"
           "end\n"
           "for i = 1, " + std::to_string(n) + " do make(i) end";
}

// Runs body on a thread of its own whose stack has the given size, as the game's thread would.
void RunWithStack(size_t bytes, const std::function<void()>& body)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto run = [](void* p) -> void* {
        TempBufferGetCurrent();
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST_F(ScriptThreads, ThreadsWokenInsideEachOtherRunAtOnceUpToTheStacksEnd)
{
    // Six thousand nest at once wherever the stack holds them (builds with larger frames need
    // more than a game thread's usual 8 MB).
    ASSERT_EQ(Run(WakeChain(6000)), "");
    RunWithStack(64 << 20, [this] { EXPECT_EQ(Run("ThreadWake(threads[1])"), ""); });
    EXPECT_EQ(Printed(), Lines{"deepest"});
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
    Frame();
    EXPECT_EQ(ThreadCount(), 0);
}

TEST_F(ScriptThreads, AChainOfWakesTooDeepForTheStackGoesOnInTheNextFrames)
{
    // Twenty thousand on this thread's own stack: the deepest wake is refused with a report, and
    // the woken thread carries the chain on from the bottom of the stack in the next frame.
    ASSERT_EQ(Run(WakeChain(20000)), "");
    ASSERT_EQ(Run("ThreadWake(threads[1])"), "");
    const Lines first = LinesOn("ScriptError");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].rfind("test:5: C stack overflow", 0), 0u) << first[0];
    int frames = 0;
    while (Printed().empty() && frames < 10) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 10);
    Frame();
    EXPECT_EQ(ThreadCount(), 0);

    // A thread can start threads inside each other no deeper than the runtime lets calls nest.
    mCapture.Clear();
    ASSERT_EQ(Run("depth = 0\n"
                  "local function dive() depth = depth + 1 ThreadStart(dive) end\n"
                  "ThreadStart(dive)"),
              "");
    EXPECT_LT(std::stoi(Global("depth")), 200);
    EXPECT_FALSE(LinesOn("ScriptError").empty());
}

TEST_F(ScriptThreads, ThreadStartRefusesWhatIsNotAFunctionAndRunsEngineFunctions)
{
    ASSERT_EQ(Run("r = ThreadStart(5) print(r)"), "");
    const Lines errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Parameter is not a function!", 0), 0u) << errors[0];
    EXPECT_EQ(LinesOn("ScriptOutput"), Lines{"nil"});
    EXPECT_EQ(ThreadCount(), 0);

    // The runtime cannot make a coroutine of an engine function, so the engine wraps it.
    mCapture.Clear();
    ASSERT_EQ(Run("r = ThreadStart(print, 'engine') print(type(r))"), "");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
    EXPECT_EQ(LinesOn("ScriptOutput"), (Lines{"engine", "table"}));
}

TEST_F(ScriptThreads, AThreadNotAllowedToSleepIsToldSoButSleeps)
{
    ASSERT_EQ(Run("ThreadStart(function() ThreadAllowSleep(GetCurrentThread(), false) Sleep(0.1) print('b') end)"), "");
    const Lines errors = LinesOn("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "test:1This thread is not allowed to sleep!");
    EXPECT_EQ(Printed(), Lines{});
    Frame(0.1f);
    EXPECT_EQ(Printed(), Lines{"b"});
}

TEST_F(ScriptThreads, TheFrameStartsAQueuedScriptInANewState)
{
    WriteScript("next.lenc", "ThreadStart(function() print('started', loaded) end)\n");
    ASSERT_EQ(Run("ThreadStart(function() while true do Yield() end end)"), "");
    ScriptManager::QueueScript(String("next.lua"), true);
    Frame();
    EXPECT_EQ(Printed(), Lines{"startedtrue"});
    EXPECT_EQ(ScriptManager::GetQueuedScript(), "");
    EXPECT_EQ(ThreadCount(), 0);  // the old state's thread went with it
}

// A controller double: an end-callback list, a count of the references the script layer holds,
// and whether it plays as a script asks.
struct FakeController {
    LinkedList<FunctionBase, 0> mEndCallbacks;
    int mRefs = 0;
    bool mbPlaying = true;
    uint32_t mEnds = 0;
    void End() { FunctionBase::CallList(mEndCallbacks, nullptr, nullptr); }
};

FakeController* gController = nullptr;

int luaWaitForFake(lua_State* L)
{
    lua_settop(L, 0);
    ScriptObject::WaitForController(ScriptManager::GetCurrentScriptObject(), reinterpret_cast<PlaybackController*>(gController));
    return ScriptManager::YieldThread(L);
}

// The waiting functions' own way in: no sleep on a controller that has ended.
int luaYieldUntilEnds(lua_State* L)
{
    lua_settop(L, 0);
    return ScriptManager::YieldUntilControllerEnds(L, reinterpret_cast<PlaybackController*>(gController),
                                                   "TestYieldUntilEnds");
}

ScriptFunctionGroup sFakeGroup;
ScriptRegistration sWaitForFake(sFakeGroup, luaWaitForFake, "TestWaitForController");
ScriptRegistration sYieldUntilEnds(sFakeGroup, luaYieldUntilEnds, "TestYieldUntilEnds");

void LinkFakeController(ScriptJoints& joints)
{
    joints.ModifyControllerRefCount = [](PlaybackController* c, int delta) { reinterpret_cast<FakeController*>(c)->mRefs += delta; };
    joints.AddControllerEndCallback = [](PlaybackController* c, FunctionBase* f) {
        reinterpret_cast<FakeController*>(c)->mEndCallbacks.PushBack(f);
    };
    joints.RemoveControllerEndCallback = [](PlaybackController* c, const FunctionBase& probe) {
        FunctionBase::RemoveFromList(reinterpret_cast<FakeController*>(c)->mEndCallbacks, probe);
    };
    joints.ControllerAwaitsEnd = [](PlaybackController* c, uint32_t& ends) {
        ends = reinterpret_cast<FakeController*>(c)->mEnds;
        return reinterpret_cast<FakeController*>(c)->mbPlaying;
    };
}

TEST_F(ScriptThreads, AThreadWaitingForAControllerRunsOnInsideItsEndCallbacks)
{
    FakeController controller;
    gController = &controller;
    LinkFakeController(*mScriptJoints);
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForController() print('done') end)"), "");
    EXPECT_EQ(controller.mRefs, 1);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 1);
    Frame();
    EXPECT_EQ(Printed(), Lines{});

    controller.End();
    EXPECT_EQ(Printed(), Lines{"done"});
    EXPECT_EQ(controller.mRefs, 0);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 0);

    // A killed waiter lets go of the controller when it is retired.
    ASSERT_EQ(Run("t = ThreadStart(function() TestWaitForController() print('never') end) ThreadKill(t, true)"), "");
    EXPECT_EQ(controller.mRefs, 0);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 0);
    controller.End();
    EXPECT_EQ(Printed(), Lines{});

    // So does every waiter at shutdown.
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForController() end)"), "");
    EXPECT_EQ(controller.mRefs, 1);
    ScriptManager::Shutdown();
    EXPECT_EQ(controller.mRefs, 0);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 0);
    gController = nullptr;
}

// A controller that stops playing without its end callbacks (a stop, a fade to nothing, the end of
// the tree it is in) ends the wait at the script frame that follows, once: the thread lets go of
// it, and a thread put to sleep on top of the wait still waits for its wake.
TEST_F(ScriptThreads, AThreadWaitingForAControllerRunsOnOnceTheControllerNoLongerPlays)
{
    FakeController controller;
    gController = &controller;
    LinkFakeController(*mScriptJoints);
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForController() print('done') end)\n"
                  "held = ThreadStart(function() TestWaitForController() print('held done') end) ThreadSleep(held)"),
              "");
    Frame();
    EXPECT_EQ(Printed(), Lines{}) << "it plays";
    controller.mbPlaying = false;
    EXPECT_EQ(Printed(), Lines{}) << "nothing runs before the frame";
    Frame();
    EXPECT_EQ(Printed(), Lines{"done"});
    EXPECT_EQ(controller.mRefs, 0);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 0);
    Frame();
    EXPECT_EQ(Printed(), Lines{}) << "the thread put to sleep besides waits for its wake";
    ASSERT_EQ(Run("ThreadWake(held)"), "");
    EXPECT_EQ(Printed(), Lines{"held done"});

    // A wait begun on a controller that no longer plays does not sleep.
    ASSERT_EQ(Run("ThreadStart(function() TestYieldUntilEnds() print('at once') end)"), "");
    EXPECT_EQ(Printed(), Lines{"at once"});
    EXPECT_EQ(controller.mRefs, 0);
    gController = nullptr;
}

// An end followed by a new play before the frame (a stop, then a play) leaves the controller
// playing, but its count of ends moved: the wait ends at the script frame all the same. Ends
// counted before the wait began are not its end.
TEST_F(ScriptThreads, AThreadWaitingForAControllerRunsOnOnceItEndedThoughItPlaysAgain)
{
    FakeController controller;
    controller.mEnds = 7;
    gController = &controller;
    LinkFakeController(*mScriptJoints);
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForController() print('done') end)"), "");
    Frame();
    EXPECT_EQ(Printed(), Lines{}) << "it plays";
    ++controller.mEnds;
    Frame();
    EXPECT_EQ(Printed(), Lines{"done"});
    EXPECT_EQ(controller.mRefs, 0);
    EXPECT_EQ(controller.mEndCallbacks.GetCount(), 0);
    gController = nullptr;
}

// A dialog double: instances by identifier, each with its callback list.
std::map<int, LinkedList<FunctionBase, 0>> gDialogs;

int luaWaitForDialog(lua_State* L)
{
    const int dialog = int(lua_tonumber(L, 1));
    lua_settop(L, 0);
    if (!ScriptManager::WaitForDialog(ScriptManager::GetCurrentScriptObject(), dialog))
        return 0;
    return ScriptManager::YieldThread(L);
}
ScriptRegistration sWaitForDialog(sFakeGroup, luaWaitForDialog, "TestWaitForDialog");

// Every way a run ends ends the wait: its end callbacks at once, its going without them (stopped
// before it started, dropped) at the next script frame; a run that is not going is no wait.
TEST_F(ScriptThreads, AThreadWaitingForADialogRunsOnWhenItEnds)
{
    mScriptJoints->AddDialogCallback = [](int dialog, FunctionBase* f) {
        auto it = gDialogs.find(dialog);
        if (it == gDialogs.end())
            return false;
        it->second.PushBack(f);
        return true;
    };
    mScriptJoints->RemoveDialogCallback = [](int dialog, const FunctionBase& probe) {
        auto it = gDialogs.find(dialog);
        if (it != gDialogs.end())
            FunctionBase::RemoveFromList(it->second, probe);
    };
    mScriptJoints->IsDialogRunning = [](int dialog) { return gDialogs.count(dialog) > 0; };
    gDialogs[4];
    gDialogs[5];
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForDialog(4) print('after 4') end)\n"
                  "ThreadStart(function() TestWaitForDialog(5) print('after 5') end)\n"
                  "ThreadStart(function() TestWaitForDialog(9) print('after 9') end)"),
              "");
    EXPECT_EQ(Printed(), Lines{"after 9"}) << "no run 9: no wait";
    EXPECT_EQ(gDialogs[4].GetCount(), 1);
    FunctionBase::CallList(gDialogs[4], nullptr, nullptr);
    EXPECT_EQ(Printed(), Lines{"after 4"});
    EXPECT_EQ(gDialogs[4].GetCount(), 0);

    // Run 5 goes without calling its callbacks.
    FunctionBase::ClearList(gDialogs[5]);
    gDialogs.erase(5);
    EXPECT_EQ(Printed(), Lines{});
    Frame();
    EXPECT_EQ(Printed(), Lines{"after 5"});
    Frame();
    EXPECT_EQ(Printed(), Lines{});
    gDialogs.clear();
}

} // namespace

