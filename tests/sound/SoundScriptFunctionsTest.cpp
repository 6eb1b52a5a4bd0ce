// The sound, audio and voice script functions through a live script state: what they find, which
// controller and sound they make, in which group and at what level it plays, what they return, and
// the wait forms.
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

TEST_F(SoundScripts, ASoundThatCannotPlayGivesOneLineNamingTheFileAndTheReason)
{
    mFolder.Write("song.ogg", "x");
    const tone::Bytes adpcm = tone::WavCoded(tone::Bytes(256, 0), 1, 22050, 2, 4);
    mFolder.Write("adpcm.wav", std::string_view(reinterpret_cast<const char*>(adpcm.data()), adpcm.size()));
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.5, 22050, 1), 1, 22050);
    mFolder.Write("cut.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), 30));
    struct Case {
        const char* call;
        const char* line;
    };
    const Case cases[] = {
        {"SoundPlay('nothing')", "SoundPlay: cannot play \"nothing\": no file nothing.dsp, .vox, .aud, .wav or .mid"},
        {"AudioPlay('gone', 0.5)", "AudioPlay: cannot play \"gone\": no file gone.aud, .vox, .wav or .mid"},
        {"SoundPlayAndWait('gone')", "SoundPlayAndWait: cannot play \"gone\": no file"},
        {"SoundPlay('song.ogg')", "SoundPlay: cannot play \"song.ogg\": a .ogg file is not played here"},
        {"SoundPlay('bell.aif')", "SoundPlay: cannot play \"bell.aif\": no file bell.aif, bell.dsp, .vox, .aud, .wav or .mid"},
        // A file that does not open is said by the sound data, for every path that plays it.
        {"SoundPlay('adpcm.wav')",
         "Sound \"adpcm.wav\" cannot play: the file is not a kind of sound this engine plays (a WAV of coding "
         "0x0002 (Microsoft ADPCM) with 4 bits per sample)"},
        {"AudioPlay('cut.wav')", "Sound \"cut.wav\" cannot play: the file is damaged or truncated"},
        {"AudioPlay()", "AudioPlay: argument 1 names no sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        mConsole.Clear();
        ASSERT_EQ(Run(std::string("r = ") + c.call), "");
        EXPECT_EQ(Global("r"), "nil");
        EXPECT_EQ(mConsole.Count(c.line), 1u);
        // The cache has its own say about a name it cannot load; the function says it once.
        EXPECT_EQ(mConsole.Count("cannot play") + mConsole.Count("names no sound"), 1u) << "one line, not one per layer";
    }
}

TEST_F(SoundScripts, AWavInsideAZipPlaysToItsEnd)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.5, 22050, 1), 1, 22050);
    for (bool deflated : {true, false}) {
        SCOPED_TRACE(deflated ? "deflated" : "stored");
        const std::string zip = deflated ? "deflated.zip" : "stored.zip";
        const std::string name = deflated ? "squeezed" : "kept";
        ziptest::ZipEntry entry;
        entry.name = "sounds/" + name + ".wav";
        entry.bytes = std::string(reinterpret_cast<const char*>(wav.data()), wav.size());
        entry.deflated = deflated;
        ASSERT_TRUE(ziptest::WriteZip(mFolder / zip, {entry}));
        mpDirectory->ScanSubArchives();
        ASSERT_EQ(Run("zipped = SoundPlay('" + name + "')"), "");
        PC* controller = ControllerOf("zipped");
        ASSERT_NE(controller, nullptr);
        EXPECT_NEAR(controller->mLength, 0.5f, 0.01f);
        Sound* sound = SoundOf(controller, true);
        ASSERT_NE(sound, nullptr);
        Frame(0.01f);
        EXPECT_FALSE(sound->mChannel.IsNull());
    }
    for (int frame = 0; frame < 30; ++frame)
        Frame(0.01f);
    const std::vector<int16_t> mix = FinishCapture();
    EXPECT_GT(Rms(mix, 2205, 4410), 2000.0) << "the zipped sounds are heard";
    EXPECT_EQ(mConsole.Count("cannot"), 0u);
}

