// The sound script functions' plays through a live script state: which controller and sound
// each play function makes, in which group and at what level it plays, what it gives back for
// wrong arguments, pitch, fades, pauses and moves as the mix hears them, and the wait forms.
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

TEST_F(SoundScripts, EachPlayFunctionStartsASoundInTheGroupAndAtTheLevelItAsks)
{
    WriteWav("chime.wav", 1.0);
    WriteAud("music.aud", "music.wav", tone::Sine(330, 0.5, 1.0, 22050, 1), 22050);
    WriteClip("line.vox", 1.0);
    struct Case {
        const char* call;
        const char* file;  // the data's file
        bool emptyName;
        bool voice;
        const char* group;
        float volume;
    };
    const Case cases[] = {
        {"SoundPlay('chime.wav', 0.5)", "chime.wav", true, false, "sfx", 0.5f},
        {"SoundPlay('chime')", "chime.wav", true, false, "sfx", 1.0f},
        {"AudioPlay('music', 0.25)", "music.aud", false, false, "sfx", 0.25f},
        {"VoicePlay('line', 0.3, true)", "line.vox", false, true, "voice", 1.0f},
        {"VoicePlay('line.wav', 0.3)", "line.vox", false, false, "sfx", 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run(std::string("played = ") + c.call), "");
        PC* controller = ControllerOf("played");
        ASSERT_NE(controller, nullptr);
        Sound* sound = SoundOf(controller, c.emptyName);
        ASSERT_NE(sound, nullptr);
        if (!c.emptyName) {
            EXPECT_NE(controller->FindObjData(Sound::AnonymousName(sound), GetMetaClassDescription<Sound>()), nullptr)
                << "named anon and the sound's address";
        }
        EXPECT_EQ(sound->mhData->mName, String(c.file));
        EXPECT_EQ(controller->HasAny(PC::eVoice), c.voice);
        EXPECT_NEAR(controller->mLength, 1.0f, 0.03f);
        EXPECT_TRUE(controller->IsActive());
        Frame(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        EXPECT_EQ(GroupOf(*sound), c.group);
        EXPECT_FLOAT_EQ(VolumeOf(*sound), c.volume);
        controller->Kill();
    }
    Frame(0.01f);
    ShutdownAudio();
    const std::string log = CaptureLog();
    EXPECT_NE(log.find("start chime.wav sfx"), std::string::npos) << log;
    EXPECT_NE(log.find("start line.vox voice"), std::string::npos) << log;
}

// A play has its channel before the script's next statement: the group that statement names is
// where the playing sound goes, and the group's volume (the player's music volume) is then its.
TEST_F(SoundScripts, AGroupSetAfterThePlayMovesThePlayingSoundIntoIt)
{
    WriteWav("chime.wav", 2.0);
    const struct {
        const char* set;
        const char* group;
    } cases[] = {
        {"ControllerSetMusic(played, true)", "music"},
        {"ControllerSetAmbient(played, true)", "ambient"},
        {"ControllerSetVoice(played, true)", "voice"},
        {"ControllerSetMusic(played, true) ControllerSetMusic(played, false)", "sfx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_EQ(Run(std::string("played = SoundPlay('chime') ") + c.set), "");
        Sound* sound = SoundOf(ControllerOf("played"), true);
        ASSERT_NE(sound, nullptr);
        Frame(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        EXPECT_EQ(GroupOf(*sound), c.group);
        ASSERT_EQ(Run("ControllerKill(played) played = nil"), "");
        Frame(0.01f);
    }
    // A music turned down to nothing by the player is silent, though it began as an effect.
    SetAudioPreferenceVolume(kAudioMusic, 0.0f);
    ASSERT_EQ(Run("played = SoundPlay('chime') ControllerSetMusic(played, true)"), "");
    Sound* music = SoundOf(ControllerOf("played"), true);
    ASSERT_NE(music, nullptr);
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.05f);
    EXPECT_TRUE(music->mChannel.IsNull()) << "a group at volume 0 holds no channel";
    SetAudioPreferenceVolume(kAudioMusic, 1.0f);
    Run("ControllerKill(played)");
}

// The capture log says what became of a sound in the words the guide gives: a pause lets it go
// ("stop") and it is heard again where its clock stands ("resume", not a second "start"); a group
// set while it plays moves it there ("moved").
TEST_F(SoundScripts, TheCaptureLogSaysASoundWasPausedResumedAndMoved)
{
    WriteWav("chime.wav", 3.0);
    ASSERT_EQ(Run("played = SoundPlay('chime')"), "");
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.05f);
    GameClock::SetTimeScale(0.0f);
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.05f);
    GameClock::SetTimeScale(1.0f);
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.05f);
    ASSERT_EQ(Run("ControllerSetMusic(played, true)"), "");
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.05f);
    Run("ControllerKill(played)");
    Frame(0.01f);
    ShutdownAudio();
    std::istringstream log(CaptureLog());
    std::vector<std::string> events;
    for (std::string update, kind, name, group; log >> update >> kind >> name >> group;)
        events.push_back(kind + " " + group);
    const std::vector<std::string> expected = {"start sfx", "stop sfx", "resume sfx", "moved music", "stop music"};
    EXPECT_EQ(events, expected);
}

