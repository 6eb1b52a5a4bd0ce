// The files the sound and voice script functions play: found or missing, damaged, inside a zip,
// in each form a file may take (wide, companded, AIFF, a few samples), the voices' lengths, and the
// lines about them, which name the file the game asked for.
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

} // namespace