// An Ogg page that fails its checksum is dropped by the decoder, which plays on after it: one line,
// once, names the file, whether the sound streams or is decoded whole, and whether the page lies
// in the middle, is the first page of sound or the last.
TEST_F(SoundScripts, ADroppedOggPageIsSaidOnceNamingTheFile)
{
    // Noise, so that its Ogg data spans many pages.
    std::vector<int16_t> noise(size_t(22050) * 3);
    uint32_t seed = 12345;
    for (int16_t& sample : noise) {
        seed = seed * 1664525u + 1013904223u;
        sample = int16_t(int32_t(seed >> 16) - 32768) / 4;
    }
    WriteAud("music.aud", "music.wav", noise, 22050);
    std::vector<uint8_t> bytes = HostBytes(mFolder, "music.aud");
    std::vector<size_t> pages;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0)
            pages.push_back(at);
    }
    ASSERT_GE(pages.size(), 6u);
    // The headers end on a page of granule 0; the next page is the first of sound.
    size_t firstOfSound = 0;
    while (firstOfSound < pages.size() && std::all_of(bytes.begin() + long(pages[firstOfSound]) + 6,
                                                      bytes.begin() + long(pages[firstOfSound]) + 14,
                                                      [](uint8_t b) { return b == 0; }))
        ++firstOfSound;
    ASSERT_LT(firstOfSound, pages.size() - 2);
    const std::vector<uint8_t> whole = bytes;
    const struct {
        const char* name;
        size_t page;
    } cases[] = {{"middle", pages[pages.size() / 2]}, {"first", pages[firstOfSound]}, {"last", pages.back()}};
    for (const auto& c : cases) {
        bytes = whole;
        const size_t body = c.page + 27 + bytes[c.page + 26];
        bytes[body + 10] ^= 0x55;
        const std::string file = std::string(c.name) + ".aud";
        mFolder.Write(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (const std::string& call : {"AudioPlay('" + std::string(c.name) + "')", "SoundPlay('" + file + "')"}) {
            SCOPED_TRACE(call);
            mConsole.Clear();
            ASSERT_EQ(Run("played = " + call), "");
            ASSERT_NE(ControllerOf("played"), nullptr);
            for (int frame = 0; frame < 40; ++frame)
                Frame(0.1f);
            EXPECT_EQ(mConsole.Count("Sound \"" + file + "\": damaged data was left out"), 1u);
            EXPECT_EQ(mConsole.Count("damaged"), 1u);
        }
    }
}

// A damaged wav in a zip does not play, and the one line about it names the zip and the entry.
TEST_F(SoundScripts, AWavWhoseZipEntryIsDamagedIsRefusedWithOneLine)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.5, 22050, 1), 1, 22050);
    ziptest::ZipEntry entry;
    entry.name = "broken.wav";
    entry.bytes = std::string(reinterpret_cast<const char*>(wav.data()), wav.size());
    entry.deflated = false;
    ASSERT_TRUE(ziptest::WriteZip(mFolder / "damaged.zip", {entry}));
    std::ifstream in(mFolder / "damaged.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip[30 + entry.name.size() + 200] ^= char(0xFF);
    mFolder.Write("damaged.zip", zip);
    mpDirectory->ScanSubArchives();
    mConsole.Clear();

    ASSERT_EQ(Run("broken = SoundPlay('broken')"), "");
    EXPECT_EQ(Global("broken"), "nil");
    size_t said = 0;
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        said += line.level == 0 ? 1 : 0;
    EXPECT_EQ(said, 1u);
    EXPECT_EQ(mConsole.Count("Sound \"broken.wav\" cannot play: the file is damaged or truncated (Zip entry "
                             "\"broken.wav\" of \""),
              1u);
    EXPECT_EQ(mConsole.Count("damaged.zip\" does not match its checksum)"), 1u);
}

