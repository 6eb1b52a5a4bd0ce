// What the engine's start-up plugs into the sound, language and scene code: a chore resource
// reaches the sounds and lines it plays (a voiced line's voice, subtitle and lip sync in the
// running engine), a scene's time scale marks its controllers, and the scene's audio
// keys reach the mixer.

#include "app/FrameClock.h"
#include "CachedStage.h"
#include "EngineFramesFixture.h"

#include "AnimationFileWriter.h"
#include "PhonemeTrack.h"
#include "platform/audio/ToneFiles.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "animation/PhonemeKey.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "chore/LipSync.h"
#include "chore/PhonemeTable.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LanguageResource.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAudioSettings.h"
#include "sound/Sound.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include "audio/ChannelGroup.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

TEST_F(EngineFixture, AScenesTimeScaleMarksTheControllersOfThatSceneAlone)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    Scene room;
    Scene hall;
    Ptr<PlaybackController> top = new PlaybackController();
    Ptr<PlaybackController> child = new PlaybackController();
    child->SetParent(top);
    top->SetScene(&room);
    Ptr<PlaybackController> elsewhere = new PlaybackController();
    elsewhere->SetScene(&hall);
    Ptr<PlaybackController> loose = new PlaybackController();

    room.SetTimeScale(0.5f);
    EXPECT_TRUE(top->HasAny(PlaybackController::eTimeSet));
    EXPECT_TRUE(child->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(elsewhere->HasAny(PlaybackController::eTimeSet));
    EXPECT_FALSE(loose->HasAny(PlaybackController::eTimeSet));
    for (Ptr<PlaybackController>* c : {&top, &child, &elsewhere, &loose}) {
        (*c)->Kill();
        *c = nullptr;
    }
}

TEST_F(EngineFixture, TheScenesAudioKeysReachTheRunningMixer)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    SceneAudioSettings::Reset();
    Scene room;
    room.SetAudioMusic(0.0f);
    room.SetAudioAmbient(0.5f);
    UpdateAudio(0.016f);
    audio::ChannelGroup* music = GetAudioChannelGroup(kAudioMusic);
    audio::ChannelGroup* ambient = GetAudioChannelGroup(kAudioAmbient);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(ambient, nullptr);
    float volume = -1.0f;
    music->GetVolume(&volume);
    EXPECT_EQ(volume, 0.0f);
    ambient->GetVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    SceneAudioSettings::Reset();
}

// Sounds fall silent while the game's time runs slow: the sound code reads the engine's time scale.
TEST_F(EngineFixture, SoundsFallSilentWhileTheGamesTimeRunsSlow)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 2.0, 8000, 1), 1, 8000);
    game.Write("Pack/default/hum.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    for (const float scale : {1.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        FrameClock::SetTimeScale(scale);
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(2.0f);
        controller->Play();
        Sound* sound = Sound::PlayUnder(Handle<SoundData>(String("hum.wav")), controller.Get(), false, nullptr);
        ASSERT_NE(sound, nullptr);
        UpdateAudio(0.01f);
        EXPECT_EQ(sound->mChannel.IsNull(), scale < 1.0f);
        controller->Kill();
    }
    FrameClock::SetTimeScale(1.0f);
}

// A chore that holds a voiced line, played by a script in the running engine: the line's voice
// starts in the voice group of the captured sound, its subtitle shows, and the "Phoneme" track of
// the line's "<id>.anm" reaches the speaker's lip sync, which shows the table's mouth shape along
// the key's rise, hold and fall. The fixture files are written by the engine's own writers.
class ChoreLineLipSyncTest : public EngineFramesFixture {
protected:
    void SetUp() override
    {
        env.Set("ZARN_AUDIO_CAPTURE", (home / "capture.wav").c_str());
        EngineFramesFixture::SetUp();
    }

    static void WriteOneValueAnimation(const char* file, MetaClassDescription* type, AnimationValueInterfaceBase& value)
    {
        AnimationFile animation;
        animation.mVersion = 2;
        animation.mName = Symbol(file);
        animation.mLength = 1.0f;
        animation.mGroups.push_back({type, Symbol(), 0, {&value}});
        ASSERT_TRUE(WriteAnimationFile(GamePath(file), animation)) << file;
    }