TEST_F(SoundScripts, MissingOrWrongArgumentsGiveNothing)
{
    mFolder.Write("song.ogg", "x");
    WriteWav("tone.wav", 0.5);
    ASSERT_EQ(Run("a = SoundPlay('nothing')\n"
                  "b = AudioPlay(nil)\n"
                  "c = VoicePlay({})\n"
                  "d = SoundPlay(12)\n"
                  "e = SoundPlay('song.ogg')\n"
                  "f = SoundPlay('tone.ogg')\n"
                  "g = { SoundPlayNoReturn('tone') }\n"
                  "SoundSetPitch(nil, 2)\n"
                  "SoundSetPitch('tone', 2)\n"
                  "h = GetVoiceLength('nothing')\n"
                  "i = GetVoiceLength()\n"
                  "j = GetVoiceLength({})\n"),
              "");
    for (const char* name : {"a", "b", "c", "d", "e"})
        EXPECT_EQ(Global(name), "nil") << name;
    EXPECT_NE(ControllerOf("f"), nullptr) << "a name ending in .ogg is found as another kind of sound";
    EXPECT_EQ(Run("g = table.getn(g)"), "");
    EXPECT_EQ(Global("g"), "0");
    for (const char* name : {"h", "i", "j"})
        EXPECT_EQ(Global(name), "0") << name;
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        EXPECT_NE(line.channel, "ScriptError") << line.text;
}

TEST_F(SoundScripts, AFadeInRaisesTheLevelLinearly)
{
    WriteWav("rise.wav", 4.0);
    ASSERT_EQ(Run("rising = SoundPlay('rise', 0.8, 2.0)"), "");
    PC* controller = ControllerOf("rising");
    ASSERT_NE(controller, nullptr);
    EXPECT_FLOAT_EQ(controller->mEffectiveContribution, 0.0f);
    Sound* sound = SoundOf(controller, true);
    Frame(0.01f);  // the start frame only clears the start
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.1f);
    EXPECT_NEAR(controller->mEffectiveContribution, 0.4f, 0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    EXPECT_NEAR(VolumeOf(*sound), 0.4f, 0.01f);
    for (int frame = 0; frame < 12; ++frame)
        Frame(0.1f);
    EXPECT_NEAR(VolumeOf(*sound), 0.8f, 0.001f);
}

TEST_F(SoundScripts, SoundSetPitchReachesOnlyTheSoundUnderTheEmptyName)
{
    WriteWav("pitched.wav", 1.0, 22050);
    ASSERT_EQ(Run("effect = SoundPlay('pitched')\n"
                  "audio = AudioPlay('pitched.wav')\n"
                  "SoundSetPitch(effect, 2.0)\n"
                  "SoundSetPitch(audio, 2.0)\n"),
              "");
    Sound* effect = SoundOf(ControllerOf("effect"), true);
    Sound* audio = SoundOf(ControllerOf("audio"), false);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_FLOAT_EQ(effect->mPitch, 2.0f);
    EXPECT_FLOAT_EQ(audio->mPitch, 1.0f);
    Frame(0.01f);
    float frequency = 0.0f;
    effect->mChannel.GetFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 44100.0f);
}