TEST_F(SoundScripts, WideAndCompandedWavsPlay)
{
    const std::vector<int16_t> pcm = tone::Sine(440, 0.5, 0.5, 22050, 1);
    const tone::Bytes wide = tone::WavWide(pcm, 1, 22050, 24);
    mFolder.Write("wide.wav", std::string_view(reinterpret_cast<const char*>(wide.data()), wide.size()));
    const tone::Bytes alaw = tone::WavCoded(tone::Bytes(11025, 0xD5), 1, 22050, 6, 8);
    mFolder.Write("alaw.wav", std::string_view(reinterpret_cast<const char*>(alaw.data()), alaw.size()));
    for (const char* name : {"wide", "alaw"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run(std::string("played = SoundPlay('") + name + "')"), "");
        PC* controller = ControllerOf("played");
        ASSERT_NE(controller, nullptr);
        EXPECT_NEAR(controller->mLength, 0.5f, 0.01f);
        controller->Kill();
    }
    EXPECT_EQ(mConsole.Count("cannot play"), 0u);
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

TEST_F(SoundScripts, GetVoiceLengthReadsTheClipWhetherOrNotItPlayed)
{
    WriteClip("said.vox", 0.6);
    ASSERT_EQ(Run("before = GetVoiceLength('said')\n"
                  "line = VoicePlay('said', 1, true)\n"
                  "after = GetVoiceLength('said.vox')\n"),
              "");
    EXPECT_NEAR(std::stof(Global("before")), 0.6f, 0.03f);
    EXPECT_EQ(Global("after"), Global("before"));
    EXPECT_NE(ControllerOf("line"), nullptr) << "asking the length first leaves the name playable";
}

// Every kind of voice a line may have is measured, by its full name or by its name alone; a name
// no file has answers 0 with one line.
TEST_F(SoundScripts, GetVoiceLengthMeasuresEveryKindOfVoice)
{
    WriteWav("wave.wav", 0.5);
    WriteClip("clip.vox", 0.6);
    const tone::Bytes ogg = tone::Ogg(tone::Sine(440, 0.5, 0.75, 22050, 1), 1, 22050);
    mFolder.Write("song.ogg", std::string_view(reinterpret_cast<const char*>(ogg.data()), ogg.size()));
    struct Case {
        const char* name;
        float seconds;
    };
    const Case cases[] = {{"wave.wav", 0.5f}, {"wave", 0.5f}, {"song.ogg", 0.75f}, {"song", 0.75f},
                          {"clip", 0.6f},     {"clip.vox", 0.6f}, {"nothing", 0.0f}, {"nothing.wav", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mConsole.Clear();
        ASSERT_EQ(Run(std::string("length = GetVoiceLength('") + c.name + "')"), "");
        EXPECT_NEAR(std::stof(Global("length")), c.seconds, 0.03f);
        EXPECT_EQ(mConsole.Count("GetVoiceLength: no voice"), c.seconds > 0.0f ? 0u : 1u);
        EXPECT_EQ(mConsole.Count("Unable to open"), 0u);
    }
    ASSERT_EQ(Run("line = SoundPlay('wave')"), "");
    EXPECT_NE(ControllerOf("line"), nullptr) << "a name measured stays playable";

    // A WAV that is there but cannot be read (cut inside its header) is not called missing: the one
    // line is the reader's own.
    mFolder.Write("cut.wav", std::string_view("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22));
    mConsole.Clear();
    ASSERT_EQ(Run("length = GetVoiceLength('cut')"), "");
    EXPECT_EQ(Global("length"), "0");
    EXPECT_EQ(mConsole.Count("GetVoiceLength: no voice"), 0u);
    std::string said;
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        said += line.text + "\n";
    EXPECT_EQ(mConsole.Count("Sound \"cut.wav\" cannot play: the file is damaged or truncated"), 1u) << said;
    EXPECT_EQ(mConsole.Count("cannot"), 1u) << said;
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

namespace {

class EmulatedLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override
    {
        mCount += std::strncmp(text, "A sound has become emulated!", 28) == 0;
    }
    int mCount = 0;
};

} // namespace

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

// Forty looping sounds at once (sixteen past the real channels) and three plays of one stream:
// each sound that becomes virtual, and the stream's refused third play, is said once, not every
// frame.
TEST_F(SoundScripts, EachSoundSaysOnceWhyItIsNotHeard)
{
    WriteWav("stream.wav", 1.0);
    ASSERT_EQ(Run("streams = {}\n"
                  "for i = 1, 3 do\n"
                  "  streams[i] = SoundPlay('stream')\n"
                  "  if streams[i] then ControllerSetLooping(streams[i], true) end\n"
                  "end\n"
                  "third = tostring(streams[3])"),
              "");
    EXPECT_EQ(Global("third"), "nil") << "a refused play gives nothing, not a controller that joins later";
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.05f);
    EXPECT_EQ(mConsole.Count("is streamed multiple times!"), 1u);
    ASSERT_EQ(Run("for i = 1, 2 do ControllerKill(streams[i]) end"), "");

    EmulatedLines emulated;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "l" + std::to_string(i);
        WriteWav(name + ".wav", 1.0);
        ASSERT_EQ(Run("ControllerSetLooping(SoundPlay('" + name + "'), true)"), "");
    }
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.05f);
    // The 16 past the channels went unheard in one frame, which said so in one line; none again.
    EXPECT_EQ(emulated.mCount, 1);
}

// Twenty-four sounds already play; the twenty-fifth, quieter than all of them, is heard from when
// it is asked for when it matters more: a controller of higher priority, or a voice line.
TEST_F(SoundScripts, PastTheChannelsTheSoundThatMattersIsHeard)
{
    for (int i = 0; i < 24; ++i)
        WriteWav("bed" + std::to_string(i) + ".wav", 1.0);
    const tone::Bytes odd = tone::Wav(tone::Sine(1500, 0.9, 1.0, 22050, 1), 1, 22050);
    mFolder.Write("odd.wav", std::string_view(reinterpret_cast<const char*>(odd.data()), odd.size()));
    VoiceClipOptions wide;
    wide.mSampleRate = 16000;
    WriteClip("oddline.vox", 2.0, wide, 1500.0);
    struct Case {
        const char* what;
        const char* play;
        bool voice;
    };
    const Case cases[] = {
        {"higher priority", "odd = SoundPlay('odd', 0.01) ControllerSetLooping(odd, true) ControllerSetPriority(odd, 1000)",
         false},
        {"a voice line", "odd = VoicePlay('oddline', 1, true)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(InitializeAudio());
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ(Run("local c = SoundPlay('bed" + std::to_string(i) + "', 0.02) ControllerSetLooping(c, true)"), "");
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.02f);
        ASSERT_EQ(Run(c.play), "");
        PC* controller = ControllerOf("odd");
        ASSERT_NE(controller, nullptr);
        for (int frame = 0; frame < 15; ++frame)
            Frame(0.02f);
        Sound* sound = SoundOf(controller, !c.voice);
        ASSERT_NE(sound, nullptr);
        bool isVirtual = true;
        ASSERT_EQ(sound->mChannel.IsVirtual(&isVirtual), audio::Result::kOk);
        EXPECT_FALSE(isVirtual);
        const std::vector<int16_t> mix = FinishCapture();
        // Asked for at 0.2 s: heard from the next frames on.
        const double level = LevelOfPitch(mix, 1500.0, 0.25, 0.5);
        EXPECT_GT(level, c.voice ? 3000.0 : 0.5 * 0.9 * 32767.0 * 0.01) << "heard";
        ASSERT_EQ(Run("ControllerKill(odd) odd = nil"), "");
        PC::KillAll();
        Frame(0.02f);
    }
}

// Every channel (heard or virtual) taken by ordinary looping sounds: a play that the script makes
// matter more in the same frame (music, a higher priority), and a chore's music, take the channel
// of a sound that matters least and are heard; that sound and an ordinary play of the same
// priority say so in the frame's one line, and the play no longer claims to play.
TEST_F(SoundScripts, WithEveryChannelTakenWhatMattersMoreTakesAChannel)
{
    WriteClip("bed.vox", 0.5);  // a sample, which plays any number of times at once
    const tone::Bytes odd = tone::Wav(tone::Sine(1500, 0.9, 1.0, 22050, 1), 1, 22050);
    mFolder.Write("odd.wav", std::string_view(reinterpret_cast<const char*>(odd.data()), odd.size()));
    // What plays odd.wav: a script, a chore's resource (with its flags and priority), or a line's
    // voice under a controller of its own, as a dialog plays it.
    enum class By { kScript, kChore, kVoiceUnder };
    struct Case {
        const char* what;
        By by;
        const char* play;  // the script's
        int32_t choreFlags;
        int32_t chorePriority;
        bool heard;
        const char* line;
    };
    const char* gaveWay = "Sound \"bed.vox\" got no channel: every channel is taken";
    const Case cases[] = {
        {"music set in the same frame", By::kScript,
         "odd = SoundPlay('odd') ControllerSetLooping(odd, true) ControllerSetMusic(odd, true)", 0, 0, true, gaveWay},
        {"a higher priority set in the same frame", By::kScript,
         "odd = SoundPlay('odd') ControllerSetLooping(odd, true) ControllerSetPriority(odd, 1)", 0, 0, true, gaveWay},
        {"a voice set in the same frame", By::kScript,
         "odd = SoundPlay('odd') ControllerSetLooping(odd, true) ControllerSetVoice(odd, true)", 0, 0, true, gaveWay},
        {"an ordinary sound of the same priority", By::kScript, "odd = SoundPlay('odd') ControllerSetLooping(odd, true)",
         0, 0, false, "SoundPlay: cannot play \"odd.wav\": every channel is taken"},
        {"a chore's music", By::kChore, nullptr, ChoreResource::eMusicChannel, 0, true, gaveWay},
        {"a chore's sound of a higher priority", By::kChore, nullptr, 0, 1, true, gaveWay},
        {"a chore's ordinary sound", By::kChore, nullptr, 0, 0, false,
         "Sound \"odd.wav\" got no channel: every channel is taken"},
        {"a line's voice under its own controller", By::kVoiceUnder, nullptr, 0, 0, true, gaveWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(InitializeAudio());
        mConsole.Clear();
        ASSERT_EQ(Run("beds = {} for i = 1, 1024 do local c = VoicePlay('bed', 0.01) ControllerSetLooping(c, true)\n"
                      "  beds[i] = c end"),
                  "");
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.02f);
        Chore chore;
        ChoreAgentInst* inst = nullptr;
        Ptr<PC> top;
        if (c.by == By::kScript) {
            ASSERT_EQ(Run(c.play), "");
        } else if (c.by == By::kChore) {
            chore.mName = String("theme.chore");
            chore.SetLength(1.0f);
            ChoreAgent* agent = chore.AddAgent();
            ChoreResource* resource = chore.AddResource();
            resource->mResName = String("odd.wav");
            resource->mResLength = 1.0f;
            resource->mFlags.mFlags |= c.choreFlags;
            resource->mPriority = c.chorePriority;
            resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<SoundData>());
            agent->AddResource(0);
            top = new PC();
            top->SetLength(1.0f);
            top->Play();
            inst = chore.CreateChoreAgentInst(chore.GetAgent(0), nullptr, top.Get());
            ASSERT_NE(inst, nullptr);
        } else {
            top = new PC();
            top->SetLength(1.0f);
            top->mFlags.Set(PC::eVoice);
            top->Play();
            Handle<SoundData> data;
            data.SetObjectByName(String("odd.wav"));
            ASSERT_NE(Sound::PlayUnder(data, top.Get(), true), nullptr);
        }
        for (int frame = 0; frame < 15; ++frame) {
            if (top)
                top->SetTime(top->mTime + 0.02f);
            Frame(0.02f);
        }
        const Sound* sound = nullptr;
        for (const Sound* s = Sound::GetList().GetHead(); s != nullptr; s = Sound::List::Next(s)) {
            // A script's play names the data "odd.dsp", found as odd.wav; the chore names it odd.wav.
            if (std::string(s->mhData.GetObjectName().c_str()).rfind("odd.", 0) == 0)
                sound = s;
        }
        int32_t playing = 0;
        GetAudioSystem()->GetChannelsPlaying(&playing);
        EXPECT_EQ(playing, 1024);
        EXPECT_EQ(mConsole.Count("every channel is taken"), 1u) << "one line";
        EXPECT_EQ(mConsole.Count(c.line), 1u);
        if (c.heard) {
            ASSERT_NE(sound, nullptr);
            ASSERT_FALSE(sound->mChannel.IsNull());
            bool isVirtual = true;
            ASSERT_EQ(sound->mChannel.IsVirtual(&isVirtual), audio::Result::kOk);
            EXPECT_FALSE(isVirtual);
        } else {
            EXPECT_TRUE(sound == nullptr || sound->mChannel.IsNull());
            ASSERT_EQ(Run("oddPlays = ControllerIsPlaying(odd)"), "");
            EXPECT_EQ(Global("oddPlays"), "false");
        }
        const std::vector<int16_t> mix = FinishCapture();
        // Asked for at 0.06 s: heard from the next frames on, or never.
        const double level = LevelOfPitch(mix, 1500.0, 0.15, 0.35);
        if (c.heard)
            EXPECT_GT(level, 0.5 * 0.9 * 32767.0) << "heard";
        else
            EXPECT_LT(level, 100.0) << "never heard";
        if (top)
            top->Kill();
        delete inst;
        ASSERT_EQ(Run("for i = 1, #beds do ControllerKill(beds[i]) end beds = nil if odd then ControllerKill(odd) end odd = nil"), "");
        PC::KillAll();
        PC::PurgeUnreferenced();
    }
}