    // Line 7, voiced by "lips.wav", whose lip sync is "7.anm" (one "MM" key at the start); the
    // table "mouth.ptable" shows "MM" with "mm.anm"; "speak.chore" has "Speaker" say the line.
    void WriteFixture()
    {
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 1.0, 8000, 1), 1, 8000);
        game.Write("Pack/default/lips.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));

        KeyframedValue<PhonemeKey> phonemes;
        FillOnePhonemeTrack(phonemes, Symbol("MM"), 0.1f, 0.2f, 0.1f);
        WriteOneValueAnimation("7.anm", GetMetaClassDescription<KeyframedValue<PhonemeKey>>(), phonemes);

        KeyframedValue<float> jaw;
        jaw.mName = Symbol("Jaw");
        jaw.mFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
        for (float time : {0.0f, 1.0f}) {
            KeyframedValueSample<float> sample;
            sample.mTime = time;
            sample.mValue = time;
            sample.mTangentMode = eTangentKnot;
            jaw.mSamples.AppendElement(sample);
        }
        WriteOneValueAnimation("mm.anm", GetMetaClassDescription<KeyframedValue<float>>(), jaw);

        PhonemeTable table;
        table.mName = String("mouth.ptable");
        table.SetAnimation(Symbol("MM"), Handle<Animation>(String("mm.anm")));
        WriteGameFile("mouth.ptable", table);

        LanguageDatabase database;
        LanguageResource& line = database.mLanguageResources[7];
        line.SetId(7);
        line.SetPrefix(String("SPEAKER"));
        line.SetText(String("My lips move."));
        line.SetVoiceData(Handle<SoundData>(String("lips.wav")));
        line.SetFlags(LanguageResource::eIsVoiced);
        WriteGameFile("lips.langdb", database);

        Chore chore;
        chore.mName = String("speak.chore");
        chore.mLength = 1.0f;
        ChoreResource* resource = chore.AddResource();
        resource->mResName = LanguageResource::NameForId(7);
        resource->mhObject.SetObjectByName(resource->mResName, nullptr);
        resource->mResLength = 1.0f;
        ChoreResource::Block block;
        block.mEndTime = 1.0f;
        resource->mBlocks.AppendElement(block);
        ChoreAgent* speaker = chore.AddAgent();
        speaker->mAgentName = String("Speaker");
        speaker->AddResource(0);
        WriteGameFile("speak.chore", chore);
    }

    // The speaker stands in a scene; its class set brings the lip-sync module and names the table.
    Ptr<Agent> PlaceSpeaker()
    {
        EXPECT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();
        Scene* scene = MakeActiveScene("Stage");
        Handle<PropertySet> actor = MakeModuleClassSet("speaker.prop", {AgentModules::eLipSync});
        actor->SetKeyValue(Symbol("Phoneme Table"), Handle<PhonemeTable>(String("mouth.ptable")));
        return scene->CreateAgent(String("Speaker"), actor, Vector3(), Quaternion(), false);
    }
};

TEST_F(ChoreLineLipSyncTest, AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth)
{
    WriteFixture();
    Ptr<Agent> speaker = PlaceSpeaker();
    ASSERT_TRUE(speaker);
    ASSERT_TRUE(Frame(16));
    LipSync* lipSync = speaker->mpNode ? speaker->mpNode->GetObject<LipSync>(Symbol(), false) : nullptr;
    ASSERT_NE(lipSync, nullptr);

    Run("LanguageSetDatabase('lips.langdb') shown = '' "
        "function Shown(id) shown = shown .. SubtitleGetText(id) .. ';' end "
        "SubtitleSetCreateCallback('Shown')");
    ASSERT_EQ(Run("return LanguageGetCurLanguage()"), "lips");
    ASSERT_EQ(Run("speech = ChorePlay('speak.chore') return speech ~= nil"), "true");

    // The mouth shape's instance plays under the table's controller; its contribution is how
    // strongly the lip sync shows it.
    auto mouth = [] {
        float shown = 0.0f;
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
             c = PlaybackController::List::Next(c))
            if (c->mName == Symbol("mm.anm") && c->mEffectiveContribution > shown)
                shown = c->mEffectiveContribution;
        return shown;
    };
    float peak = 0.0f;
    bool fell = false;
    bool keySet = false;
    PhonemeKey played;
    for (int frame = 0; frame < 60; ++frame) {
        ASSERT_TRUE(Frame(20));
        const float now = mouth();
        peak = std::max(peak, now);
        fell = fell || (peak > 0.5f && now == 0.0f);
        PhonemeKey key;
        keySet = keySet || (speaker->GetRuntimeProps()->GetKeyValue(Symbol("Phoneme"), key) &&
                            key.mPhoneme == Symbol("MM"));
        if (lipSync->mCurrentKey.mPhoneme == Symbol("MM"))
            played = lipSync->mCurrentKey;
    }
    EXPECT_TRUE(keySet) << "the line's phoneme track never set the speaker's \"Phoneme\"";
    EXPECT_TRUE(played.mPhoneme == Symbol("MM")) << "the speaker's lip sync never took the line's key";
    EXPECT_EQ(played.mHoldTime, 0.2f);
    EXPECT_GT(peak, 0.5f) << "the table's mouth shape never showed";
    EXPECT_TRUE(fell) << "the mouth shape did not fall back once the key ended";
    EXPECT_EQ(Run("return shown"), "My lips move.;");
    std::string log = ReadHost(home / "capture.wav.log");
    EXPECT_NE(log.find(" start lips.wav voice"), std::string::npos) << log;
}

} // namespace
