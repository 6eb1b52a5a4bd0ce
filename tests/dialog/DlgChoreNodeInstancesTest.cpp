// The chore and exchange nodes at run time: the chore node's fade, loop and stop, the exchange's
// count line and its finishing without a chore, and the chore it makes of its lines, as seen
// through the subtitle events and heard through the audio capture.
#include "DlgExchangeFixtures.h"

namespace {

using namespace dlgtest;
using namespace dlgexchangetest;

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
    // The chore's first frame starts its clock. Bob shows for his second; Ann's line starts in the
    // frame his ends and shows until her recording is done, which is when the chore is and the
    // node finishes.
    EXPECT_EQ(result, 3);
    EXPECT_EQ(frames, 13);
    EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25",
                                                          "create ANN 1.25", "destroy ANN 3.25", "end ANN 3.25"}));
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_NE(log.find(" start ann.wav voice"), std::string::npos) << log;
    EXPECT_EQ(log.find(" start ", log.find(" start ") + 1), std::string::npos) << "one line is recorded\n" << log;
}

} // namespace