TEST_F(SoundScripts, TheWaitFormsResumeTheThreadWhenTheSoundEnds)
{
    WriteWav("short.wav", 0.2);
    ASSERT_EQ(Run("ThreadStart(function()\n"
                  "  local waited = SoundPlayAndWait('short')\n"
                  "  waitedLength = string.format('%g', ControllerGetLength(waited))\n"
                  "  print('sound done')\n"
                  "  AudioPlayAndWait('short.wav')\n"
                  "  print('audio done')\n"
                  "end)\n"
                  "SoundPlayAndWait('short')\n"),
              "");
    EXPECT_EQ(mConsole.Count("sound done"), 0u);
    for (int frame = 0; frame < 5 && mConsole.Count("sound done") == 0; ++frame)
        Frame(0.1f);
    EXPECT_EQ(mConsole.Count("sound done"), 1u);
    // SoundPlayAndWait gives the sound's controller as the thread goes on.
    EXPECT_EQ(Global("waitedLength"), "0.2");
    EXPECT_EQ(mConsole.Count("audio done"), 0u);
    for (int frame = 0; frame < 5 && mConsole.Count("audio done") == 0; ++frame)
        Frame(0.1f);
    EXPECT_EQ(mConsole.Count("audio done"), 1u);
}

// A script that stops, kills or turns down a sound while it is loud: the mix moves there without
// a step larger than the tone's own (about 408), the change fading over a few milliseconds.
TEST_F(SoundScripts, AStopAKillOrAVolumeChangeLeavesNoStepInTheMix)
{
    const std::vector<int16_t> low = tone::Sine(97, 0.9, 1.0, 44100, 1);
    const tone::Bytes wav = tone::Wav(low, 1, 44100);
    mFolder.Write("low.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    const int own = LargestStep(AsHeard(low, 1));
    for (const char* call : {"ControllerStop(played)", "ControllerKill(played)", "ControllerSetVolume(played, 0.2)",
                             "ControllerPause(played)"}) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(InitializeAudio());  // again after the previous case's capture
        ASSERT_EQ(Run("played = SoundPlay('low')"), "");
        ASSERT_NE(ControllerOf("played"), nullptr);
        for (int frame = 0; frame < 5; ++frame)
            Frame(0.02f);  // a tenth of a second: the tone at -0.95 of its peak
        ASSERT_EQ(Run(call), "");
        for (int frame = 0; frame < 5; ++frame)
            Frame(0.02f);
        Run("ControllerKill(played)");
        const std::vector<int16_t> samples = FinishCapture();
        ASSERT_GT(samples.size(), 2 * 4410u);
        EXPECT_LE(LargestStep(samples), own + 150);
    }
}

// A sound that comes back (its group turned down and up again, the time scale slowed and
// restored) or is moved ("ControllerSetTime") joins mid-waveform with a fade, not a step; it is
// heard again after.
TEST_F(SoundScripts, ASoundThatComesBackOrIsMovedJoinsWithoutAStep)
{
    const std::vector<int16_t> low = tone::Sine(97, 0.9, 4.0, 44100, 1);
    const tone::Bytes wav = tone::Wav(low, 1, 44100);
    mFolder.Write("low.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    const int own = LargestStep(AsHeard(low, 1));
    struct Case {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"group volume", [] { SetAudioPreferenceVolume(kAudioSfx, 0.0f); },
         [] { SetAudioPreferenceVolume(kAudioSfx, 1.0f); }},
        {"time scale", [] { GameClock::SetTimeScale(0.5f); }, [] { GameClock::SetTimeScale(1.0f); }},
        {"clock set", [this] { EXPECT_EQ(Run("ControllerSetTime(played, 2.5)"), ""); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitializeAudio());
        ASSERT_EQ(Run("played = SoundPlay('low')"), "");
        for (int frame = 0; frame < 40; ++frame)
            Frame(0.02f);
        c.away();
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.02f);
        if (c.back)
            c.back();
        for (int frame = 0; frame < 20; ++frame)
            Frame(0.02f);
        const std::vector<int16_t> samples = FinishCapture();
        ASSERT_GT(samples.size(), 2 * 30870u);
        EXPECT_LE(LargestStep(samples), own + 150);
        EXPECT_GT(Rms(samples, 26460, 30870), 10000.0) << "heard again";
        Run("ControllerKill(played)");
    }
}

