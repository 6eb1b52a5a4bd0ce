// A script thread waiting on a controller: it wakes in the update whose end callbacks run (the end
// of the clock, of a fade-out, a kill). A stop runs none: the script frame ends that wait, once the
// controller no longer plays (tests/script, tests/app WaitsByEndsTest).

#include "ControllerTestUtil.h"

#include "foundation/ThreadScratch.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

#include <cstring>

namespace controllertest {
namespace {

// Hands the controller from StartWaiter to the Lua function, which takes no arguments. It is
// borrowed, and is read while StartWaiter still runs, so a later StartWaiter may overwrite it
// without disturbing a thread that already waits.
PlaybackController* gAwaited = nullptr;

int luaTestControllerWait(lua_State* L)
{
    lua_settop(L, 0);
    // The wait has to be registered before the yield, since the thread gives up control there.
    ScriptObject::WaitForController(ScriptManager::GetCurrentScriptObject(), gAwaited);
    return ScriptManager::YieldThread(L);
}

ScriptFunctionGroup sWaitGroup;
ScriptRegistration sWait(sWaitGroup, luaTestControllerWait, "TestControllerWait");

class ControllerWait : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        TempBufferGetCurrent();
        // These hooks let the script side hold a controller, add and remove its end callback and
        // ask whether it still awaits its end. They are in place before the script state exists,
        // so a thread cannot wait without them.
        mScriptJoints->ModifyControllerRefCount = [](PlaybackController* c, int delta) { PtrModifyRefCount(c, delta); };
        mScriptJoints->AddControllerEndCallback = &PlaybackController::AddEndCallback;
        mScriptJoints->RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback;
        mScriptJoints->ControllerAwaitsEnd = &PlaybackController::AwaitsEnd;
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        // Teardown reverses SetUp: the script state goes first, while the base fixture is still
        // up.
        ScriptManager::Shutdown();
        gAwaited = nullptr;
        ControllerTest::TearDown();
    }

    // A thread that waits on the controller and then prints "woke".
    void StartWaiter(PlaybackController& c)
    {
        gAwaited = &c;
        const char* chunk = "ThreadStart(function() TestControllerWait() print('woke') end)";
        lua_State* L = ScriptManager::GetLuaState();
        // A failed ASSERT returns from this helper only, so the calling test goes on and fails at
        // its own checks.
        ASSERT_EQ(luaL_loadbuffer(L, chunk, std::strlen(chunk), "=test"), 0);
        ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    }
    size_t Woken() const { return mCapture.Count("woke"); }
};

TEST_F(ControllerWait, AKillWakesTheWaiterInsideItsEndCallbacksAStopRunsNone)
{
    Ptr<PlaybackController> c = MakeController(1.0f);
    c->mFlags.Set(PlaybackController::eLooping);
    Start(*c);
    StartWaiter(*c);
    EXPECT_EQ(c->mRefCount, 2) << "the thread holds it";
    EXPECT_EQ(c->mEndCallbacks.GetCount(), 1);

    c->Stop();
    c->Complete();
    c->Play();
    // Five steps of 0.4 make 2.0, twice the length of 1. Looping keeps the clock's end from
    // running the end callbacks, so only the kill can wake the thread.
    for (int i = 0; i < 5; ++i)
        PlaybackController::UpdateAll(0.4f, 0.4f);
    EXPECT_EQ(Woken(), 0u);

    c->Kill();
    EXPECT_EQ(Woken(), 1u);
    // Waking gives back both things the wait took: the reference (2 to 1) and the end callback (1
    // to 0).
    EXPECT_EQ(c->mRefCount, 1);
    EXPECT_EQ(c->mEndCallbacks.GetCount(), 0);
}

TEST_F(ControllerWait, AWaitingThreadWakesInTheUpdateThatRunsTheEndCallbacks)
{
    Ptr<PlaybackController> clock = MakeController(0.5f);
    Start(*clock);
    StartWaiter(*clock);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_EQ(Woken(), 0u) << "the clock only reached its end";
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(Woken(), 1u);

    Ptr<PlaybackController> fading = MakeController(10.0f);
    Start(*fading);
    StartWaiter(*fading);
    // The updates add up to 0.4, past the fade's 0.2 but far from the length of 10, so this wake
    // comes from the fade. Woken counts the whole test, hence 2.
    fading->FadeOut(0.2f, PlaybackController::eFadeLinear);
    PlaybackController::UpdateAll(0.3f, 0.3f);
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_EQ(Woken(), 2u);
}

TEST_F(ControllerWait, AWaiterKeepsAnUnreferencedControllerUntilItWakes)
{
    auto* loose = new PlaybackController();
    loose->SetLength(1.0f);
    // The waiting thread takes the only reference, so this must come before the purge.
    StartWaiter(*loose);
    Start(*loose);
    PlaybackController::PurgeUnreferenced();
    ASSERT_EQ(PlaybackController::GetList().GetCount(), 1);
    PlaybackController::KillAll();
    EXPECT_EQ(Woken(), 1u);
    // Waking dropped that last reference, and the controller is gone without another explicit
    // purge.
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 0);
}

} // namespace
} // namespace controllertest
