// Sounds past the channels: which one is heard when every channel is taken, what a play with no
// channel or no sound memory gives, and the lines that say so, once.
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

} // namespace
