// Sounds that scripts stop and let go of: their channels, streams and controllers are freed, and
// what still holds a controller keeps it.
#include "SoundScriptsFixture.h"

#include "../script/ScriptRun.h"
#include "platform/audio/HeardMix.h"
#include "resources/ZipTestUtil.h"

#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "foundation/DebugOutput.h"
#include "foundation/GameClock.h"
#include "foundation/ThreadScratch.h"
#include "sound/SoundDataImpl.h"
#include "sound/WaitingPlays.h"

#include "audio/AudioMemory.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using namespace soundtest;

namespace {

// A sound stopped and let go of holds no channel: the same streamed sound, or the same music, played
// and stopped three times is heard each time, and nothing says it is streamed twice.
TEST_F(SoundScripts, ASoundStoppedAndForgottenLeavesItsStreamToTheNextPlay)
{
    WriteWav("long.wav", 4.0);
    WriteAud("music.aud", "music.wav", tone::Sine(330, 0.5, 4.0, 22050, 1), 22050);
    for (const char* play : {"SoundPlay('long')", "AudioPlay('music')"}) {
        SCOPED_TRACE(play);
        ASSERT_TRUE(InitializeAudio());  // again after the previous case's capture
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(Run(std::string("played = ") + play + "\nControllerSetMusic(played)"), "");
            for (int frame = 0; frame < 10; ++frame)
                Frame(0.05f);
            ASSERT_EQ(Run("ControllerStop(played)\nplayed = nil"), "");
            for (int frame = 0; frame < 4; ++frame)
                Frame(0.05f);
        }
        const std::vector<int16_t> mix = FinishCapture();
        for (size_t round = 0; round < 3; ++round) {
            // Heard from the round's first frame on; the stop takes effect with the eleventh.
            const size_t start = round * 30870;  // 0.7 s a round
            EXPECT_GT(Rms(mix, start + 6615, start + 19845), 2000.0) << "round " << round << " is heard";
            EXPECT_LT(Rms(mix, start + 26460, start + 30870), 50.0) << "round " << round << " stopped";
        }
        EXPECT_EQ(mConsole.Count("is streamed multiple times!"), 0u);
    }
}

// Thirty sounds, each stopped and let go of while it plays, leave every channel free: the next
// sound is heard, not made virtual, and nothing else holds a channel.
TEST_F(SoundScripts, ManySoundsStoppedAndForgottenLeaveTheirChannels)
{
    EmulatedLines emulated;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "s" + std::to_string(i);
        WriteWav(name + ".wav", 1.0);
        ASSERT_EQ(Run("played = SoundPlay('" + name + "')"), "");
        Frame(0.02f);
        Frame(0.02f);
        ASSERT_EQ(Run("ControllerStop(played)\nplayed = nil"), "");
        Frame(0.02f);
    }
    WriteWav("fresh.wav", 1.0);
    ASSERT_EQ(Run("played = SoundPlay('fresh')"), "");
    Frame(0.02f);
    Frame(0.02f);
    const Sound* sound = SoundOf(ControllerOf("played"), true);
    ASSERT_NE(sound, nullptr);
    ASSERT_FALSE(sound->mChannel.IsNull());
    bool isVirtual = true;
    sound->mChannel.IsVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    int32_t playing = 0;
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(emulated.mCount, 0);
}

// A game that plays, stops and forgets sounds for hours keeps flat memory: once a collection has
// found that no script holds a stopped controller any more, the next frame frees it with its sound.
TEST_F(SoundScripts, SoundsStoppedAndForgottenAreFreedWithTheirControllers)
{
    WriteWav("shot.wav", 4.0);
    WriteAud("tune.aud", "tune.wav", tone::Sine(330, 0.5, 4.0, 22050, 1), 22050);
    const char* const plays[] = {"played = SoundPlay('shot')", "played = AudioPlay('tune')",
                                 "played = SoundPlay('shot', 1, 0.5)", "played = nil ControllerStop(SoundPlay('shot'))"};
    const int controllers = PC::GetList().GetCount();
    const int records = ScriptObject::GetObjectList().GetCount();
    for (int batch = 0; batch < 4; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(Run(plays[i % 4]), "");
            Frame(0.02f);
            ASSERT_EQ(Run("ControllerStop(played)\nplayed = nil"), "");
            Frame(0.02f);
        }
        ASSERT_EQ(Run("collectgarbage('collect')"), "");
        Frame(0.02f);
        EXPECT_EQ(PC::GetList().GetCount(), controllers);
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        EXPECT_EQ(ScriptObject::GetObjectList().GetCount(), records);
    }
}

