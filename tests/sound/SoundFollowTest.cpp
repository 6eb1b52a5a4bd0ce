// Sounds that follow their playback controllers: when the channel starts, which group and reverb
// send it gets, how loud it plays, when it is moved, pitched, paused and stopped, and what the
// controller's completion and the sound's destruction leave behind.
#include "SoundDataTestEnv.h"


#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "animation/FakeResourceBinding.h"
#include "chore/ChoreResource.h"
#include "foundation/DebugOutput.h"
#include "foundation/GameClock.h"
#include "meta/MetaIntrinsicTypes.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

using namespace soundtest;

namespace {

using PC = PlaybackController;

// A float value that answers the same value and weight at every time.
class ConstantPitch : public AnimationValueInterfaceBase {
public:
    ConstantPitch(float value, float weight) : mValue(value), mWeight(weight) {}
    MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<float>(); }
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float, float) override { return {&mValue, mWeight}; }
    float GetCurrentContribution(float contribution) const override { return contribution; }

    float mValue;
    float mWeight;
};

class FollowDebugLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override { mLines.emplace_back(text); }
    std::vector<std::string> mLines;
};

class SoundFollow : public SoundDataTest {
protected:
    void TearDown() override
    {
        // Completion releases every sound; the controllers, unreferenced, then take them along.
        mControllers.clear();
        PC::KillAll();
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        SoundDataTest::TearDown();
    }

    Ptr<PC> Controller(float length, int32_t flags = 0, float time = 0.0f)
    {
        Ptr<PC> c = new PC();
        c->SetLength(length);
        c->mFlags.Set(flags);
        c->Play();
        c->SetTime(time);
        mControllers.push_back(c);
        return c;
    }

    Sound* Attach(const std::string& name, PC* controller, AnimationValueInterfaceBase* pitch = nullptr)
    {
        Handle<SoundData> data;
        data.SetObjectByName(String(name.c_str()));
        return Sound::PlayUnder(data, controller, false, pitch);
    }

    // A chore of the given length whose one agent plays "<name>.wav" (written here) as its one
    // resource, instantiated under top, a new playing controller.
    ChoreAgentInst* PlayChoreSound(Chore& chore, const std::string& name, float length, float soundLength, Ptr<PC>& top)
    {
        WriteWav(name + ".wav", soundLength, 22050);
        chore.mName = String((name + ".chore").c_str());
        chore.SetLength(length);
        ChoreAgent* agent = chore.AddAgent();
        ChoreResource* resource = chore.AddResource();
        resource->mResName = String((name + ".wav").c_str());
        resource->mResLength = soundLength;
        resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<SoundData>());
        agent->AddResource(0);
        top = Controller(length);
        return chore.CreateChoreAgentInst(chore.GetAgent(0), nullptr, top.Get());
    }

    std::vector<Ptr<PC>> mControllers;
};

