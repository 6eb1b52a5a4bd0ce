// The chore script functions in a real script state: playing chores (and waiting for them),
// reading and editing loaded chores, and the look-at constraint of a playing chore.
#include "../animation/AnimationScriptEnv.h"

#include "animation/AnimationManager.h"
#include "animation/ControllerScriptArguments.h"
#include "animation/Procedural_LookAt.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "foundation/Random.h"
#include "meta/MetaIntrinsicTypes.h"

#include <string>
#include <vector>

namespace animscript {
namespace {

using scenetest::ExpectNear;
using scenetest::ExpectSameRotation;

// Shared set-up for the tests: scripts reach chores by name through the cache, while the C++ side
// keeps pointers to the same chores to check what a script call changed. Each test starts with a
// 2-second wave.chore that has one agent, Hero, and one resource attached to that agent.
class ChoreScriptFunctionsTest : public AnimationScriptEnv {
protected:
    ChoreScriptFunctionsTest()
    {
        mWaveChore = MakeChore("wave.chore", 2.0f, {"Hero"});
        ChoreResource* resource = mWaveChore->AddResource();
        resource->mResName = String("wave.anm");
        resource->mhObject.SetObjectByName(String("wave.anm"), GetMetaClassDescription<Animation>());
        // The argument is the resource's index within the chore, not the agent's own count. It is
        // 0 because wave.anm is the first resource added.
        mWaveChore->GetAgent(0)->AddResource(0);
    }
    // Passing null drops the test's random source. Doing it here covers a test that returns early
    // on a failed ASSERT, so its fixed draws do not leak into the next test.
    ~ChoreScriptFunctionsTest() override { Random::SetSourceForTest(nullptr); }

    // Builds a chore and registers it in the cache under its name, which is how the script chunks
    // find it. The returned pointer is for inspection and editing; the tests do not delete it.
    Chore* MakeChore(const char* name, float length, std::initializer_list<const char*> agents)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String(name), chore);
        chore->mName = String(name);
        chore->SetLength(length);
        for (const char* agent : agents)
            chore->AddAgent()->mAgentName = String(agent);
        return chore;
    }
    // The controller a global holds, or null.
    static PlaybackController* ControllerGlobal(const char* name)
    {
        // The global is read through the Lua stack, so the value pushed by lua_getglobal must be
        // popped before returning, on the nil path too, or the stack would grow with each call.
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, name);
        PlaybackController* controller = lua_isnil(L, -1) ? nullptr : LuaToController(L, -1);
        lua_pop(L, 1);
        return controller;
    }

    Chore* mWaveChore = nullptr;
};