// A play past the last channel (heard or virtual) waits for the next audio frame, which ends it,
// as nothing made it matter more; past the few that may wait, a play gives nil at once. The frame
// says so in one line, however many were refused.
TEST_F(SoundScripts, APlayWithEveryChannelTakenEndsAtTheNextFrameWithOneLine)
{
    // A short clip is a sample, which plays any number of times at once.
    WriteClip("bed.vox", 0.5);
    const int waiting = WaitingPlays::kMostWaiting;
    ASSERT_EQ(Run("plays = {} for i = 1, " + std::to_string(1024 + waiting + 6) +
                  " do plays[#plays + 1] = VoicePlay('bed', 0.01) end n = #plays"),
              "");
    EXPECT_EQ(Global("n"), std::to_string(1024 + waiting)) << "24 heard, 1000 virtual, and those that wait";
    Frame(0.02f);
    EXPECT_EQ(mConsole.Count("every channel is taken"), 1u);
    EXPECT_EQ(mConsole.Count("VoicePlay: cannot play \"bed.vox\": every channel is taken (and " +
                             std::to_string(waiting + 5) + " more)"),
              1u);
    ASSERT_EQ(Run("first = ControllerIsPlaying(plays[1024]) waited = ControllerIsPlaying(plays[1025])"), "");
    EXPECT_EQ(Global("first"), "true");
    EXPECT_EQ(Global("waited"), "false") << "a refused play does not claim to play";
    int32_t playing = 0;
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1024);
    Frame(0.02f);
    EXPECT_EQ(mConsole.Count("every channel is taken"), 1u) << "said once";
    ASSERT_EQ(Run("for i = 1, #plays do ControllerKill(plays[i]) end plays = nil"), "");
    Frame(0.02f);
    ASSERT_EQ(Run("again = VoicePlay('bed')"), "");
    EXPECT_NE(ControllerOf("again"), nullptr) << "channels freed are taken again";
}