TEST_F(SoundFollow, AOneShotStartsOnlyInsideItsStartWindow)
{
    struct Case {
        const char* name;
        float length;
        int32_t flags;
        float time;
        float frameTime;
        bool starts;
    };
    const Case cases[] = {
        {"3 s first seen at 2.9 s: past 0.95 of it", 3.0f, 0, 2.9f, 0.033f, false},
        {"3 s at 2.8 s", 3.0f, 0, 2.8f, 0.033f, true},
        {"0.5 s at 0.3 s: past max(0.059, two frames)", 0.5f, 0, 0.3f, 0.033f, false},
        {"0.5 s at 0.06 s: inside two frames", 0.5f, 0, 0.06f, 0.033f, true},
        {"0.5 s at 0.06 s with short frames", 0.5f, 0, 0.06f, 0.01f, false},
        {"0.04 s at 0.03 s: two frames reach further", 0.04f, 0, 0.03f, 0.02f, true},
        {"looping 3 s at 2.9 s", 3.0f, PC::eLooping, 2.9f, 0.033f, true},
        {"voice 3 s at 2.9 s", 3.0f, PC::eVoice, 2.9f, 0.033f, true},
        {"looping 0.5 s at 0.3 s", 0.5f, PC::eLooping, 0.3f, 0.033f, true},
        // A clock a script set in the frame the sound is played starts it at that time, to its last moment.
        {"3 s set to 2.9 s", 3.0f, PC::eTimeSet, 2.9f, 0.033f, true},
        {"3 s set to 2.99 s", 3.0f, PC::eTimeSet, 2.99f, 0.033f, true},
        {"0.5 s set to 0.3 s", 0.5f, PC::eTimeSet, 0.3f, 0.033f, true},
        {"3 s set to its end", 3.0f, PC::eTimeSet, 3.0f, 0.033f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "window" + std::to_string(int(c.length * 100)) + ".wav";
        WriteWav(file, c.length);
        Ptr<PC> controller = Controller(c.length, c.flags, c.time);
        Sound* sound = Attach(file, controller.Get());
        UpdateAudio(c.frameTime);
        EXPECT_EQ(!sound->mChannel.IsNull(), c.starts);
        if (c.starts && (c.flags & PC::eTimeSet) != 0) {
            EXPECT_GE(sound->GetPosition(), c.time - 0.001f) << "placed at the time set";
        }
        controller->Kill();
    }
}

TEST_F(SoundFollow, TheControllerFlagsChooseGroupLoopAndReverbSend)
{
    WriteWav("route.wav", 2.0);
    struct Case {
        int32_t flags;
        bool withScene;
        const char* group;
        int32_t loops;
        int32_t room;  // mB sent to the reverb
    };
    const Case cases[] = {
        {0, false, "sfx", 0, -10000},
        {PC::eLooping, false, "sfx", -1, -10000},
        {PC::eVoice, false, "voice", 0, 0},
        {PC::eVoice | PC::eMusic | PC::eAmbient, false, "voice", 0, -10000},
        {PC::eMusic, false, "music", 0, -10000},
        {PC::eMusic | PC::eAmbient, false, "music", 0, -10000},
        {PC::eAmbient | PC::eLooping, false, "ambient", -1, -10000},
        {0, true, "sfx", 0, 0},
        {PC::eMusic, true, "music", 0, -10000},
        {PC::eAmbient, true, "ambient", 0, -10000},
    };
    // The scene frees, when it goes, the controllers nobody holds.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    Scene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << (c.withScene ? " in a scene" : ""));
        Ptr<PC> controller = Controller(2.0f, c.flags);
        if (c.withScene)
            controller->SetScene(&scene);
        Sound* sound = Attach("route.wav", controller.Get());
        UpdateAudio(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        EXPECT_EQ(GroupOf(*sound), c.group);
        int32_t loops = 99;
        sound->mChannel.GetLoopCount(&loops);
        EXPECT_EQ(loops, c.loops);
        audio::ChannelReverbProperties send;
        sound->mChannel.GetReverbProperties(&send);
        EXPECT_EQ(send.room, c.room);
        EXPECT_EQ(send.flags, 0xFu);
        controller->Kill();
    }
}

TEST_F(SoundFollow, TheLevelFollowsTheContributionTimeScaleAndGroup)
{
    WriteWav("level.wav", 2.0);
    struct Case {
        const char* name;
        int32_t flags;
        float contribution;
        float globalScale;
        float sceneScale;
        float groupVolume;
        float volume;  // -1: stopped, no channel
    };
    const Case cases[] = {
        {"half contribution", 0, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f},
        {"voice above zero plays full", PC::eVoice, 0.3f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"below 0.01 is silence", 0, 0.005f, 1.0f, 1.0f, 1.0f, -1.0f},
        {"slow global time", 0, 1.0f, 0.5f, 1.0f, 1.0f, -1.0f},
        {"slow scene time", 0, 1.0f, 1.0f, 0.5f, 1.0f, -1.0f},
        {"slow scene time on raw time", PC::eRealTime, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f},
        {"0.95 x 0.95 is not slow", 0, 1.0f, 0.95f, 0.95f, 1.0f, 1.0f},
        {"0.9 x 0.99 is slow", 0, 1.0f, 0.9f, 0.99f, 1.0f, -1.0f},
        {"a silent group", 0, 1.0f, 1.0f, 1.0f, 0.0f, -1.0f},
    };
    // The scene frees, when it goes, the controllers nobody holds.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    Scene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float global = c.globalScale;
        GameClock::SetTimeScale(global);
        scene.mTimeScale = c.sceneScale;
        SetAudioPreferenceVolume(kAudioSfx, c.groupVolume);
        Ptr<PC> controller = Controller(2.0f, c.flags);
        controller->SetScene(&scene);
        controller->SetContribution(c.contribution);
        Sound* sound = Attach("level.wav", controller.Get());
        UpdateAudio(0.01f);
        if (c.volume < 0.0f) {
            EXPECT_TRUE(sound->mChannel.IsNull());
        } else {
            ASSERT_FALSE(sound->mChannel.IsNull());
            EXPECT_FLOAT_EQ(VolumeOf(*sound), c.volume);
            EXPECT_FALSE(IsPaused(*sound));
        }
        controller->Kill();
    }
    GameClock::SetTimeScale(1.0f);
}