TEST_F(ChoreScriptFunctionsTest, ChorePlayStartsANamedControllerOrGivesNil)
{
    struct Case {
        const char* mChunk;
        bool mbPlays;
        // Compared only in rows that play; the failing rows leave it at 0.
        int32_t mPriority;
        const char* mLine;  // a console line the call prints, or null
    };
    // The first four rows pin the priority argument: left out it gives 100, an explicit nil gives
    // 0, and fractions are cut toward zero, so 7.9 becomes 7 and -7.9 becomes -7. The remap row
    // takes names in pairs after the priority, and the unpaired 'Extra' must not stop the chore
    // from playing. The last three rows must give nil: an unknown name, a name with a path in it,
    // and a number instead of a name.
    const Case cases[] = {
        {"c = ChorePlay('wave.chore')", true, 100, nullptr},
        {"c = ChorePlay('wave.chore', nil)", true, 0, nullptr},
        {"c = ChorePlay('wave.chore', 7.9)", true, 7, nullptr},
        {"c = ChorePlay('wave.chore', -7.9)", true, -7, nullptr},
        {"c = ChorePlay('wave.chore', 50, 'Villain', 'Hero', 'Extra')", true, 50,
         "Remapping chore agent \"Villain\" to world agent \"Hero\""},
        {"c = ChorePlay('missing.chore')", false, 0, nullptr},
        {"c = ChorePlay('..\\\\x.chore')", false, 0, nullptr},
        {"c = ChorePlay(12)", false, 0, nullptr},
    };
    // A second chore agent that only the remap table brings into the world.
    mWaveChore->AddAgent()->mAgentName = String("Villain");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mChunk);
        mCapture.Clear();
        // Taken before the call so that a failed ChorePlay can be shown to leave no half-made
        // controller in the list.
        const int before = PlaybackController::GetList().GetCount();
        Run(k.mChunk);
        PlaybackController* c = ControllerGlobal("c");
        EXPECT_EQ(c != nullptr, k.mbPlays);
        if (k.mLine != nullptr) {
            EXPECT_EQ(mCapture.Count(k.mLine), 1u);
            EXPECT_EQ(mCapture.Count("could not be found"), 0u);
        }
        if (c == nullptr) {
            EXPECT_EQ(PlaybackController::GetList().GetCount(), before);
            continue;
        }
        EXPECT_EQ(c->mName, Symbol("wave.chore"));
        EXPECT_FLOAT_EQ(c->mLength, 2.0f);
        EXPECT_EQ(c->mPriority, k.mPriority);
        EXPECT_TRUE(c->IsActive());
        EXPECT_FALSE(c->HasAny(PlaybackController::eLooping));
        ChoreInst* inst = c->GetObject<ChoreInst>(Symbol(), false);
        ASSERT_NE(inst, nullptr);
        EXPECT_TRUE(inst->FindAgentInstance(String("Hero")));
        // Kills the controller and clears the global, so each row starts without the previous
        // row's chore still playing.
        Run("ControllerKill(c) c = nil");
    }
}

TEST_F(ChoreScriptFunctionsTest, ReadingAndEditingALoadedChore)
{
    Chore* two = MakeChore("two.chore", 1.0f, {"A", "B"});
    // Two resources whose blocks end at 4 and 6 seconds, both beyond the chore's length of 1. The
    // later end, 6, is what a requested length of 0 should yield.
    for (float end : {4.0f, 6.0f}) {
        ChoreResource* resource = two->AddResource();
        ChoreResource::Block block;
        block.mEndTime = end;
        resource->mBlocks.AppendElement(block);
    }
    struct Case {
        const char* mChunk;
        const char* mResult;  // the global r afterwards
    };
    // The rows run in order on one chore, so order matters: the length is read as 1 before it is
    // changed, and the agent is removed last. Agent tables count from 0. A length of 0 means "fit
    // the resources" and gives 6, while 2.5 is stored as given even though a block ends later.
    // Removing 'a' takes out agent A, so names match without regard to case, and B moves to index
    // 0.
    const Case cases[] = {
        {"local t = ChoreGetAgents('two.chore') r = t[0] .. ',' .. t[1] .. ',' .. tostring(t[2])", "A,B,nil"},
        {"r = tostring(ChoreGetAgents('missing.chore'))", "nil"},
        {"r = ChoreGetLength('two.chore')", "1"},
        {"r = ChoreGetLength('missing.chore')", "0"},
        {"r = tostring(ChoreSetLength('two.chore', 0)) .. ChoreGetLength('two.chore')", "true6"},
        {"r = tostring(ChoreSetLength('two.chore', 2.5)) .. ChoreGetLength('two.chore')", "true2.5"},
        {"r = tostring(ChoreSetLength('missing.chore', 3))", "false"},
        {"r = tostring(ChoreRemoveAgent('two.chore', 'zz'))", "false"},
        {"r = tostring(ChoreRemoveAgent('missing.chore', 'a'))", "false"},
        {"r = tostring(ChoreRemoveAgent('two.chore', 'a')) .. ChoreGetAgents('two.chore')[0]", "trueB"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mChunk);
        Run(k.mChunk);
        EXPECT_EQ(Global("r"), k.mResult);
    }
    EXPECT_EQ(two->GetNumAgents(), 1);
    // The stored count must follow the removal as well as the count reported by GetNumAgents.
    EXPECT_EQ(two->mNumAgents, 1);
}

