// The chore and exchange nodes at run time: the chore node's fade, loop and stop, the exchange's
// count line and its finishing without a chore, and the chore it makes of its lines, as seen
// through the subtitle events and heard through the audio capture.
#include "CapturedAudio.h"
#include "DlgRunFixtures.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "foundation/Function1.h"
#include "foundation/Periodic.h"
#include "language/Subtitle.h"
#include "platform/audio/ToneFiles.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

class DlgChoreNodeInstancesTest : public DlgRunTest {
protected:
    DlgChoreNodeInstancesTest() { DlgNode::SetInstanceMakerForTest(nullptr); }
    ~DlgChoreNodeInstancesTest() override { PlaybackController::KillAll(); }

    // A chore of the cache, one second long: done in the fifth frame of 0.6 s (the first only
    // starts the clock, the fourth reaches the end, the fifth completes).
    Handle<Chore> MakeChore(const char* name, bool backgroundFade)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->SetLength(1.0f);
        chore->mbChoreBackgroundFade = backgroundFade;
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    Ptr<DlgNodeInstance> Make(DlgNode* node, int mode = DlgContext::eModeRun)
    {
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = mode;
        return Ptr<DlgNodeInstance>(node->CreateInstance(context.Get()));
    }
    int CountLines(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : Lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(DlgChoreNodeInstancesTest, ChoreNodeFadesLoopsAndStops)
{
    struct Case {
        const char* name;
        bool fade;
        bool looping;
    };
    const Case cases[] = {{"plain", false, false}, {"faded in", true, false}, {"looping", false, true}};
    uint64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* node = Add<DlgNodeChore>(++id);
        node->mChore = MakeChore((std::string(c.name) + ".chore").c_str(), c.fade);
        node->mPriority = 42;
        node->mLooping = c.looping;
        Ptr<DlgNodeInstance> instance = Make(node);
        ASSERT_EQ(instance->Update(), 2);
        auto* chore = dynamic_cast<DlgNodeInstanceChore*>(instance.Get());
        ASSERT_NE(chore, nullptr);
        Ptr<PlaybackController> controller = chore->mpController;
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->mPriority, 42);
        EXPECT_EQ(controller->HasAny(PlaybackController::eFadingIn), c.fade);
        EXPECT_EQ(controller->HasAny(PlaybackController::eLooping), c.looping);
        for (int frame = 0; frame < 5; ++frame)
            PlaybackController::UpdateAll(0.6f, 0.6f);
        if (c.looping) {
            EXPECT_EQ(instance->Update(), 2) << "a looping chore plays until stopped";
            instance->mbStopRequested = true;
            EXPECT_EQ(instance->Update(), 4);
            EXPECT_FALSE(controller->IsActive());
        } else {
            EXPECT_EQ(instance->Update(), 3);
        }
        EXPECT_EQ(chore->mpController, nullptr);
        EXPECT_EQ(instance->Update(), instance->GetRunState());
    }
    // No chore to play: finished at once.
    EXPECT_EQ(Make(Add<DlgNodeChore>(99))->Update(), 3);
}

TEST_F(DlgChoreNodeInstancesTest, ExchangeCountsItsRunsAndFinishesWithoutAChore)
{
    auto* node = Add<DlgNodeExchange>(5);
    EXPECT_EQ(Make(node)->Update(), 3);
    EXPECT_EQ(CountLines("a line is said (time 1)"), 1);
    EXPECT_EQ(Make(node)->Update(), 3);
    EXPECT_EQ(CountLines("a line is said (time 2)"), 1);
    for (int mode : {DlgContext::eModePassThrough, DlgContext::eModePassThroughRecord})
        EXPECT_EQ(Make(node, mode)->Update(), 3);
    EXPECT_EQ(CountLines("a line is said"), 2) << "nothing printed outside a real run";

    // Its own chore plays at the exchange priority, not looping, and finishes after it is done.
    node->mhChore = MakeChore("exchange.chore", true);
    Ptr<DlgNodeInstance> instance = Make(node);
    ASSERT_EQ(instance->Update(), 2);
    Ptr<PlaybackController> controller = dynamic_cast<DlgNodeInstanceExchange*>(instance.Get())->mpController;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_FALSE(controller->HasAny(PlaybackController::eLooping | PlaybackController::eFadingIn));
    for (int frame = 0; frame < 5; ++frame)
        PlaybackController::UpdateAll(0.6f, 0.6f);
    EXPECT_EQ(instance->Update(), 3);
    EXPECT_EQ(instance->Update(), 3);
}

