// The controller script functions as game scripts call them: one table of calls on a fresh
// controller "c" with the result and controller state each must leave, then the lookups, the tree
// readings, waiting, and what a missing or wrong controller argument gives.
#include "AnimationScriptEnv.h"

#include "animation/ControllerScriptArguments.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "script/ScriptObject.h"
#include "resources/HandleBase.h"

#include <climits>
#include <functional>

namespace animscript {
namespace {

using C = PlaybackController;

class ControllerScriptFunctionsTest : public AnimationScriptEnv {
protected:
    // Keeps a reference in mHeld, so a controller whose returned pointer the caller drops, like
    // the one named Run further down, still exists while the test body runs. With a null name
    // SetName is not called, and such a controller is what ControllerFind() without an argument
    // matches.
    Ptr<PlaybackController> Made(float length, const char* name = nullptr)
    {
        Ptr<PlaybackController> c(new PlaybackController());
        c->SetLength(length);
        if (name != nullptr)
            c->SetName(Symbol(name));
        mHeld.push_back(c);
        return c;
    }
    std::vector<Ptr<PlaybackController>> mHeld;
};

// One row: the chunk runs with the controller as global c, then global r, read back as text, must
// equal mResult. A chunk that checks no result sets r = 1 itself, since r would otherwise still
// hold the previous row's answer. mState may be null.
struct Case {
    const char* mChunk;
    const char* mResult;
    std::function<bool(const PlaybackController&)> mState;
};

bool Has(const PlaybackController& c, int32_t bits)
{
    return (c.mFlags.mFlags & bits) == bits;
}

TEST_F(ControllerScriptFunctionsTest, EachFunctionActsOnTheControllerItIsGiven)
{
    // Priorities are cut toward zero and kept in range: 2.7 gives 2, -2.7 gives -2, 1e12 gives
    // INT32_MAX and 0/0, which is not a number, gives 0. ControllerSetVoice and
    // ControllerSetLanguage work on the same eVoice bit, so what one sets the other clears.
    const Case cases[] = {
        {"ControllerPlay(c) r = ControllerIsPlaying(c)", "true", [](auto& c) { return Has(c, C::ePlayRequested); }},
        {"ControllerPlay(c) ControllerPause(c) r = ControllerIsPaused(c)", "true", [](auto& c) { return Has(c, C::ePaused); }},
        {"ControllerPlay(c) ControllerStop(c) r = ControllerIsPlaying(c)", "false", [](auto& c) { return !Has(c, C::ePlayRequested); }},
        {"ControllerFadeIn(c, 2) r = 1", "1", [](auto& c) { return c.mFadeDuration == 2.0f && c.mFadeMode == C::eFadeLinear; }},
        {"ControllerFadeOut(c, 3) r = 1", "1", [](auto& c) { return c.mFadeDuration == 3.0f; }},
        {"ControllerFadeTo(c, 1, 0.5, true) r = 1", "1",
         [](auto& c) { return c.mFadeTo == 0.5f && c.mFadeFrom == 1.0f && Has(c, C::ePauseWhenFadeDone); }},
        {"ControllerFadeTo(c, 1, 0.5) r = 1", "1", [](auto& c) { return !Has(c, C::ePauseWhenFadeDone); }},
        {"ControllerSetTimeScale(c, -2) r = 1", "1", [](auto& c) { return c.mTimeScale == -2.0f; }},
        {"ControllerSetLength(c, 7) r = ControllerGetLength(c)", "7", [](auto& c) { return c.mLength == 7.0f; }},
        {"ControllerSetVolume(c, 0.25) r = 1", "1", [](auto& c) { return c.mContribution == 0.25f; }},
        {"ControllerSetContribution(c, 0.5) r = ControllerGetContribution(c)", "0.5", nullptr},
        {"ControllerSetLooping(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eLooping); }},
        {"ControllerSetLooping(c, true) ControllerSetLooping(c) r = 1", "1", [](auto& c) { return !Has(c, C::eLooping); }},
        {"ControllerSetEndPause(c, 0) r = 1", "1", [](auto& c) { return Has(c, C::eEndPause); }},
        {"ControllerSetTime(c, 1.5) r = ControllerGetTime(c)", "1.5", [](auto& c) { return Has(c, C::eTimeSet); }},
        {"ControllerSetTimePercent(c, 0.25) r = ControllerGetTime(c)", "1", nullptr},
        {"ControllerDisableTimeSync(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eRealTime); }},
        {"ControllerSetMusic(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eMusic); }},
        {"ControllerSetAmbient(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eAmbient); }},
        {"ControllerSetLanguage(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eVoice); }},
        {"ControllerSetVoice(c, true) ControllerSetLanguage(c, false) r = 1", "1", [](auto& c) { return !Has(c, C::eVoice); }},
        {"ControllerDrift(c, true) r = 1", "1", [](auto& c) { return Has(c, C::eDrift); }},
        {"ControllerSetPriority(c, 2.7) r = 1", "1", [](auto& c) { return c.mPriority == 2; }},
        {"ControllerSetPriority(c, -2.7) r = 1", "1", [](auto& c) { return c.mPriority == -2; }},
        {"ControllerSetPriority(c, 1e12) r = 1", "1", [](auto& c) { return c.mPriority == INT32_MAX; }},
        {"ControllerSetPriority(c, 0/0) r = 1", "1", [](auto& c) { return c.mPriority == 0; }},
        {"ControllerSetName(c, 'Walk Cycle') r = ControllerFind('walk cycle') == c", "true",
         [](auto& c) { return c.mName == Symbol("Walk Cycle"); }},
        {"ControllerSetScene(c, 'Room') r = 1", "1", [](auto& c) { return c.GetScene().Get() != nullptr; }},
        {"r = tostring(ControllerGetChore(c))", "nil", nullptr},
        {"ControllerPlay(c) ControllerKill(c) r = 1", "1", [](auto& c) { return !c.IsActive() && !Has(c, C::ePlayRequested); }},
    };
    for (const Case& k : cases) {
        // A new controller for each row, so no flag carries over. The ControllerSetTimePercent row
        // depends on the length of 4: 0.25 of 4 is the time 1 it expects. Earlier controllers live
        // on in mHeld, so the ControllerFind row has to pick its own out of them.
        Ptr<PlaybackController> c = Made(4.0f);
        SetGlobal("c", c.Get());
        mCapture.Clear();
        Run(k.mChunk);
        EXPECT_EQ(Global("r"), k.mResult) << k.mChunk;
        if (k.mState) {
            // c still holds the object, so its state can be read even after the chunk that kills
            // it.
            EXPECT_TRUE(k.mState(*c)) << k.mChunk;
        }
        EXPECT_EQ(ScriptErrors(), 0u) << k.mChunk;
        Run("c = nil");
    }
}

TEST_F(ControllerScriptFunctionsTest, GetChoreAnswersTheChoreOfTheInstanceTheControllerOwns)
{
    auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
    mCache->AddCachedObject<Chore>(String("wave.chore"), chore);
    Ptr<PlaybackController> c = Made(1.0f);
    ChoreInst* inst = ChoreInst::Create();
    // ControllerGetChore has to go from the controller to this instance and from there to the
    // instance's chore. The test tries it first with the second link missing, then with it set.
    c->AddObject<ChoreInst>(inst, Symbol());
    SetGlobal("c", c.Get());
    // An instance without a chore answers nothing.
    Run("r = tostring(ControllerGetChore(c))");
    EXPECT_EQ(Global("r"), "nil");

    inst->SetChore(Handle<Chore>(String("wave.chore")));
    // The handle becomes the global wave for the script to compare with. The chunk also asks that
    // wave is not nil, because nil == nil is true in Lua and a failed push together with a failed
    // lookup would pass.
    lua_State* L = ScriptManager::GetLuaState();
    ScriptManager::PushHandle(L, HandleBase(inst->mhChore));
    lua_setglobal(L, "wave");
    Run("r = tostring(ControllerGetChore(c) == wave and wave ~= nil)");
    EXPECT_EQ(Global("r"), "true");
    EXPECT_EQ(ScriptErrors(), 0u);
    Run("c = nil wave = nil");
}

TEST_F(ControllerScriptFunctionsTest, WithoutAControllerEachAnswersItsNeutralValue)
{
    // Lua's .. takes numbers but raises an error on nil and booleans, hence tostring around some
    // calls and not others. ControllerIsPaused() gets no argument at all, which must count the
    // same as nil.
    Run("r = tostring(ControllerGetLength(nil)) .. ControllerGetTime(nil) .. ControllerGetContribution(nil) .. "
        "tostring(ControllerIsPlaying(nil)) .. tostring(ControllerIsPaused()) .. tostring(ControllerGetChore(nil))");
    EXPECT_EQ(Global("r"), "nil00falsefalsenil");

    // A number, a plain table and a string: unlike nil, an argument that is there but is no
    // controller is an error, one for each call.
    const char* const wrong[] = {"ControllerSetTimeScale(5, 2)", "ControllerKill({})", "r = ControllerGetTime('x')"};
    for (const char* chunk : wrong) {
        mCapture.Clear();
        Run(chunk);
        EXPECT_EQ(ScriptErrors(), 1u) << chunk;
    }

    // A resource's script object is the wrong type; nothing is played.
    lua_State* L = ScriptManager::GetLuaState();
    ScriptManager::PushHandle(L, HandleBase(mProp));
    lua_setglobal(L, "res");
    mCapture.Clear();
    Run("ThreadStart(function() ControllerPlay(res) r = tostring(ControllerGetLength(res)) end)");
    EXPECT_EQ(Global("r"), "nil");
    // One line from ControllerPlay and one from ControllerGetLength; that the second call ran
    // shows that the first did not end the thread.
    EXPECT_EQ(mCapture.Count("not of requested type"), 2u);
}

// A controller that has ended and gone (a sound played out) is no longer playing: asked, the
// answer is false, without a line.
TEST_F(ControllerScriptFunctionsTest, AControllerThatHasGoneIsNotPlaying)
{
    Ptr<PlaybackController> c = Made(1.0f);
    lua_State* L = ScriptManager::GetLuaState();
    LuaPushController(L, c.Get());
    lua_setglobal(L, "gone");
    // Played first, so that the false expected later comes from the record being gone and not from
    // a controller that was idle anyway. c still holds the controller itself; what gets deleted is
    // its script record.
    Run("ControllerPlay(gone)");
    // What the end of a played-out sound leaves its script: a table whose record is gone.
    ScriptObject::Delete(ScriptObject::Find(c.Get()).Get());
    mCapture.Clear();
    Run("r = tostring(ControllerIsPlaying(gone))");
    EXPECT_EQ(Global("r"), "false");
    EXPECT_EQ(ScriptErrors(), 0u);
    EXPECT_EQ(mCapture.Count("not a valid"), 0u);
}

TEST_F(ControllerScriptFunctionsTest, FindTakesTheNewestMatchIgnoringCase)
{
    Ptr<PlaybackController> first = Made(1.0f, "Walk");
    Ptr<PlaybackController> second = Made(1.0f, "WALK");
    Ptr<PlaybackController> unnamed = Made(1.0f);
    // The newest controller of all, so ControllerFind() has to match on the missing name and
    // cannot just answer the last one made.
    Made(1.0f, "Run");
    SetGlobal("first", first.Get());
    SetGlobal("second", second.Get());
    SetGlobal("unnamed", unnamed.Get());
    Run("a = ControllerFind('walk') == second b = ControllerFind() == unnamed c = tostring(ControllerFind('Swim'))");
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(Global("b"), "true");
    EXPECT_EQ(Global("c"), "nil");
}

TEST_F(ControllerScriptFunctionsTest, AChildReadsItsTreeForPauseTimeContributionAndPlay)
{
    Ptr<PlaybackController> parent = Made(4.0f);
    Ptr<PlaybackController> child = Made(4.0f);
    child->SetParent(parent);
    child->SyncTimeToParent();
    SetGlobal("parent", parent.Get());
    SetGlobal("child", child.Get());

    Run("ControllerPlay(child) a = ControllerIsPlaying(child)");
    EXPECT_EQ(Global("a"), "true") << "started in the frame of its play";
    // The first update after a play clears the started flag. Until then the child counts as
    // playing on its own account; afterwards the parent's state decides.
    PlaybackController::UpdateAll(0.1f, 0.1f);
    Run("a = ControllerIsPlaying(child)");
    EXPECT_EQ(Global("a"), "false") << "its parent is idle";

    // Contribution multiplies down the tree, so 0.5 for the parent times 0.5 for the child gives
    // 0.25, while pause and time are read from the parent.
    Run("ControllerPlay(parent) ControllerSetTime(parent, 1.25) ControllerPause(parent) "
        "ControllerSetContribution(parent, 0.5) ControllerSetContribution(child, 0.5) "
        "p = ControllerIsPaused(child) t = ControllerGetTime(child) w = ControllerGetContribution(child)");
    EXPECT_EQ(Global("p"), "true");
    EXPECT_FALSE(child->HasAny(C::ePaused)) << "the root's bit is read, not its own";
    EXPECT_EQ(Global("t"), "1.25");
    EXPECT_EQ(Global("w"), "0.25");
}

TEST_F(ControllerScriptFunctionsTest, WaitingWakesOnTheEndOrAKillNeverOnAStop)
{
    Ptr<PlaybackController> idle = Made(1.0f);
    SetGlobal("idle", idle.Get());
    Run("ThreadStart(function() ControllerWait(idle) print('passed') end)");
    EXPECT_TRUE(mCapture.Contains("passed")) << "a controller that never played is not waited for";

    Ptr<PlaybackController> clock = Made(0.5f);
    SetGlobal("clock", clock.Get());
    Run("ControllerPlay(clock) ThreadStart(function() ControllerWait(clock) print('ended') end)");
    // Of the three updates the first clears the started flag, the second carries the clock of
    // length 0.5 past its end, and the third ends the controller, which wakes the thread. The end
    // is thus noticed one update after the clock reaches it.
    PlaybackController::UpdateAll(0.1f, 0.1f);
    PlaybackController::UpdateAll(1.0f, 1.0f);
    EXPECT_FALSE(mCapture.Contains("ended")) << "the clock only reached its end";
    PlaybackController::UpdateAll(0.1f, 0.1f);
    EXPECT_TRUE(mCapture.Contains("ended"));

    Ptr<PlaybackController> looping = Made(1.0f);
    SetGlobal("looping", looping.Get());
    // ControllerStop comes after ThreadStart, so the stop meets a thread that is already waiting.
    // Each thread in this test prints its own word, since the capture is not cleared in between.
    Run("ControllerSetLooping(looping, true) ControllerPlay(looping) "
        "ThreadStart(function() ControllerWait(looping) print('killed') end) ControllerStop(looping)");
    for (int i = 0; i < 4; ++i)
        PlaybackController::UpdateAll(0.6f, 0.6f);
    EXPECT_FALSE(mCapture.Contains("killed"));
    // Played again first, so the kill meets a running controller. The thread wakes within this
    // call, with no update in between.
    Run("ControllerPlay(looping) ControllerKill(looping)");
    EXPECT_TRUE(mCapture.Contains("killed"));
}

} // namespace
} // namespace animscript