// What still holds a stopped or paused controller keeps it and its sound through collections and
// frames: a script value (and the same value stays the controller's), a pause, a waiting thread.
// The one a script holds plays again from where it stopped.
TEST_F(SoundScripts, WhatStillHoldsAControllerKeepsItThroughACollection)
{
    WriteWav("long.wav", 4.0);
    struct Case {
        const char* name;
        const char* play;
        const char* leave;
    };
    const Case cases[] = {
        {"held by a script", "kept = SoundPlay('long')", "ControllerStop(kept)"},
        {"held in a table", "kept = SoundPlay('long') box = {kept}", "ControllerStop(kept) kept = nil"},
        {"paused", "kept = AudioPlay('long')", "ControllerPause(kept) kept = nil"},
        {"awaited by a thread", "kept = SoundPlay('long') ThreadStart(function() ControllerWait(kept) end)",
         "ControllerStop(kept) kept = nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.play), "");
        PC* controller = ControllerOf("kept");
        ASSERT_NE(controller, nullptr);
        for (int frame = 0; frame < 25; ++frame)
            Frame(0.02f);
        ASSERT_EQ(Run(c.leave), "");
        for (int round = 0; round < 3; ++round) {
            Frame(0.02f);
            ASSERT_EQ(Run("collectgarbage('collect')"), "");
            Frame(0.02f);
        }
        const auto& list = PC::GetList();
        bool live = false;
        for (const PC* each = list.GetHead(); each != nullptr; each = PC::List::Next(each))
            live = live || each == controller;
        ASSERT_TRUE(live);
        Sound* sound = SoundOf(controller, std::string(c.play).find("AudioPlay") == std::string::npos);
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(controller->HasAny(PC::eDone));
        EXPECT_EQ(sound->mpController.Get(), controller) << "the sound still plays under it";
        if (std::string(c.name) == "held by a script") {
            lua_State* L = ScriptManager::GetLuaState();
            lua_getglobal(L, "kept");
            LuaPushController(L, controller);
            EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the script's value is still the controller's";
            lua_pop(L, 2);
            ASSERT_EQ(Run("ControllerPlay(kept)"), "");
            Frame(0.02f);
            ASSERT_FALSE(sound->mChannel.IsNull()) << "played again";
            EXPECT_NEAR(sound->GetPosition(), 0.5f, 0.05f);
            ASSERT_EQ(Run("ControllerStop(kept)"), "");
            Frame(0.02f);
        }
        // Killed, what scripts still hold of it stays a valid value that plays nothing, until they
        // let it go.
        controller->Kill();
        Frame(0.02f);
        ASSERT_EQ(Run("local held = kept or (box and box[1]) playing = held and ControllerIsPlaying(held)"), "");
        const bool held = std::string(c.name).find("held") == 0;
        EXPECT_EQ(Global("playing"), held ? "false" : "nil");
        EXPECT_EQ(mConsole.Count("not a valid Zarn object"), 0u);
        ASSERT_EQ(Run("kept = nil box = nil collectgarbage('collect')"), "");
        Frame(0.02f);
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
    }
}

// A looping sound without drift that scripts let go of is stopped as leaked, once a collection
// finds it unheld, and frees its channel: ten forgotten loops leave the channels to new sounds.
TEST_F(SoundScripts, AForgottenLoopWithoutDriftIsStoppedAsLeakedAndFreesItsChannel)
{
    EmulatedLines emulated;
    WriteWav("kept.wav", 1.0);
    for (int i = 0; i < 10; ++i) {
        // Each its own file: a third play of one stream is refused.
        WriteWav("hum" + std::to_string(i) + ".wav", 1.0);
        ASSERT_EQ(Run("local c = SoundPlay('hum" + std::to_string(i) + "') ControllerSetLooping(c, true)"), "");
        Frame(0.02f);
    }
    ASSERT_EQ(Run("drifting = SoundPlay('kept') ControllerSetLooping(drifting, true) ControllerDrift(drifting, true)"
                  " drifting = nil"),
              "");
    Frame(0.02f);
    ASSERT_EQ(Run("collectgarbage('collect')"), "");
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.02f);
    EXPECT_EQ(mConsole.Count("Possibly leaked playback controller"), 10u);
    int32_t playing = 0;
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1) << "only the drifting loop plays on";
    for (int i = 0; i < 23; ++i) {
        WriteWav("new" + std::to_string(i) + ".wav", 1.0);
        ASSERT_EQ(Run("SoundPlay('new" + std::to_string(i) + "')"), "");
    }
    Frame(0.02f);
    Frame(0.02f);
    EXPECT_EQ(emulated.mCount, 0) << "every new sound is heard";
}

} // namespace