TEST_F(ChoreScriptFunctionsTest, AttachmentSettersChangeTheNamedChoreAgent)
{
    // A reference into the chore agent itself, so every later check sees what the script calls
    // wrote. No agent is added or removed while it is in use.
    ChoreAgent::Attachment& attachment = mWaveChore->GetAgent(0)->mAttachment;
    Quaternion turned;
    // SetEuler takes radians and the script call takes degrees, so 90 is converted here to match
    // the 90 passed to ChoreSetAttachmentRotation below.
    turned.SetEuler(0.0f, 90.0f * 0.0174532924f, 0.0f);
    Run("ChoreSetAttachmentAgent('wave.chore', 'hero', 'Guide', 'hand')");
    EXPECT_TRUE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachTo, String("Guide"));
    EXPECT_EQ(attachment.mAttachToNode, String("hand"));
    // The adjacent literals join into one chunk with no separator, which Lua accepts between call
    // statements. The differing spellings of Hero check that agent names ignore case, and the
    // final 1 checks that a number works as a true flag.
    Run("ChoreSetAttachmentPosition('wave.chore', 'HERO', 1, 2, 3)"
        "ChoreSetAttachmentRotation('wave.chore', 'Hero', 0, 90, 0)"
        "ChoreSetAttachmentPreserveWorldPos('wave.chore', 'Hero', false)"
        "ChoreSetAttachmentLeaveAttached('wave.chore', 'Hero', 1)");
    ExpectNear(attachment.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));
    ExpectSameRotation(attachment.mAttachQuat, turned);
    EXPECT_FALSE(attachment.mbAttachPreserveWorldPos);
    EXPECT_TRUE(attachment.mbLeaveAttachedWhenComplete);
    // These components are not of unit length; reading back 1 and 4 shows they are stored without
    // being normalised.
    Run("ChoreSetAttachmentQuaternion('wave.chore', 'Hero', 1, 2, 3, 4)");
    EXPECT_FLOAT_EQ(attachment.mAttachQuat.x, 1.0f);
    EXPECT_FLOAT_EQ(attachment.mAttachQuat.w, 4.0f);
    // Unknown chores and chore agents change nothing.
    Run("ChoreSetAttachmentPosition('wave.chore', 'Nobody', 9, 9, 9)"
        "ChoreSetAttachmentPosition('missing.chore', 'Hero', 9, 9, 9)");
    ExpectNear(attachment.mAttachPos, Vector3(1.0f, 2.0f, 3.0f));
    // An empty target name switches attaching off, yet the node name is still written. Leaving
    // both names out, as in the last call, empties the node as well.
    Run("ChoreSetAttachmentAgent('wave.chore', 'Hero', '', 'hand')");
    EXPECT_FALSE(attachment.mbDoAttach);
    EXPECT_EQ(attachment.mAttachTo, String(""));
    EXPECT_EQ(attachment.mAttachToNode, String("hand"));
    Run("ChoreSetAttachmentAgent('wave.chore', 'Hero')");
    EXPECT_EQ(attachment.mAttachToNode, String(""));
}

TEST_F(ChoreScriptFunctionsTest, RemovingAControlValueStaysInsideTheChoreAndOffPlayingOnes)
{
    Animation& control = mWaveChore->GetResource(0)->mControlAnimation;
    auto* time = new SingleValue<float>();
    time->mName = Symbol("time");
    control.AddAnimatedValue(time);
    // Three requests that must remove nothing: an index past the end, a negative index, and a
    // valid index with a name no value has.
    Run("ChoreResourceRemoveAnimatedValue('wave.chore', 5, 'time')"
        "ChoreResourceRemoveAnimatedValue('wave.chore', -1, 'time')"
        "ChoreResourceRemoveAnimatedValue('wave.chore', 0, 'other')");
    EXPECT_EQ(control.mValues.GetSize(), 1);
    // Its child reads the value while the chore plays.
    Run("c = ChorePlay('wave.chore') ChoreResourceRemoveAnimatedValue('wave.chore', 0, 'time')");
    EXPECT_EQ(control.mValues.GetSize(), 1);
    EXPECT_EQ(mCapture.Count("ChoreResourceRemoveAnimatedValue: \"wave.chore\" is playing"), 1u);
    // The refusal must carry the name of the function that was called, since ChoreRemoveAgent is
    // also refused while the chore plays.
    EXPECT_EQ(mCapture.Count("ChoreRemoveAgent"), 0u);
    Run("r = tostring(ChoreRemoveAgent('wave.chore', 'Hero'))");
    EXPECT_EQ(Global("r"), "false");
    // The removal follows the kill in the same chunk with no update between them, so a killed
    // controller must stop counting as playing at once.
    Run("ControllerKill(c) ChoreResourceRemoveAnimatedValue('wave.chore', 0, 'time')");
    EXPECT_EQ(control.mValues.GetSize(), 0);
}