// Where no wait can happen the sound still plays, the call returns its controller, and one line
// says why it did not wait.
TEST_F(SoundScripts, AWaitThatCannotHappenPlaysTheSoundAndSaysSo)
{
    WriteWav("short.wav", 0.2);
    ASSERT_EQ(Run("outside = SoundPlayAndWait('short')\n"
                  "ThreadStart(function()\n"
                  "  ok, inside = pcall(SoundPlayAndWait, 'short')\n"
                  "  print('went on')\n"
                  "end)\n"),
              "");
    EXPECT_NE(ControllerOf("outside"), nullptr);
    EXPECT_NE(ControllerOf("inside"), nullptr);
    EXPECT_EQ(mConsole.Count("went on"), 1u);
    EXPECT_EQ(mConsole.Count("test:1: SoundPlayAndWait called outside a script thread; nothing done."), 1u);
    EXPECT_EQ(mConsole.Count("test:3: SoundPlayAndWait called inside pcall"), 1u);
    EXPECT_EQ(mConsole.Count("attempt to yield"), 0u);
}

// A controller a script holds stays a valid value after its sound faded out or ended: asked, it
// is not playing; stopped, killed or measured, it does nothing and says nothing.
TEST_F(SoundScripts, AHeldControllerStaysValidAfterAFadeOutOrTheEndOfItsSound)
{
    WriteWav("tune.wav", 2.0);
    WriteWav("blip.wav", 0.2);
    ASSERT_EQ(Run("faded = SoundPlay('tune') ControllerFadeOut(faded, 0.2) ended = SoundPlay('blip')"), "");
    for (int frame = 0; frame < 30; ++frame)
        Frame(0.05f);
    ASSERT_EQ(Run("collectgarbage('collect')"), "");
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.05f);
    for (const char* held : {"faded", "ended"}) {
        SCOPED_TRACE(held);
        const std::string h(held);
        ASSERT_EQ(Run("playing = ControllerIsPlaying(" + h + ") length = ControllerGetLength(" + h + ")"
                      " ControllerStop(" + h + ") ControllerKill(" + h + ") ControllerSetVolume(" + h + ", 1)"),
                  "");
        EXPECT_EQ(Global("playing"), "false");
    }
    EXPECT_EQ(mConsole.Count("not a valid Zarn object"), 0u);
    ASSERT_EQ(Run("faded = nil ended = nil collectgarbage('collect')"), "");
    Frame(0.05f);
    EXPECT_EQ(Sound::GetList().GetCount(), 0);
}

// A sound made to loop by its controller after it started wraps without a hole from its first
// turn on: no 5 ms of the capture across its first, second and third wraps falls silent.
TEST_F(SoundScripts, ALoopingSoundWrapsWithoutAHoleFromItsFirstTurn)
{
    WriteWav("hum.wav", 0.5);
    WriteAud("drone.aud", "drone.wav", tone::Sine(330, 0.5, 0.6, 22050, 1), 22050);
    struct Case {
        const char* play;
        double seconds;  // the sound's length
    };
    const Case cases[] = {
        {"SoundPlay('hum')", 0.5},
        {"AudioPlay('drone')", 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        ShutdownAudio();
        ASSERT_TRUE(InitializeAudio());
        ASSERT_EQ(Run(std::string("looped = ") + c.play + " ControllerSetLooping(looped, true)"), "");
        const int frames = int(c.seconds * 3.4 / 0.016);
        for (int frame = 0; frame < frames; ++frame)
            Frame(0.016f);
        ASSERT_EQ(Run("ControllerKill(looped) looped = nil"), "");
        const std::vector<int16_t> mix = FinishCapture();
        const size_t window = 220;
        double quietest = 1e9;
        size_t quietestAt = 0;
        for (size_t at = 2205; at + window < size_t(c.seconds * 3.2 * 44100); at += window / 2) {
            const double rms = Rms(mix, at, at + window);
            if (rms < quietest) {
                quietest = rms;
                quietestAt = at;
            }
        }
        EXPECT_GT(quietest, 1000.0) << "silent at " << double(quietestAt) / 44100.0 << " s";
    }
}

} // namespace