TEST_F(SoundFollow, AVoiceFadedNearItsEndPlaysOutAndOneFadedEarlierStops)
{
    WriteWav("line.wav", 3.0);
    struct Case {
        float time;
        bool resync;  // the root asks for a re-sync
        bool keepsChannel;
    };
    const Case cases[] = {{2.5f, false, true}, {1.0f, false, false}, {2.5f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "faded at " << c.time << (c.resync ? " with a re-sync" : ""));
        Ptr<PC> controller = Controller(3.0f, PC::eVoice, c.time);
        Sound* sound = Attach("line.wav", controller.Get());
        UpdateAudio(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        const audio::Channel channel = sound->mChannel;
        controller->SetContribution(0.0f);
        if (c.resync)
            controller->mFlags.Set(PC::eTimeSet);
        UpdateAudio(0.01f);
        EXPECT_EQ(!sound->mChannel.IsNull(), c.keepsChannel);
        bool playing = false;
        channel.IsPlaying(&playing);
        EXPECT_EQ(playing, c.keepsChannel);
        controller->Kill();
    }
}

TEST_F(SoundFollow, StoppingALineOrAOneShotInItsLastFiftyMillisecondsLetsTheChannelPlayOut)
{
    WriteClip("out.vox", 1.0);
    struct Case {
        int32_t flags;
        float time;
        bool resync;
        bool playsOut;
    };
    const Case cases[] = {
        {PC::eVoice, 0.97f, false, true},
        {PC::eVoice, 0.9f, false, false},
        {PC::eVoice, 0.97f, true, false},
        // A sound that does not loop plays out the end its clock reached before the device did.
        {0, 0.97f, false, true},
        {0, 0.9f, false, false},
        {PC::eLooping, 0.97f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " at " << c.time << (c.resync ? " re-sync" : ""));
        Ptr<PC> controller = Controller(1.0f, c.flags, 0.0f);
        Sound* sound = Attach("out.vox", controller.Get());
        UpdateAudio(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        SoundData* data = sound->mhData.GetObject();
        EXPECT_EQ(data->mUseCount, 1);
        const audio::Channel channel = sound->mChannel;
        controller->SetTime(c.time);
        if (c.resync)
            controller->mFlags.Set(PC::eTimeSet);
        sound->Stop();
        EXPECT_TRUE(sound->mChannel.IsNull());
        bool playing = false;
        channel.IsPlaying(&playing);
        EXPECT_EQ(playing, c.playsOut);
        EXPECT_EQ(data->mUseCount, 0);
        // A clip whose last channel stopped is freed, unless it still plays out.
        if (c.flags & PC::eVoice) {
            EXPECT_EQ(data->GetImpl() != nullptr, c.playsOut);
        }
        controller->Kill();
    }
}

TEST_F(SoundFollow, AChannelFarFromItsControllerIsMovedToItsTime)
{
    WriteWav("sync.wav", 3.0);
    struct Case {
        const char* name;
        int32_t flags;
        float position;  // where the channel is put before the update
        float time;      // where the controller is
        bool request;    // a re-sync request on the controller
        float pitch;
        float expected;
    };
    const Case cases[] = {
        {"effect off by 1.5 s", 0, 0.5f, 2.0f, false, 1.0f, 2.0f},
        {"effect off by 0.5 s is left", 0, 1.5f, 2.0f, false, 1.0f, 1.5f},
        {"voice without a request is left", PC::eVoice, 0.5f, 2.0f, false, 1.0f, 0.5f},
        {"voice with a request", PC::eVoice, 0.5f, 2.0f, true, 1.0f, 2.0f},
        {"raw time without a request is left", PC::eRealTime, 0.5f, 2.0f, false, 1.0f, 0.5f},
        {"a pitched sound is left", 0, 0.5f, 2.0f, true, 1.5f, 0.5f},
        {"looping near its end is left", PC::eLooping, 2.9f, 0.1f, false, 1.0f, 2.9f},
        // A stall makes a loop's channel lead its clock, which the clock follows round: never moved.
        {"looping away from its end is left", PC::eLooping, 1.0f, 2.5f, false, 1.0f, 1.0f},
        {"looping with a request", PC::eLooping, 1.0f, 2.5f, true, 1.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<PC> controller = Controller(3.0f, c.flags, 0.0f);
        Sound* sound = Attach("sync.wav", controller.Get());
        sound->mPitch = c.pitch;
        UpdateAudio(0.001f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        sound->mChannel.SetPosition(uint32_t(c.position * 1000.0f), audio::TimeUnit::kMs);
        controller->SetTime(c.time);
        if (c.request)
            controller->mFlags.Set(PC::eTimeSet);
        Sound::UpdateAllSounds();
        EXPECT_NEAR(sound->GetPosition(), c.expected, 0.002f);
        EXPECT_FALSE(controller->HasAny(PC::eTimeSet)) << "the request is used up";
        controller->Kill();
    }
}

// The live sounds update before the memory check: a sound whose controller faded out lets go of
// its data in the frame, and the check that follows frees it in the same frame.
TEST_F(SoundFollow, TheFrameFreesTheDataOfASoundThatStoppedInIt)
{
    WriteWav("last.wav", 1.0);
    SoundData* data = Load("last.wav");
    ASSERT_NE(data, nullptr);
    Ptr<PC> controller = Controller(1.0f);
    Sound* sound = Attach("last.wav", controller.Get());
    UpdateAudio(0.016f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    // Far above the ceiling while any data is open.
    SoundData::SetMemoryInUseForTest([] { return int32_t(SoundDataImpl::GetOpenList().GetCount()) * 16 * 0x100000; });
    controller->SetContribution(0.0f);
    ASSERT_NE(data->GetImpl(), nullptr) << "in use until the frame updates its sound";
    EXPECT_EQ(UpdateAudio(0.016f), 16 * 0x100000);
    EXPECT_EQ(data->GetImpl(), nullptr);
}

TEST_F(SoundFollow, ThePitchSourceBlendsByItsWeight)
{
    WriteWav("pitch.wav", 2.0, 22050);
    struct Case {
        float value;
        float weight;
        float pitch;
    };
    const Case cases[] = {{2.0f, 0.5f, 1.5f}, {2.0f, 1.0f, 2.0f}, {0.5f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at weight " << c.weight);
        ConstantPitch source(c.value, c.weight);
        Ptr<PC> controller = Controller(2.0f);
        Sound* sound = Attach("pitch.wav", controller.Get(), &source);
        UpdateAudio(0.01f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        EXPECT_FLOAT_EQ(sound->mPitch, c.pitch);
        float frequency = 0.0f;
        sound->mChannel.GetFrequency(&frequency);
        EXPECT_FLOAT_EQ(frequency, c.pitch * 22050.0f);
        controller->Kill();
    }
}

TEST_F(SoundFollow, LevelAndPitchFollowFrameByFrameAndReachEachNewChannel)
{
    WriteWav("follow.wav", 2.0, 22050);
    ConstantPitch source(1.5f, 1.0f);
    Ptr<PC> controller = Controller(2.0f, PC::eLooping);
    controller->SetContribution(0.4f);
    Sound* sound = Attach("follow.wav", controller.Get(), &source);
    const auto frequencyOf = [](Sound& s) {
        float frequency = 0.0f;
        s.mChannel.GetFrequency(&frequency);
        return frequency;
    };
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    EXPECT_FLOAT_EQ(VolumeOf(*sound), 0.4f);
    EXPECT_FLOAT_EQ(frequencyOf(*sound), 1.5f * 22050.0f);

    controller->SetContribution(0.7f);
    source.mValue = 0.5f;
    UpdateAudio(0.01f);
    EXPECT_FLOAT_EQ(VolumeOf(*sound), 0.7f);
    EXPECT_FLOAT_EQ(frequencyOf(*sound), 0.5f * 22050.0f);

    // Unchanged values still reach a channel that replaced the one they were sent to.
    sound->Stop();
    ASSERT_TRUE(sound->mChannel.IsNull());
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    EXPECT_FLOAT_EQ(VolumeOf(*sound), 0.7f);
    EXPECT_FLOAT_EQ(frequencyOf(*sound), 0.5f * 22050.0f);
}

TEST_F(SoundFollow, TheChannelRunsOnlyWhileItsTreeIsActiveAndUnpaused)
{
    WriteWav("pause.wav", 2.0);
    Ptr<PC> root = Controller(2.0f, PC::eLooping);
    Ptr<PC> child = Controller(2.0f, PC::eLooping);
    child->SetParent(root);
    Sound* sound = Attach("pause.wav", child.Get());
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    EXPECT_FALSE(IsPaused(*sound));

    root->mFlags.Set(PC::ePaused);
    UpdateAudio(0.01f);
    EXPECT_TRUE(IsPaused(*sound)) << "the root's pause holds for the child";
    root->mFlags.Clear(PC::ePaused);
    UpdateAudio(0.01f);
    EXPECT_FALSE(IsPaused(*sound));

    Sound::PauseAllSounds(true);
    EXPECT_TRUE(IsPaused(*sound));
    Sound::PauseAllSounds(false);
    EXPECT_FALSE(IsPaused(*sound));
}

// A stopped clock holds no channel and no user of the data; played again, the sound goes on from
// where the clock stands, even past the window a one-shot starts in.
TEST_F(SoundFollow, AStoppedClockGivesUpItsChannelAndPlayedAgainGoesOnFromItsTime)
{
    WriteWav("resume.wav", 3.0);
    Ptr<PC> controller = Controller(3.0f);
    Sound* sound = Attach("resume.wav", controller.Get());
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    SoundData* data = sound->mhData.GetObject();
    EXPECT_EQ(data->mUseCount, 1);

    controller->SetTime(2.9f);  // past the one-shot's start window
    controller->Stop();
    UpdateAudio(0.01f);
    EXPECT_TRUE(sound->mChannel.IsNull());
    EXPECT_EQ(data->mUseCount, 0);
    UpdateAudio(0.01f);
    EXPECT_TRUE(sound->mChannel.IsNull()) << "nothing starts under a stopped clock";

    controller->Play();
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    EXPECT_NEAR(sound->GetPosition(), 2.9f, 0.002f);
    EXPECT_FALSE(IsPaused(*sound));
}

TEST_F(SoundFollow, OfSeveralSoundsOnOneDataOnlyTheNewestRestarts)
{
    WriteWav("shared.wav", 2.0);
    Ptr<PC> first = Controller(2.0f, PC::eLooping);
    Ptr<PC> second = Controller(2.0f, PC::eLooping);
    Sound* older = Attach("shared.wav", first.Get());
    Sound* newer = Attach("shared.wav", second.Get());
    SoundData* data = older->mhData.GetObject();
    data->mFlags |= SoundData::eLoadAsSample;  // two channels at once
    UpdateAudio(0.01f);
    ASSERT_FALSE(older->mChannel.IsNull());
    ASSERT_FALSE(newer->mChannel.IsNull());
    EXPECT_EQ(older->mTicket, 0);
    EXPECT_EQ(newer->mTicket, 1);
    EXPECT_EQ(data->mLastTicket, 1);

    first->SetContribution(0.0f);
    UpdateAudio(0.01f);
    first->SetContribution(1.0f);
    UpdateAudio(0.01f);
    EXPECT_TRUE(older->mChannel.IsNull()) << "the newer sound holds the data";
    EXPECT_FALSE(newer->mChannel.IsNull());

    second->SetContribution(0.0f);
    UpdateAudio(0.01f);
    EXPECT_EQ(data->mLastTicket, -1);
    second->SetContribution(1.0f);
    UpdateAudio(0.01f);
    EXPECT_FALSE(older->mChannel.IsNull());
    EXPECT_EQ(older->mStartCount, 2);
}

// The clock stays at its start while the sound plays to its end: an effect is still inside its
// start window, but neither a line nor an effect plays again.
TEST_F(SoundFollow, AVoiceLineThatReachedItsEndPlaysOnce)
{
    WriteWav("blip.wav", 0.1);
    for (const int32_t flags : {int32_t(PC::eVoice), 0}) {
        SCOPED_TRACE(flags ? "voice" : "effect");
        Ptr<PC> controller = Controller(1.0f, flags, 0.0f);
        Sound* sound = Attach("blip.wav", controller.Get());
        for (int frame = 0; frame < 6; ++frame)
            UpdateAudio(0.05f);
        EXPECT_TRUE(sound->mbReachedEnd);
        EXPECT_EQ(sound->mStartCount, 1);
        controller->Kill();
    }
}

// A sound card plays on in real time while the game's clock lags after frames slower than the
// frame clock lets through (0.2 s of each): a half-second chime ends when its controller is at
// 0.15 s, inside its start window (two frame times). It is not started again: its beginning
// played a second time until the clock caught up. A clock that goes back before its end (a
// chore rewound) plays it again.
TEST_F(SoundFollow, AnEffectThatEndedAheadOfItsClockIsNotStartedAgainUntilTheClockGoesBack)
{
    WriteWav("chime.wav", 0.5, 22050);
    Ptr<PC> controller = Controller(0.5f);
    Sound* sound = Attach("chime.wav", controller.Get());
    for (int frame = 1; frame <= 5; ++frame) {
        UpdateAudio(0.2f);
        controller->SetTime(0.05f * float(frame));
    }
    EXPECT_TRUE(sound->mbReachedEnd);
    EXPECT_TRUE(sound->mChannel.IsNull());
    EXPECT_EQ(sound->mStartCount, 1);
    controller->SetTime(0.0f);
    UpdateAudio(0.2f);
    EXPECT_EQ(sound->mStartCount, 2);
    EXPECT_FALSE(sound->mChannel.IsNull());
    controller->Kill();
}

TEST_F(SoundFollow, ARefusedStreamUserStartsNoChannel)
{
    WriteWav("stream.wav", 2.0);
    Ptr<PC> controllers[3] = {Controller(2.0f, PC::eLooping), Controller(2.0f, PC::eLooping),
                              Controller(2.0f, PC::eLooping)};
    Sound* sounds[3];
    for (int i = 0; i < 3; ++i)
        sounds[i] = Attach("stream.wav", controllers[i].Get());
    SoundData* data = sounds[0]->mhData.GetObject();
    UpdateAudio(0.01f);
    ASSERT_TRUE(data->GetImpl()->mbIsStream);
    EXPECT_TRUE(sounds[2]->mChannel.IsNull());
    EXPECT_EQ(data->mUseCount, 2) << "one user per channel started";
    EXPECT_EQ(mConsole.Count("is streamed multiple times!"), 1u);
    for (Ptr<PC>& controller : controllers)
        controller->Kill();
    EXPECT_EQ(data->mUseCount, 0);
}

TEST_F(SoundFollow, AChoreResourcePlaysItsSoundUnderItsOwnControllerWithItsPitch)
{
    WriteWav("step.wav", 1.0, 22050);
    Ptr<PC> resource = Controller(1.0f);
    ConstantPitch pitch(2.0f, 1.0f);
    FakeResourceBinding binding;
    binding.mpController = resource.Get();
    binding.mControlValues[Symbol("pitch")] = &pitch;
    Handle<SoundData> data;
    data.SetObjectByName(String("step.wav"));
    ASSERT_TRUE(data->PerformInChore(&binding));
    ASSERT_EQ(Sound::GetList().GetCount(), 1);
    Sound* sound = Sound::GetList().GetHead();
    EXPECT_EQ(sound->mpController.Get(), resource.Get());
    EXPECT_NE(resource->FindObjData(Sound::AnonymousName(sound), GetMetaClassDescription<Sound>()), nullptr);
    UpdateAudio(0.01f);
    float frequency = 0.0f;
    sound->mChannel.GetFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 44100.0f);
}

// The same through a real chore, whose agent instance is the binding the sound reads: the
// resource's child controller plays the sound, pitched by the resource's "pitch" control value.
TEST_F(SoundFollow, AChorePlaysItsSoundResourceThroughItsAgentInstance)
{
    WriteWav("chime.wav", 1.0, 22050);
    Chore chore;
    chore.mName = String("ring.chore");
    chore.SetLength(1.0f);
    ChoreAgent* agent = chore.AddAgent();
    ChoreResource* resource = chore.AddResource();
    resource->mResName = String("chime.wav");
    resource->mResLength = 1.0f;
    resource->mhObject.SetObjectByName(String("chime.wav"), GetMetaClassDescription<SoundData>());
    auto* pitch = new SingleValue<float>();
    pitch->mName = Symbol("pitch");
    pitch->mValue = 2.0f;
    resource->mControlAnimation.AddAnimatedValue(pitch);
    agent->AddResource(0);

    Ptr<PC> top = Controller(1.0f);
    ChoreAgentInst* inst = chore.CreateChoreAgentInst(chore.GetAgent(0), nullptr, top.Get());
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(Sound::GetList().GetCount(), 1);
    Sound* sound = Sound::GetList().GetHead();
    ASSERT_NE(sound->mpController.Get(), nullptr);
    EXPECT_EQ(sound->mpController->GetParent().Get(), top.Get());
    EXPECT_EQ(sound->mpController->mName, Symbol("chime.wav"));
    EXPECT_EQ(sound->mpPitchSource, pitch);
    UpdateAudio(0.01f);
    float frequency = 0.0f;
    sound->mChannel.GetFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 44100.0f);
    top->Kill();
    delete inst;
}

// A sound shorter than its chore plays once: its resource's controller follows the chore's clock,
// so once the sound has ended it is past its start window and does not begin again.
TEST_F(SoundFollow, AChoreSoundShorterThanItsChorePlaysOnce)
{
    Chore chore;
    Ptr<PC> top;
    ChoreAgentInst* inst = PlayChoreSound(chore, "bell", 1.0f, 0.4f, top);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(Sound::GetList().GetCount(), 1);
    Sound* sound = Sound::GetList().GetHead();
    for (int frame = 1; frame <= 19; ++frame) {
        top->SetTime(0.05f * float(frame));
        UpdateAudio(0.05f);
    }
    EXPECT_TRUE(sound->mbReachedEnd);
    EXPECT_EQ(sound->mStartCount, 1);
    top->Kill();
    delete inst;
}

// A chore shares its resource's controller with the sound it plays: stopped with its chore, that
// controller is held by more than its sound, so the controllers' frames keep it and the sound, which
// plays again when the chore does.
TEST_F(SoundFollow, AChoreSoundStaysWhileItsChoreIsStopped)
{
    Chore chore;
    Ptr<PC> top;
    ChoreAgentInst* inst = PlayChoreSound(chore, "hum", 2.0f, 2.0f, top);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(Sound::GetList().GetCount(), 1);
    Sound* sound = Sound::GetList().GetHead();
    PC* shared = sound->mpController.Get();
    ASSERT_NE(shared, nullptr);
    const auto frame = [] {
        PC::UpdateAll(0.05f, 0.05f);
        UpdateAudio(0.05f);
    };
    for (int i = 0; i < 4; ++i)
        frame();
    ASSERT_FALSE(sound->mChannel.IsNull());
    top->Stop();
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_TRUE(sound->mChannel.IsNull());
    EXPECT_EQ(sound->mpController.Get(), shared);
    EXPECT_FALSE(shared->HasAny(PC::eDone));
    top->Play();
    frame();
    EXPECT_FALSE(sound->mChannel.IsNull()) << "heard again with its chore";
    top->Kill();
    delete inst;
}

TEST_F(SoundFollow, CompletionReleasesTheSoundAndTheControllerThenTakesItAlong)
{
    WriteWav("done.wav", 1.0);
    Ptr<PC> controller = Controller(1.0f);
    Sound* sound = Attach("done.wav", controller.Get());
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    const audio::Channel channel = sound->mChannel;
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);
    EXPECT_EQ(controller->GetObject<Sound>(Symbol(), false), sound);

    controller->Stop();
    controller->Complete();
    bool playing = true;
    channel.IsPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_TRUE(sound->mhData.IsEmpty());
    EXPECT_EQ(sound->mpController.Get(), nullptr);
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
    EXPECT_EQ(Sound::GetList().GetCount(), 1) << "the controller's list still holds it";

    mControllers.clear();
    controller = nullptr;
    PC::PurgeUnreferenced();
    EXPECT_EQ(Sound::GetList().GetCount(), 0);
}

TEST_F(SoundFollow, ACopyPlaysNothingOfItsSource)
{
    WriteWav("copy.wav", 1.0);
    Ptr<PC> controller = Controller(1.0f, PC::eLooping);
    Sound* sound = Attach("copy.wav", controller.Get());
    UpdateAudio(0.01f);
    ASSERT_FALSE(sound->mChannel.IsNull());
    {
        auto* copy = static_cast<Sound*>(GetMetaClassDescription<Sound>()->New());
        GetMetaClassDescription<Sound>()->Destroy(copy);
        GetMetaClassDescription<Sound>()->mpVTable->CopyConstruct(copy, sound);
        EXPECT_EQ(Sound::GetList().GetCount(), 1) << "the copy is not linked";
        EXPECT_TRUE(copy->mChannel.IsNull());
        EXPECT_EQ(copy->mpController.Get(), controller.Get());
        GetMetaClassDescription<Sound>()->Delete(copy);
    }
    EXPECT_EQ(Sound::GetList().GetCount(), 1);
    EXPECT_EQ(Sound::GetList().GetHead(), sound);
    bool playing = false;
    sound->mChannel.IsPlaying(&playing);
    EXPECT_TRUE(playing) << "the copy's end left the source's channel alone";
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);
}

// Past the real channels a sound is made virtual, said once, and keeps its channel and its time:
// it is neither stopped nor started again. A controller of higher priority keeps its sound heard.
TEST_F(SoundFollow, AVirtualChannelIsReportedAndKeptInTime)
{
    WriteWav("many.wav", 2.0);
    FollowDebugLines debug;
    std::vector<Sound*> sounds;
    std::vector<Ptr<PC>> controllers;
    for (int i = 0; i < 26; ++i) {
        controllers.push_back(Controller(2.0f, PC::eLooping));
        Sound* sound = Attach("many.wav", controllers.back().Get());
        sound->mhData.GetObject()->mFlags |= SoundData::eLoadAsSample;
        sounds.push_back(sound);
    }
    controllers.back()->SetPriority(10);
    for (int frame = 0; frame < 10; ++frame)
        UpdateAudio(0.02f);
    size_t emulated = 0;
    int named = 0;
    const std::string said = "A sound has become emulated! \"many.wav\" goes on unheard: sounds that matter more hold every channel";
    for (const std::string& line : debug.mLines) {
        if (line.rfind("A sound has become emulated!", 0) != 0)
            continue;
        ++emulated;
        EXPECT_EQ(line.rfind(said, 0), 0u) << line;
        int more = 0;
        if (const size_t at = line.find(" (and "); at != std::string::npos)
            more = std::atoi(line.c_str() + at + 6);
        named += 1 + more;
    }
    // The two made last, virtual from the start, and the one that gave way to the higher priority:
    // said by the frames they went in, one line a frame at most, each sound once.
    EXPECT_GE(emulated, 1u);
    EXPECT_LE(emulated, 2u);
    EXPECT_EQ(named, 3);
    int32_t virtuals = 0;
    for (Sound* sound : sounds) {
        EXPECT_EQ(sound->mStartCount, 1) << "kept, not started again";
        bool isVirtual = false;
        ASSERT_EQ(sound->mChannel.IsVirtual(&isVirtual), audio::Result::kOk);
        virtuals += isVirtual ? 1 : 0;
    }
    EXPECT_EQ(virtuals, 2);
    bool isVirtual = true;
    sounds.back()->mChannel.IsVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual) << "the higher priority is heard";
}

} // namespace

namespace {

// One frame of the game: the clocks move, then the sounds follow and the capture mixes as long.
void Frame(float seconds)
{
    PC::UpdateAll(seconds, seconds);
    UpdateAudio(seconds);
}

} // namespace

// A clock set to another time, by however little, moves what is heard there (the mix fades the
// move), and the clock stays where it was set; a chore's clock set moves the sound of its line.
TEST_F(SoundFollow, AClockSetByAnyAmountMovesItsChannelThereAlsoUnderAChore)
{
    struct Case {
        const char* name;
        int32_t flags;
        bool chore;
        float by;
    };
    const Case cases[] = {
        {"back 0.4 s", 0, false, -0.4f},   {"forward 0.5 s", 0, false, 0.5f},
        {"back 0.1 s", 0, false, -0.1f},   {"a voice back 0.3 s", PC::eVoice, false, -0.3f},
        {"a loop back 0.2 s", PC::eLooping, false, -0.2f}, {"a chore's line back 0.1 s", 0, true, -0.1f},
        {"a chore's line forward 0.3 s", 0, true, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mControllers.clear();
        PC::PurgeUnreferenced();
        Chore chore;
        ChoreAgentInst* inst = nullptr;
        Ptr<PC> top;
        if (c.chore) {
            inst = PlayChoreSound(chore, "line", 3.0f, 3.0f, top);
            ASSERT_NE(inst, nullptr);
        } else {
            WriteWav("seek.wav", 3.0);
            top = Controller(3.0f, c.flags);
            Attach("seek.wav", top.Get());
        }
        ASSERT_EQ(Sound::GetList().GetCount(), 1);
        Sound* sound = Sound::GetList().GetHead();
        for (int i = 0; i < 25; ++i)
            Frame(0.04f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        const float target = top->mTime + c.by;
        // What "ControllerSetTime" does.
        top->SetTime(target);
        top->mFlags.Set(PC::eTimeSet);
        UpdateAudio(0.04f);
        // The capture mixes a frame behind the updates.
        EXPECT_NEAR(sound->GetPosition(), target + 0.02f, 0.025f) << "the channel went to the clock's new time";
        for (int i = 0; i < 5; ++i)
            Frame(0.04f);
        EXPECT_NEAR(top->mTime, target + 0.2f, 0.01f) << "the clock stays where it was set";
        EXPECT_NEAR(sound->GetPosition(), target + 0.22f, 0.025f);
        EXPECT_FALSE(top->HasAny(PC::eTimeSet)) << "the request is used up";
        top->Kill();
        delete inst;
    }
}

// The window loses the focus: every channel holds its place while frames may count on (the frame
// that ends the pause is counted like any other, up to 0.2 s). Back in focus, each sound goes on
// where it stopped and its clock goes back to it, so ten losses cost the sound nothing.
TEST_F(SoundFollow, AFocusLossCostsAPlayingSoundNoTimeHoweverTheFrameThatEndsItIsCounted)
{
    WriteWav("music.wav", 8.0);
    WriteWav("loop.wav", 2.5);
    Ptr<PC> music = Controller(8.0f, PC::eMusic);
    Ptr<PC> loop = Controller(2.5f, PC::eLooping | PC::eAmbient);
    Sound* musicSound = Attach("music.wav", music.Get());
    Sound* loopSound = Attach("loop.wav", loop.Get());
    const auto mark = [] {
        for (PC* c = PC::GetList().GetHead(); c != nullptr; c = PC::List::Next(c))
            c->GetTopController()->mFlags.Set(PC::eTimeSet);
    };
    for (int i = 0; i < 10; ++i)
        Frame(0.04f);
    for (int loss = 0; loss < 10; ++loss) {
        SCOPED_TRACE(loss);
        const float musicBefore = musicSound->GetPosition();
        const float loopBefore = loopSound->GetPosition();
        Sound::PauseAllSounds(true);
        mark();
        // Frames while the focus is away (messages), the channels held: nothing is heard.
        for (int i = 0; i < loss % 3; ++i) {
            PC::UpdateAll(0.2f, 0.2f);
            UpdateAudio(0.2f);
        }
        mark();
        Sound::PauseAllSounds(false);
        PC::UpdateAll(0.2f, 0.2f);  // the frame that ends the pause, counted as 0.2 s
        UpdateAudio(0.04f);
        for (int i = 0; i < 5; ++i)
            Frame(0.04f);
        // Six frames of 0.04 s heard since, and the few milliseconds a pause takes to fade.
        EXPECT_NEAR(musicSound->GetPosition() - musicBefore, 0.245f, 0.01f) << "the music lost no time";
        EXPECT_NEAR(music->mTime, musicSound->GetPosition(), 0.05f) << "its clock went back to it";
        EXPECT_NEAR(std::fmod(loopSound->GetPosition() - loopBefore + 2.5f, 2.5f), 0.245f, 0.01f)
            << "the loop lost no time";
        EXPECT_NEAR(loop->mTime, loopSound->GetPosition(), 0.05f);
    }
}

// A stall longer than half a loop: the device plays on while the clock counts 0.2 s. The loop's
// channel is never moved (no jump back nor forward round the loop); its clock follows it.
TEST_F(SoundFollow, ALoopIsNeverMovedByAStallLongerThanHalfOfIt)
{
    struct Case {
        float loop, stall;
    };
    for (const Case c : {Case{2.5f, 2.0f}, Case{4.0f, 3.25f}, Case{10.0f, 6.0f}}) {
        SCOPED_TRACE(testing::Message() << c.loop << " s loop, " << c.stall << " s stall");
        const std::string name = "loop" + std::to_string(int(c.loop * 100)) + ".wav";
        WriteWav(name, c.loop);
        Ptr<PC> loop = Controller(c.loop, PC::eLooping);
        Sound* sound = Attach(name, loop.Get());
        for (int i = 0; i < 20; ++i)
            Frame(0.04f);
        float played = sound->GetPosition();
        // The stalled frame: the device plays the whole stall, the clock counts 0.2 s of it.
        for (float left = c.stall - 0.2f; left > 0.0f; left -= 1.0f)
            GetAudioSystem()->Update(std::min(left, 1.0f));
        PC::UpdateAll(0.2f, 0.2f);
        UpdateAudio(0.2f);
        played += c.stall;
        for (int i = 0; i < 10; ++i) {
            Frame(0.04f);
            played += 0.04f;
            EXPECT_NEAR(sound->GetPosition(), std::fmod(played, c.loop), 0.01f) << "frame " << i;
        }
        EXPECT_NEAR(loop->mTime, sound->GetPosition(), 0.15f) << "the clock follows the loop";
        loop->Kill();
        mControllers.clear();
        PC::PurgeUnreferenced();
    }
}

// A device that plays slower than the machine's clock runs (a sound card's own pace, a mix held
// up on a busy machine) falls behind a sound's clock a little each frame: nothing of the sound is
// skipped to catch up, and the clock goes back to what is heard instead. Two sounds on one clock
// fall behind alike and never pull it to and fro.
TEST_F(SoundFollow, ADeviceSlowerThanTheClockSkipsNothingAndTheClockKeepsToIt)
{
    WriteWav("slow.wav", 12.0);
    WriteWav("slow2.wav", 12.0);
    struct Case {
        const char* name;
        int32_t flags;
        bool second;  // a second sound on the same clock
    };
    const Case cases[] = {
        {"music", PC::eMusic, false},
        {"an effect", 0, false},
        {"a line", PC::eVoice, false},
        {"two sounds on one clock", PC::eMusic, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<PC> controller = Controller(12.0f, c.flags);
        std::vector<Sound*> sounds{Attach("slow.wav", controller.Get())};
        if (c.second)
            sounds.push_back(Attach("slow2.wav", controller.Get()));
        Frame(0.04f);
        std::vector<float> last;
        for (Sound* sound : sounds) {
            ASSERT_FALSE(sound->mChannel.IsNull());
            last.push_back(sound->GetPosition());
        }
        // 8 s on the clock while the device plays 10% slower: 0.8 s behind by the end.
        for (int frame = 0; frame < 200; ++frame) {
            SCOPED_TRACE(frame);
            PC::UpdateAll(0.04f, 0.04f);
            UpdateAudio(0.036f);
            for (size_t i = 0; i < sounds.size(); ++i) {
                const float position = sounds[i]->GetPosition();
                EXPECT_NEAR(position - last[i], 0.036f, 0.0025f) << "what is heard goes straight on";
                last[i] = position;
                EXPECT_NEAR(controller->mTime, position, 0.15f) << "the clock keeps to what is heard";
            }
            if (HasFailure())
                break;
        }
        controller->Kill();
        mControllers.clear();
        PC::PurgeUnreferenced();
    }
}

// A line through a dip of the game's time scale: silent while the clock runs slow, it rejoins at
// its clock's time and goes straight on from there, never moved again, the clock kept to it.
TEST_F(SoundFollow, ALineRejoinsAfterATimeScaleDipAndGoesStraightOn)
{
    WriteClip("dip.vox", 6.0);
    WriteWav("dip.wav", 6.0);
    struct Case {
        const char* name;
        const char* file;
        int32_t flags;
        float scale;
    };
    const Case cases[] = {
        {"a line, time at half", "dip.vox", PC::eVoice, 0.5f},
        {"a line, time at 0.85", "dip.vox", PC::eVoice, 0.85f},
        {"music, time at half", "dip.wav", PC::eMusic, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<PC> controller = Controller(6.0f, c.flags);
        Sound* sound = Attach(c.file, controller.Get());
        for (int i = 0; i < 25; ++i)
            Frame(0.04f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        GameClock::SetTimeScale(c.scale);
        for (int i = 0; i < 12; ++i)
            Frame(0.04f);
        EXPECT_TRUE(sound->mChannel.IsNull()) << "silent while the time is slow";
        GameClock::SetTimeScale(1.0f);
        Frame(0.04f);
        ASSERT_FALSE(sound->mChannel.IsNull());
        EXPECT_NEAR(sound->GetPosition(), controller->mTime, 0.05f) << "it rejoins at its clock's time";
        float last = sound->GetPosition();
        for (int i = 0; i < 40; ++i) {
            SCOPED_TRACE(i);
            Frame(0.04f);
            const float position = sound->GetPosition();
            EXPECT_NEAR(position - last, 0.04f, 0.0025f) << "what is heard goes straight on";
            EXPECT_NEAR(controller->mTime, position, 0.1f) << "the clock keeps to it";
            last = position;
            if (HasFailure())
                break;
        }
        // The device plays a little faster than the clock counts to the end, as a sound card
        // does: the end comes just before the clock's, and the line is over there, not taken up
        // again from its clock's last moments or from its start.
        const int32_t starts = sound->mStartCount;
        for (int i = 0; i < 200 && !controller->HasAny(PC::eDone); ++i) {
            PC::UpdateAll(0.04f, 0.04f);
            UpdateAudio(0.045f);
            if (sound->mbReachedEnd) {
                EXPECT_TRUE(sound->mChannel.IsNull()) << "at " << controller->mTime;
                EXPECT_EQ(sound->mStartCount, starts) << "at " << controller->mTime;
            }
        }
        EXPECT_TRUE(sound->mbReachedEnd);
        controller->Kill();
        mControllers.clear();
        PC::PurgeUnreferenced();
    }
    GameClock::SetTimeScale(1.0f);
}