TEST_F(ChoreScriptFunctionsTest, OneVoiceResourceIsEnabledAtRandom)
{
    Chore* talk = MakeChore("talk.chore", 1.0f, {"Hero"});
    for (const char* name : {"a.vox", "b.vox", "idle.anm", "c.vox", "d.voxx"}) {
        ChoreResource* resource = talk->AddResource();
        resource->mResName = String(name);
        talk->GetAgent(0)->AddResource(talk->GetNumResources() - 1);
    }
    // Disabled beforehand to show that the pick leaves a resource that is not a voice as it was.
    // The d.voxx resource stays enabled for the same reason: its extension merely begins like that
    // of a voice.
    talk->GetResource(2)->SetEnabled(false);
    struct Case {
        int32_t mDraw;
        int mEnabled;  // index of the resource left enabled among the voices
    };
    // Three voices split the draws 0 to 32767 into near-equal thirds, with the first border
    // between 10922 and 10923. The top draw, 32767, must still land on the last voice and not one
    // past it.
    const Case cases[] = {{0, 0}, {10922, 0}, {10923, 1}, {32766, 2}, {32767, 2}};
    // Static storage lets the lambda below read the current draw without a capture.
    static int32_t sDraw = 0;
    Random::SetSourceForTest([] { return sDraw; });
    // Maps a voice's position to its resource index. Position 2 is resource 3, because idle.anm
    // sits between the voices.
    const int voices[] = {0, 1, 3};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mDraw);
        sDraw = k.mDraw;
        Run("ChoreAgentEnableRandomSFX('talk.chore', 'Hero')");
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(talk->GetResource(voices[v])->mbEnabled, v == k.mEnabled);
        EXPECT_FALSE(talk->GetResource(2)->mbEnabled);
        EXPECT_TRUE(talk->GetResource(4)->mbEnabled);
    }
    // A seeded run repeats its picks.
    Random::SetSourceForTest(nullptr);
    std::vector<bool> first;
    std::vector<bool> second;
    // Both rounds start from the same seed and record 6 picks of 3 flags, 18 entries each. The
    // second round begins with whichever voice the first left enabled, so equality also shows that
    // the old state does not sway the pick.
    for (std::vector<bool>* picks : {&first, &second}) {
        Random::Seed(77);
        for (int i = 0; i < 6; ++i) {
            Run("ChoreAgentEnableRandomSFX('talk.chore', 'Hero')");
            for (int v : voices)
                picks->push_back(talk->GetResource(v)->mbEnabled);
        }
    }
    EXPECT_EQ(first, second);
}