// Past the sound memory a play whose data cannot be made gives nil at once, with one line; the
// plays that fit are heard, and later frames neither open the refused data again nor say more.
// The sounds are short clips, decoded whole into sound memory (a stream holds none of its own).
TEST_F(SoundScripts, PastTheSoundMemoryAPlayGivesNilAtOnce)
{
    constexpr int kSounds = 40;
    VoiceClipOptions wide;
    wide.mSampleRate = 16000;
    for (int i = 0; i < kSounds; ++i)
        WriteClip("m" + std::to_string(i) + ".vox", 0.5, wide);
    // Sound memory all but used up by something else, with room left for a few sounds.
    std::vector<void*> eaten;
    while (void* block = audio::MemoryAlloc(64 * 1024))
        eaten.push_back(block);
    while (void* block = audio::MemoryAlloc(1024))
        eaten.push_back(block);
    ASSERT_GT(eaten.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        audio::MemoryFree(eaten.front());
        eaten.erase(eaten.begin());
    }
    ASSERT_EQ(Run("plays = {} refused = 0\n"
                  "for i = 0, " + std::to_string(kSounds - 1) + " do\n"
                  "  local c = VoicePlay('m' .. i)\n"
                  "  if c then ControllerSetLooping(c, true) plays[#plays + 1] = c else refused = refused + 1 end\n"
                  "end\n"
                  "n = #plays"),
              "");
    const int played = std::stoi(Global("n"));
    const int refused = std::stoi(Global("refused"));
    EXPECT_GT(played, 0);
    EXPECT_GT(refused, 0);
    const size_t lines = mConsole.Count("cannot play");
    EXPECT_EQ(lines, size_t(refused)) << "one line each";
    std::vector<const SoundDataImpl*> impls;
    for (int i = 0; i < kSounds; ++i)
        impls.push_back(Load("m" + std::to_string(i) + ".vox")->GetImpl());
    for (int frame = 0; frame < 20; ++frame)
        Frame(0.02f);
    EXPECT_EQ(mConsole.Count("cannot play"), lines) << "nothing more said";
    int32_t playing = 0;
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, played);
    for (int i = 0; i < kSounds; ++i)
        EXPECT_EQ(Load("m" + std::to_string(i) + ".vox")->GetImpl(), impls[size_t(i)]) << "not opened again: m" << i;
    ASSERT_EQ(Run("for i = 1, #plays do ControllerKill(plays[i]) end plays = nil"), "");
    Frame(0.02f);
    for (void* block : eaten)
        audio::MemoryFree(block);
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

} // namespace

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