// The subtitle events of a test, each as "<event> <speaker> <game seconds>".
std::vector<std::string>& SubtitleEvents()
{
    static std::vector<std::string> sEvents;
    return sEvents;
}
float gSeconds = 0.0f;

template <int Kind>
void RecordSubtitleEvent(int32_t id)
{
    static const char* const kNames[] = {"begin", "create", "destroy", "end"};
    String text;
    String speaker;
    if (Subtitle* subtitle = Subtitle::FindByID(id))
        subtitle->GetLineText(text, speaker);
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.2f", gSeconds);
    SubtitleEvents().push_back(std::string(kNames[Kind]) + " " + speaker.c_str() + " " + seconds);
}

class DlgExchangeLinesTest : public DlgChoreNodeInstancesTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mAudio.Start());
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Subtitle::ResetAll();
        Subtitle::GetBeginSequenceCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<0>));
        Subtitle::GetCreateCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<1>));
        Subtitle::GetDestroyCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<2>));
        Subtitle::GetEndSequenceCallbacks().PushBack(new Function1<int32_t>(&RecordSubtitleEvent<3>));
        mPrefs = CachedSet("prefs.prop");
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("english")});
    }
    void TearDown() override
    {
        // The sounds and subtitles go with their controllers, before the audio system.
        PlaybackController::KillAll();
        Subtitle::ClearCallbacks();
        Subtitle::ResetAll();
        mPrefs.Reset();
    }

    CapturedAudio mAudio;
    Handle<PropertySet> mPrefs;
};

// Without a chore of its own the exchange plays one it makes of its lines: each line shows in turn
// for its own length (a recorded line for its recording, which is heard in the voice group), the
// first opening the sequence and the last closing it; a line without a record takes no time.
TEST_F(DlgExchangeLinesTest, GeneratedChoreShowsEachLineForItsLengthAndSpeaksTheRecordedOne)
{
    FillLines(mpDlg->mLangDB);
    const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 0.5, 2.0, 22050, 1), 1, 22050);
    mAudio.mFolder.Write("ann.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    LanguageRes* ann = mpDlg->mLangDB.GetRecord(RecordID(2));
    ASSERT_NE(ann, nullptr);
    ann->SetVoiceData(Handle<SoundData>(String("ann.wav")));
    auto* node = Add<DlgNodeExchange>(5);
    for (uint32_t number : {1u, 9u, 2u})  // Bob's line (one second at least), no record, Ann's recording
        node->AddLine()->mLangResProxy.SetID(RecordID(number));

    Ptr<DlgNodeInstance> instance = Make(node);
    ASSERT_EQ(instance->Update(), 2);
    Ptr<PlaybackController> controller = dynamic_cast<DlgNodeInstanceExchange*>(instance.Get())->mpController;
    ASSERT_NE(controller, nullptr);
    EXPECT_NEAR(controller->mLength, 3.0f, 0.02f);
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_TRUE(controller->HasAny(PlaybackController::eGenerated));
    EXPECT_NE(controller->FindObjData(DlgNodeInstanceExchange::GeneratedChoreName(), GetMetaClassDescription<Chore>()),
              nullptr);
    int result = 2;
    int frames = 0;
    for (; frames < 40 && result == 2; ++frames) {
        gSeconds += 0.25f;
        PlaybackController::UpdateAll(0.25f, 0.25f);
        Periodic::CallAll();
        UpdateAudio(0.25f);
        result = instance->Update();
    }
    // The chore's first frame starts its clock, the thirteenth reaches its three seconds and the
    // fifteenth completes it, when the node finishes. Bob shows for his second; Ann's line starts
    // when the chore reaches it (her controller's clock a frame behind) and shows until her
    // recording is done, which is when the chore is.
    EXPECT_EQ(result, 3);
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25",
                                                          "create ANN 1.50", "destroy ANN 3.75", "end ANN 3.75"}));
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_NE(log.find(" start ann.wav voice"), std::string::npos) << log;
    EXPECT_EQ(log.find(" start ", log.find(" start ") + 1), std::string::npos) << "one line is recorded\n" << log;
}

} // namespace
