// Every way a script ends a controller, asked about in the same frame by every query a script can
// make: it no longer plays, is not paused, keeps the time it ended at, is not waited for, and its
// sound is not heard from the next frame on. Nothing of that waits for the controllers' frame.
#include "SoundScriptsFixture.h"

#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "sound/WaitingPlays.h"

#include "animation/ControllerScriptArguments.h"

#include <memory>

using namespace soundtest;

namespace {

class ControllerEnd : public SoundScripts {
protected:
    void TearDown() override
    {
        if (mTop)
            mTop->Kill();
        mTop = nullptr;
        delete mInst;
        mInst = nullptr;
        mChore.reset();
        SoundScripts::TearDown();
    }

    // A chore whose one resource plays tone.wav under a child of the chore's own controller.
    void PlayChore()
    {
        mChore = std::make_unique<Chore>();
        mChore->mName = String("tone.chore");
        mChore->SetLength(4.0f);
        ChoreAgent* agent = mChore->AddAgent();
        ChoreResource* resource = mChore->AddResource();
        resource->mResName = String("tone.wav");
        resource->mResLength = 4.0f;
        resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<SoundData>());
        agent->AddResource(0);
        mTop = new PC();
        mTop->SetLength(4.0f);
        mTop->mFlags.Set(PC::eLooping);
        mTop->Play();
        mInst = mChore->CreateChoreAgentInst(mChore->GetAgent(0), nullptr, mTop.Get());
        ASSERT_NE(mInst, nullptr);
        LuaPushController(ScriptManager::GetLuaState(), mTop.Get());
        lua_setglobal(ScriptManager::GetLuaState(), "chore");
    }

    // Every channel held by a quiet looping voice, so that a script's play waits for the frame.
    void TakeEveryChannel()
    {
        WriteClip("bed.vox", 0.5);
        ASSERT_EQ(Run("beds = {} for i = 1, 1024 do local b = VoicePlay('bed', 0.01) ControllerSetLooping(b, true)\n"
                      "  beds[i] = b end"),
                  "");
        Frame(0.02f);
    }

    std::unique_ptr<Chore> mChore;
    Ptr<PC> mTop;
    ChoreAgentInst* mInst = nullptr;
};

enum class Made { kScriptSound, kWaitingPlay, kChoreResource, kChore };

struct Way {
    const char* what;
    Made made;
    const char* before;  // run in the frame before the end, after the controller plays
    bool frameBetween;   // a frame passes between that and the end
    const char* end;
};