namespace {

// The lines of each kind a stretch of frames said, counted between one look and the next.
class LinesOfEachKind : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override
    {
        mEmulated += std::strncmp(text, "A sound has become emulated!", 28) == 0;
        mOutOfMemory += std::strcmp(text, "Audio layer has run out of memory!\n") == 0;
    }
    int mEmulated = 0;
    int mOutOfMemory = 0;
};

} // namespace

// A thousand looping effects played in one frame go unheard past the real channels, and may meet
// full sound memory: however many do, each of the two lines that say so comes once a frame at
// most, not once a sound (or twice a refusal).
TEST_F(SoundScripts, AThousandEffectsAtOnceSayEachConsoleLineOnceAFrameAtMost)
{
    for (int i = 0; i < 1000; ++i) {
        const tone::Bytes bytes = tone::Wav(tone::Sine(200 + i, 0.3, 0.6, 1000, 1), 1, 1000);
        mFolder.Write("fx" + std::to_string(i) + ".wav",
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    LinesOfEachKind lines;
    ASSERT_EQ(Run("fx = {} for i = 0, 999 do local c = SoundPlay('fx' .. i .. '.wav')\n"
                  "  if c then ControllerSetLooping(c, true) fx[#fx + 1] = c end end"),
              "");
    EXPECT_EQ(lines.mEmulated + lines.mOutOfMemory, 0) << "said by the frames, not by each play";
    int emulatedFrames = 0;
    for (int frame = 0; frame < 5; ++frame) {
        lines.mEmulated = lines.mOutOfMemory = 0;
        Frame(0.02f);
        EXPECT_LE(lines.mEmulated, 1) << "frame " << frame;
        EXPECT_LE(lines.mOutOfMemory, 1) << "frame " << frame;
        emulatedFrames += lines.mEmulated;
    }
    EXPECT_GE(emulatedFrames, 1) << "the sounds past the real channels were said to be unheard";
    ASSERT_EQ(Run("for i = 1, #fx do ControllerKill(fx[i]) end fx = nil"), "");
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

// Sound memory goes to what is heard: a thousand streamed looping effects all play, however long
// (those past the real channels keep only their place), a voice line played over them finds room
// and is heard, and only past all 1,024 channels is a play refused, with the line the guide gives.
TEST_F(SoundScripts, AThousandStreamedEffectsAndAVoiceAllPlayAndTheVoiceIsHeard)
{
    for (int i = 0; i < 1030; ++i) {
        const int rate = i % 2 == 0 ? 8000 : 22050;
        const tone::Bytes bytes = tone::Wav(tone::Sine(200 + i, 0.05, 0.5 + 0.01 * (i % 50), rate, 1 + i % 2), 1 + i % 2, rate);
        mFolder.Write("fx" + std::to_string(i) + ".wav",
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    WriteClip("line.vox", 1.5, VoiceClipOptions(), 600.0);
    ASSERT_EQ(Run("fx = {} refused = 0 for i = 0, 999 do local c = SoundPlay('fx' .. i .. '.wav')\n"
                  "  if c then ControllerSetLooping(c, true) fx[#fx + 1] = c else refused = refused + 1 end end\n"
                  "voice = VoicePlay('line', 1, true)"),
              "");
    EXPECT_EQ(Global("refused"), "0");
    EXPECT_EQ(mConsole.Count("cannot play"), 0u);
    PC* voice = ControllerOf("voice");
    ASSERT_NE(voice, nullptr);
    for (int frame = 0; frame < 20; ++frame)
        Frame(0.02f);
    const Sound* line = SoundOf(voice, false);
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->mChannel.IsNull());
    bool isVirtual = true;
    line->mChannel.IsVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual) << "the voice is heard over the effects";
    int32_t playing = 0;
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1001);

    // The channels that are left, then none.
    ASSERT_EQ(Run("more = 0 for i = 1000, 1029 do local c = SoundPlay('fx' .. i .. '.wav')\n"
                  "  if c then ControllerSetLooping(c, true) fx[#fx + 1] = c more = more + 1 end end"),
              "");
    EXPECT_EQ(Global("more"), "30") << "23 take the channels left, 7 wait";
    Frame(0.02f);
    EXPECT_EQ(mConsole.Count("SoundPlay: cannot play \"fx1023.wav\": every channel is taken (and 6 more)"), 1u);
    // With every channel taken, a voice line still finds one: an effect gives way.
    WriteClip("reply.vox", 1.0, VoiceClipOptions(), 700.0);
    ASSERT_EQ(Run("reply = VoicePlay('reply', 1, true) refusedEffect = SoundPlay('fx1029.wav')"), "");
    EXPECT_NE(ControllerOf("reply"), nullptr);
    Frame(0.02f);
    ASSERT_EQ(Run("refusedPlays = ControllerIsPlaying(refusedEffect)"), "");
    EXPECT_EQ(Global("refusedPlays"), "false");
    // The effect that gave way and the play refused: one line.
    EXPECT_EQ(mConsole.Count("every channel is taken"), 2u);
    EXPECT_EQ(mConsole.Count("every channel is taken (and 1 more)"), 1u);
    const Sound* replySound = SoundOf(ControllerOf("reply"), false);
    ASSERT_NE(replySound, nullptr);
    EXPECT_FALSE(replySound->mChannel.IsNull());
    GetAudioSystem()->GetChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1024);
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.02f);
    ASSERT_EQ(Run("for i = 1, #fx do ControllerKill(fx[i]) end fx = nil ControllerKill(voice) voice = nil\n"
                  "ControllerKill(reply) reply = nil"),
              "");
    Frame(0.02f);
}