TEST_F(ChoreScriptFunctionsTest, ForcingALookAtConstraintReachesOnlyAPlayingChore)
{
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    ASSERT_TRUE(hero);
    Procedural_LookAt lookAt;
    // Both objects live on the stack, and the playing chore's agent instance will hold a pointer
    // to the value, so that instance has to be gone before this function returns.
    Procedural_LookAt_Value value;
    value.mName = Symbol("head");
    value.mpLookAt = &lookAt;
    {
        // With the chore not playing, the call must leave the constraint at its unforced -1,
        // although the agent has an animation manager afterwards.
        Run("ChoreForceLookAtConstraint('Hero', 'wave.chore', 'head', 2)");
        EXPECT_NE(AnimationManager::GetForAgent(hero.Get(), false), nullptr);
        EXPECT_EQ(lookAt.mForcedConstraint, -1);

        Run("c = ChorePlay('wave.chore')");
        PlaybackController* c = ControllerGlobal("c");
        ASSERT_NE(c, nullptr);
        ChoreAgentInst* inst = c->GetObject<ChoreInst>(Symbol(), false)->FindAgentInstanceOfAgent(hero).Get();
        ASSERT_NE(inst, nullptr);
        ASSERT_TRUE(inst->AddResourceValue(c->mpFirstChild.Get(), &value, 0.0f, 1.0f));
        // Each call gets one part wrong: the first names a value that is not "head", the second a
        // chore that is not playing. Neither may touch the constraint.
        Run("ChoreForceLookAtConstraint('Hero', 'wave.chore', 'wave', 3)"
            "ChoreForceLookAtConstraint('Hero', 'other.chore', 'head', 4)");
        EXPECT_EQ(lookAt.mForcedConstraint, -1);
        Run("ChoreForceLookAtConstraint('Hero', 'wave.chore', 'head', 2)");
        EXPECT_EQ(lookAt.mForcedConstraint, 2);
    }
    // The agent instance goes before the value it mixes.
    Run("ControllerKill(c) c = nil");
    PlaybackController::KillAll();
    PlaybackController::PurgeUnreferenced();
}

TEST_F(ChoreScriptFunctionsTest, ChorePlayAndWaitSleepsUntilTheChoreEnds)
{
    Chore* paused = MakeChore("pause.chore", 1.0f, {"Hero"});
    paused->mbEndPause = true;
    MakeChore("plain.chore", 1.0f, {"Hero"});
    struct Case {
        const char* mName;
        const char* mChore;
        const char* mAfter;  // what happens to the controller after it started: "run", "kill", "stop"
        bool mbWoken;
    };
    // Reaching the end wakes the waiting thread even if the chore then pauses there, and so does a
    // kill. A stop does not wake it within the updates run here.
    const Case cases[] = {
        {"runs to its end", "plain.chore", "run", true},
        {"pauses at its end", "pause.chore", "run", true},
        {"killed", "plain.chore", "kill", true},
        {"stopped", "plain.chore", "stop", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mName);
        mCapture.Clear();
        // The wait has to run in its own script thread so that it can sleep while the test drives
        // the updates. 'Ghost' has no partner to form a remap pair, and the chore must start
        // regardless.
        Run((std::string("ThreadStart(function() ChorePlayAndWait('") + k.mChore + "', 3, 'Ghost') print('ended') end)")
                .c_str());
        EXPECT_FALSE(mCapture.Contains("ended"));
        PlaybackController* c = nullptr;
        for (PlaybackController* p = PlaybackController::GetList().GetHead(); p != nullptr;
             p = PlaybackController::List::Next(p)) {
            // Several rows play plain.chore, so the name alone could match a finished controller
            // from an earlier row; the done flag rules those out.
            if (p->mName == Symbol(k.mChore) && !p->HasAny(PlaybackController::eDone))
                c = p;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->mPriority, 3);
        PlaybackController::UpdateAll(0.1f, 0.1f);  // the first update only starts the clock
        // Halfway through the 1-second chore, so the thread must still be asleep. The three
        // further updates add 1.5 seconds, enough to pass the end.
        PlaybackController::UpdateAll(0.5f, 0.5f);
        EXPECT_FALSE(mCapture.Contains("ended"));
        if (std::string(k.mAfter) == "kill")
            c->Kill();
        else if (std::string(k.mAfter) == "stop")
            c->Stop();
        for (int i = 0; i < 3; ++i)
            PlaybackController::UpdateAll(0.5f, 0.5f);
        EXPECT_EQ(mCapture.Contains("ended"), k.mbWoken);
        // Comes after the check because killing a controller also wakes its waiter, which would
        // spoil the result of the stopped row.
        PlaybackController::KillAll();
    }
    mCapture.Clear();
    // Run outside any thread: with no chore to wait for, the call must return at once and let the
    // rest of the chunk go on.
    Run("ChorePlayAndWait('missing.chore') print('went on')");
    EXPECT_TRUE(mCapture.Contains("went on"));
}

} // namespace
} // namespace animscript