TEST_F(ControllerEnd, EveryEndAScriptAsksForAnswersAsEndedInTheSameFrame)
{
    WriteWav("tone.wav", 4.0);
    const Way ways[] = {
        {"a kill in the frame of the play", Made::kScriptSound, "", false, "ControllerKill(c)"},
        {"a kill of a playing sound", Made::kScriptSound, "", true, "ControllerKill(c)"},
        {"a kill of a sound paused in the same frame", Made::kScriptSound, "ControllerPause(c)", false, "ControllerKill(c)"},
        {"a kill of a paused sound", Made::kScriptSound, "ControllerPause(c)", true, "ControllerKill(c)"},
        {"a stop in the frame of the play", Made::kScriptSound, "", false, "ControllerStop(c)"},
        {"a stop of a paused sound", Made::kScriptSound, "ControllerPause(c)", true, "ControllerStop(c)"},
        {"a fade-out of no length", Made::kScriptSound, "", true, "ControllerFadeOut(c, 0)"},
        {"a fade-out of a silent sound", Made::kScriptSound, "ControllerSetVolume(c, 0)", true, "ControllerFadeOut(c, 1)"},
        {"a kill of a chore resource's clock", Made::kChoreResource, "", true, "ControllerKill(c)"},
        {"a stop of a chore resource's clock", Made::kChoreResource, "", true, "ControllerStop(c)"},
        {"a kill of a chore resource's clock under a paused chore", Made::kChoreResource, "ControllerPause(chore)", true,
         "ControllerKill(c)"},
        {"a kill of a chore", Made::kChore, "", true, "ControllerKill(c)"},
        {"a kill of a chore in the frame of its play", Made::kChore, "", false, "ControllerKill(c)"},
        // Last: every channel stays taken from here on.
        {"a kill of a play waiting for a channel", Made::kWaitingPlay, "", false, "ControllerKill(c)"},
        {"a stop of a play waiting for a channel", Made::kWaitingPlay, "", false, "ControllerStop(c)"},
        {"a kill of a paused play waiting for a channel", Made::kWaitingPlay, "ControllerPause(c)", false,
         "ControllerKill(c)"},
    };
    bool channelsTaken = false;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        switch (way.made) {
        case Made::kScriptSound:
            ASSERT_EQ(Run("c = SoundPlay('tone') ControllerSetLooping(c, true)"), "");
            break;
        case Made::kWaitingPlay:
            if (!channelsTaken)
                TakeEveryChannel();
            channelsTaken = true;
            ASSERT_EQ(Run("c = SoundPlay('tone') ControllerSetLooping(c, true)"), "");
            ASSERT_EQ(WaitingPlays::Count(), 1) << "the play waits for the frame";
            break;
        case Made::kChoreResource:
            PlayChore();
            Frame(0.02f);
            ASSERT_EQ(Run("c = ControllerFind('tone.wav')"), "");
            break;
        case Made::kChore:
            PlayChore();
            ASSERT_EQ(Run("c = chore"), "");
            break;
        }
        PC* controller = ControllerOf("c");
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(Run(std::string(way.before) + " a = ControllerIsPlaying(c)"), "");
        ASSERT_EQ(Global("a"), "true") << "it plays before it ends";
        if (way.frameBetween) {
            Frame(0.05f);
            Frame(0.05f);
        }
        ASSERT_EQ(Run("t = ControllerGetTime(c) " + std::string(way.end) +
                      " playing = ControllerIsPlaying(c) paused = ControllerIsPaused(c) same = ControllerGetTime(c) == t\n"
                      "waited = false ThreadStart(function() ControllerWait(c) waited = true end)"),
                  "");
        EXPECT_EQ(Global("playing"), "false");
        EXPECT_EQ(Global("paused"), "false");
        EXPECT_EQ(Global("same"), "true") << "it keeps the time it ended at";
        EXPECT_EQ(Global("waited"), "true") << "nothing waits for a controller that has ended";

        Frame(0.05f);
        ASSERT_EQ(Run("playing = ControllerIsPlaying(c) paused = ControllerIsPaused(c)"), "");
        EXPECT_EQ(Global("playing"), "false") << "the next frame";
        EXPECT_EQ(Global("paused"), "false") << "the next frame";
        for (const Sound* sound = Sound::GetList().GetHead(); sound != nullptr; sound = Sound::List::Next(sound)) {
            if (sound->mpController.Get() == controller) {
                EXPECT_TRUE(sound->mChannel.IsNull()) << "its sound is not heard";
            }
        }

        ASSERT_EQ(Run("ControllerKill(c) c = nil chore = nil"), "");
        if (mTop)
            mTop->Kill();
        mTop = nullptr;
        delete mInst;
        mInst = nullptr;
        mChore.reset();
        Frame(0.02f);
    }
    ASSERT_EQ(Run("for i = 1, #(beds or {}) do ControllerKill(beds[i]) end beds = nil"), "");
}

} // namespace

namespace {

// A play that finds every channel taken by sounds that matter as much is dropped by the audio frame
// that decides on it: a thread already waiting for it goes on at the scripts' next pass, whichever
// wait it is in.
TEST_F(ControllerEnd, AThreadWaitingForAPlayDroppedForWantOfAChannelGoesOn)
{
    WriteWav("tone.wav", 4.0);
    TakeEveryChannel();
    ASSERT_EQ(Run("woke = {}\n"
                  "ThreadStart(function() ControllerWait(SoundPlay('tone')) woke[1] = true end)\n"
                  "ThreadStart(function() SoundPlayAndWait('tone') woke[2] = true end)\n"
                  "ThreadStart(function() AudioPlayAndWait('tone', 1, 0.5) woke[3] = true end)"),
              "");
    ASSERT_EQ(WaitingPlays::Count(), 3) << "the plays wait for the audio frame";
    ScriptManager::Update();
    const char* kWoke = "w = tostring(woke[1]) .. ',' .. tostring(woke[2]) .. ',' .. tostring(woke[3])";
    ASSERT_EQ(Run(kWoke), "");
    EXPECT_EQ(Global("w"), "nil,nil,nil") << "the threads wait";
    Frame(0.02f);
    EXPECT_EQ(WaitingPlays::Count(), 0) << "the frame decided";
    ScriptManager::Update();
    ASSERT_EQ(Run(kWoke), "");
    EXPECT_EQ(Global("w"), "true,true,true") << "the threads go on";
    ASSERT_EQ(Run("for i = 1, #beds do ControllerKill(beds[i]) end beds = nil"), "");
}

} // namespace