namespace {

// Every line the debug output is given, whole ("A sound has become emulated! ..." comes that way;
// console lines come in pieces and end with a new line).
class DebugLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override
    {
        mPending += text;
        for (size_t end = mPending.find('\n'); end != std::string::npos; end = mPending.find('\n')) {
            mLines.push_back(mPending.substr(0, end));
            mPending.erase(0, end + 1);
        }
    }
    std::vector<std::string> mLines;
    std::string mPending;
};

} // namespace

// Every line about a sound names the file the game asked for, whatever it says of it: a missing
// file, a damaged one, a stream asked to play a third time, a play with every channel taken, a
// sound that goes on unheard because sounds that matter more hold every channel. The game asks
// for "q49N.wav"; the script function looks it up under its own extension first ("q49N.dsp"),
// a name that no line may give as the sound's (a line may list it among the files looked for),
// even when that is the only file there is.
TEST_F(SoundScripts, EveryLineAboutASoundNamesTheFileTheGameAskedFor)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440, 0.5, 0.5, 22050, 1), 1, 22050);
    WriteClip("bed.vox", 0.5);  // a sample, which plays any number of times at once
    enum File { eNone, eDamaged, eWav, eDamagedDsp, eWavAsDsp };
    struct Case {
        const char* what;
        File file;
        const char* before;  // run before the game asks for the sound
        int plays;
        const char* said;  // a piece of the line that says why
    };
    const Case cases[] = {
        {"missing", eNone, "", 1, "no file"},
        {"damaged", eDamaged, "", 1, "damaged or truncated"},
        {"streamed a third time", eWav, "", 3, "streamed multiple times"},
        {"damaged, found under the function's own extension", eDamagedDsp, "", 1, "damaged or truncated"},
        {"streamed a third time, found under the function's own extension", eWavAsDsp, "", 3,
         "streamed multiple times"},
        {"every channel taken", eWav,
         "for i = 1, 1024 do local c = VoicePlay('bed', 0.01) ControllerSetLooping(c, true) beds[i] = c end", 1,
         "every channel is taken"},
        {"unheard below sounds that matter more", eWav,
         "for i = 1, 24 do local c = VoicePlay('bed', 0.01) ControllerSetLooping(c, true)\n"
         "  ControllerSetPriority(c, 5) beds[i] = c end",
         1, "sounds that matter more hold every channel"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = "q49" + std::to_string(index++);
        const std::string asked = base + ".wav";
        if (c.file == eDamaged || c.file == eDamagedDsp)
            mFolder.Write(c.file == eDamaged ? asked : base + ".dsp",
                          std::string_view(reinterpret_cast<const char*>(wav.data()), 30));
        else if (c.file == eWav)
            WriteWav(asked, 1.0);
        else if (c.file == eWavAsDsp)
            mFolder.Write(base + ".dsp", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
        mConsole.Clear();
        DebugLines debug;
        ASSERT_EQ(Run(std::string("beds = {} qs = {} ") + c.before), "");
        for (int i = 0; i < c.plays; ++i) {
            ASSERT_EQ(Run("local q = SoundPlay('" + asked + "') if q then ControllerSetLooping(q, true) qs[#qs + 1] = q end"),
                      "");
        }
        for (int frame = 0; frame < 5; ++frame)
            Frame(0.02f);
        // The console's lines but the cache's own (which names its entries, of every kind), and the
        // emulated line, which goes to the debug output alone.
        std::vector<std::string> lines;
        for (const std::string& line : debug.mLines) {
            if (line.rfind("A sound has become emulated!", 0) == 0)
                lines.push_back(line);
        }
        for (const ConsoleCapture::Line& line : mConsole.Lines()) {
            if (line.channel != "Cache")
                lines.push_back(line.text);
        }
        std::string said;
        int naming = 0;
        for (const std::string& line : lines) {
            said += line + "\n";
            if (line.find(base) == std::string::npos)
                continue;
            EXPECT_NE(line.find("\"" + asked + "\""), std::string::npos) << "names the file asked for: " << line;
            EXPECT_EQ(line.find("\"" + base + ".dsp\""), std::string::npos) << line;
            naming += line.find(c.said) != std::string::npos ? 1 : 0;
        }
        EXPECT_GE(naming, 1) << "a line says it, naming the file\n" << said;
        ASSERT_EQ(Run("for i = 1, #beds do ControllerKill(beds[i]) end for i = 1, #qs do ControllerKill(qs[i]) end\n"
                      "beds = nil qs = nil"),
                  "");
        PC::KillAll();
        PC::PurgeUnreferenced();
        Frame(0.02f);
    }
}

// A sound of a few samples is a sound: it plays them and ends, with no line about a clock.
TEST_F(SoundScripts, ASoundOfAFewSamplesPlaysAndEndsWithoutALine)
{
    for (int samples : {1, 3, 10}) {
        SCOPED_TRACE(samples);
        const std::string name = "tick" + std::to_string(samples) + ".wav";
        WriteWav(name, double(samples) / 22050.0);
        mConsole.Clear();
        ASSERT_EQ(Run("tick = SoundPlay('" + name + "')"), "");
        ASSERT_NE(ControllerOf("tick"), nullptr);
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.02f);
        EXPECT_EQ(Run("assert(not ControllerIsPlaying(tick)) tick = nil"), "");
        EXPECT_EQ(mConsole.Count("zero length"), 0u);
        EXPECT_EQ(mConsole.Count("cannot"), 0u);
    }
}

// An AIFF plays under its own name, .aif or .aiff, before any file the name would otherwise be
// looked for as.
TEST_F(SoundScripts, AnAiffPlaysUnderItsOwnName)
{
    WriteWav("horn.wav", 0.5);
    for (const char* name : {"horn.aif", "horn.aiff", "HORN2.AIF"}) {
        SCOPED_TRACE(name);
        const tone::Bytes aiff = tone::Aiff(tone::Sine(440, 0.5, 0.25, 22050, 1), 1, 22050);
        mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(aiff.data()), aiff.size()));
        mConsole.Clear();
        ASSERT_EQ(Run(std::string("horn = SoundPlay('") + name + "')"), "");
        PC* controller = ControllerOf("horn");
        ASSERT_NE(controller, nullptr);
        EXPECT_NEAR(controller->mLength, 0.25f, 0.01f) << "the AIFF, not horn.wav";
        EXPECT_EQ(mConsole.Count("cannot"), 0u);
        ASSERT_EQ(Run("ControllerKill(horn) horn = nil"), "");
        Frame(0.02f);
    }
}
