// The chore and exchange nodes at run time: the chore node's fade, loop and stop, the exchange's
// count line and its finishing without a chore, and the chore it makes of its lines, as seen
// through the subtitle events and heard through the audio capture.
#include "CapturedAudio.h"
#include "DlgRunFixtures.h"
#include "SkipCallers.h"
#include "../script/ScriptRun.h"

#include "animation/PlaybackController.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoreNodeInstances.h"
#include "foundation/DebugOutput.h"
#include "foundation/Function1.h"
#include "foundation/GameClock.h"
#include "foundation/Periodic.h"
#include "foundation/ThreadScratch.h"
#include "language/graph/LanguageRes.h"
#include "language/Subtitle.h"
#include "platform/audio/ToneFiles.h"
#include "audio/AudioSystem.h"
#include "audio/CaptureAudioOutput.h"
#include "dialog/graph/DlgManager.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"
#include "scene/Agent.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"
#include "resources/PropertySet.h"
#include "services/EngineWiring.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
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
    // The chore's first frame starts its clock. Bob shows for his second; Ann's line starts in the
    // frame his ends and shows until her recording is done, which is when the chore is and the
    // node finishes.
    EXPECT_EQ(result, 3);
    EXPECT_EQ(frames, 14);
    EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25",
                                                          "create ANN 1.25", "destroy ANN 3.50", "end ANN 3.50"}));
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_NE(log.find(" start ann.wav voice"), std::string::npos) << log;
    EXPECT_EQ(log.find(" start ", log.find(" start ") + 1), std::string::npos) << "one line is recorded\n" << log;
}

// A line of the generated chore as the frame runs it: the clock, the subtitles, the audio frame,
// then the exchange, a quarter second a frame.
class DlgExchangeLineTimingTest : public DlgExchangeLinesTest {
protected:
    void SetUp() override
    {
        DlgExchangeLinesTest::SetUp();
        FillLines(mpDlg->mLangDB);
    }
    void WriteVoice(const char* name, double seconds, double hertz)
    {
        const tone::Bytes wav = tone::Wav(tone::Sine(hertz, 0.5, seconds, 22050, 1), 1, 22050);
        mAudio.mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    void Voice(uint32_t number, const char* name)
    {
        LanguageRes* record = mpDlg->mLangDB.GetRecord(RecordID(number));
        ASSERT_NE(record, nullptr);
        record->SetVoiceData(Handle<SoundData>(String(name)));
    }
    // An exchange of Bob's line, then Ann's, started (in a frame of its own: each case is a run
    // of its own, never in the frame where the case before it ended its lines).
    Ptr<DlgNodeInstance> Start()
    {
        NextFrame();
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        for (uint32_t number : {1u, 2u})
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
        Ptr<DlgNodeInstance> instance = Make(node);
        EXPECT_EQ(instance->Update(), 2);
        return instance;
    }
    void NextFrame() { GameClock::SetForTest(++mFrameNumber, 0.25f, gSeconds); }
    int Frame(DlgNodeInstance& instance)
    {
        gSeconds += 0.25f;
        NextFrame();
        PlaybackController::UpdateAll(0.25f, 0.25f);
        Periodic::CallAll();
        UpdateAudio(0.25f);
        return instance.Update();
    }
    int Frames(DlgNodeInstance& instance, int count)
    {
        int result = 2;
        for (int i = 0; i < count && result == 2; ++i)
            result = Frame(instance);
        return result;
    }
    // The text and speaker of the line showing now, "text/speaker"; "" when none shows.
    static std::string Showing()
    {
        for (const Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (s->GetContribution() <= 0.0f)
                continue;
            String text;
            String speaker;
            const_cast<Subtitle*>(s)->GetLineText(text, speaker);
            return std::string(text.c_str()) + "/" + speaker.c_str();
        }
        return "";
    }

    uint64_t mNextNode = 5;
    int32_t mFrameNumber = 1000;
};

// The channels the mixer is playing now: the voices heard, and any left to play out.
int ChannelsPlaying()
{
    int32_t playing = 0;
    EXPECT_EQ(GetAudioSystem()->GetChannelsPlaying(&playing), audio::Result::kOk);
    return playing;
}

// Whichever way a line is skipped, its voice and subtitle go at once (nothing of the voice is
// left to play out) and the next line, text and voice, follows in the same frame, not when the
// skipped line would have ended.
TEST_F(DlgExchangeLineTimingTest, ASkippedLineGivesWayToTheNextInTheSameFrame)
{
    struct Case {
        const char* name;
        void (*skip)(int32_t run);
    };
    const Case cases[] = {
        {"SubtitleAdvanceToEnd",
         [](int32_t) {
             for (Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s))
                 if (s->GetContribution() > 0.0f)
                     s->SetAdvanceToEnd();
         }},
        {"AdvanceActiveSubtitles", [](int32_t) { Subtitle::AdvanceActive(); }},
        {"DialogAdvanceCurrentLine(run)", [](int32_t run) { EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(run), 1); }},
        {"DialogAdvanceCurrentLine()", [](int32_t) { EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(-1), 1); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    WriteVoice("ann.wav", 4.0, 660.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Voice(1, "bob.wav");
        Voice(2, "ann.wav");
        Ptr<DlgNodeInstance> instance = Start();
        ASSERT_EQ(Frames(*instance, 5), 2);  // a second into Bob's four
        EXPECT_EQ(Showing(), "Hello/BOB");
        EXPECT_EQ(ChannelsPlaying(), 1);
        c.skip(instance->miUniqueID);
        ASSERT_EQ(Frame(*instance), 2);
        // Bob's line went in the frame of the skip, and Ann's began in it.
        EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.50",
                                                              "create ANN 1.50"}));
        EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
        EXPECT_EQ(ChannelsPlaying(), 1) << "Ann's voice alone";
        ASSERT_EQ(Frame(*instance), 2);
        EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
        EXPECT_EQ(ChannelsPlaying(), 1) << "Ann's voice alone";
        EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(instance->miUniqueID + 1), 0) << "another run has no line";
        instance->mbStopRequested = true;
        instance->OnStop();
        PlaybackController::KillAll();
        EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(-1), 0) << "a stopped exchange says nothing";
    }
}

// The debugger output of a test, line by line.
class DebugLines : public DebugOutputListener {
public:
    void OnDebugOutput(const char* text) override { mLines.emplace_back(text); }
    std::vector<std::string> mLines;
};

// A voice that cannot play, for whatever reason it goes unheard, leaves its line's text up for as
// long as the text takes to read (Bob's "Hello" takes the least, one second), with one line that
// names the voice and why, on the console or the debugger output alike; the dialog goes on.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseVoiceCannotPlayShowsItsTextForItsReadingTime)
{
    mAudio.mFolder.Write("damaged.wav", "RIFF....WAVEjunk");
    mAudio.mFolder.Write("damaged.vox", "junk in place of a voice header");
    mAudio.mFolder.Write("damaged.aud", "junk in place of a voice header");
    mAudio.mFolder.Write("nothing.wav", "");
    ASSERT_EQ(::mkfifo((mAudio.mFolder / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((mAudio.mFolder / "folder.wav").c_str(), 0700), 0);
    WriteVoice("held.wav", 2.0, 440.0);
    WriteVoice("crowded.wav", 2.0, 440.0);
    WriteVoice("lost.wav", 2.0, 440.0);
    WriteVoice("empty.wav", 0.0, 440.0);
    WriteVoice("effect.wav", 3.0, 330.0);  // played from memory, as often as asked
    // A stream plays twice at most: each effect has a file of its own.
    for (int i = 0; i < 24; ++i)
        WriteVoice(("effect" + std::to_string(i) + ".wav").c_str(), 3.0, 330.0);
    enum Crowd { kNone, kHeard, kAll };
    struct Case {
        const char* voice;
        const char* reason;
        Crowd crowd;       // every heard channel, or every channel, held by effects of a higher priority
        bool outputLost;   // the output plays nothing from before the line begins
    };
    const Case cases[] = {{"gone.wav", "its file is missing", kNone, false},
                          {"damaged.wav", "(", kNone, false},
                          {"damaged.vox", "(", kNone, false},
                          {"damaged.aud", "(", kNone, false},
                          {"nothing.wav", "(", kNone, false},
                          {"pipe.wav", "(", kNone, false},
                          {"folder.wav", "(", kNone, false},
                          {"empty.wav", "(", kNone, false},
                          {"held.wav", "sounds that matter more hold every channel", kHeard, false},
                          {"crowded.wav", "no channel is free for it", kAll, false},
                          {"lost.wav", "the sound output plays nothing", kNone, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        mCapture.Clear();
        DebugLines debug;
        Voice(1, c.voice);
        std::vector<Ptr<PlaybackController>> effects;
        const int crowd = c.crowd == kHeard ? 24 : c.crowd == kAll ? 24 + audio::AudioSystem::kMaxVirtualChannels : 0;
        if (SoundData* sample = Handle<SoundData>(String("effect.wav")).GetObject())
            sample->mFlags |= SoundData::eLoadAsSample;
        for (int i = 0; i < crowd; ++i) {
            effects.emplace_back(new PlaybackController());
            effects.back()->SetLength(3.0f);
            effects.back()->SetPriority(10);
            effects.back()->Play();
            const String effect(c.crowd == kHeard ? ("effect" + std::to_string(i) + ".wav").c_str() : "effect.wav");
            ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(effect), effects.back().Get(), true), nullptr);
        }
        if (crowd > 0)
            UpdateAudio(0.0f);
        audio::CaptureAudioOutput::SetHeldForTest(c.outputLost);
        Ptr<DlgNodeInstance> instance = Start();
        Frames(*instance, 8);
        audio::CaptureAudioOutput::SetHeldForTest(false);
        ASSERT_GE(SubtitleEvents().size(), 4u);
        EXPECT_EQ(std::vector<std::string>(SubtitleEvents().begin(), SubtitleEvents().begin() + 4),
                  (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25", "create ANN 1.25"}));
        const std::string said = std::string("the voice of line ") + std::to_string(RecordID(1)) + " (\"" + c.voice +
                                 "\") cannot play (";
        EXPECT_EQ(CountLines(said), 1);
        EXPECT_EQ(CountLines("its text shows for its reading time"), 1);
        bool named = false;
        for (const std::string& line : Lines())
            named = named || (line.find(said) != std::string::npos && line.find(c.reason) != std::string::npos);
        EXPECT_TRUE(named) << "the line says why";
        // That line alone names the voice: the sound's own lines leave it to the line's, on the
        // console and on the debugger output alike (the cache's account of its loads aside).
        std::string naming;
        int count = 0;
        std::vector<std::string> console;
        for (const ConsoleCapture::Line& line : mCapture.Lines()) {
            console.push_back(line.text);
            if (line.channel != "Cache" && line.text.find(c.voice) != std::string::npos) {
                ++count;
                naming += line.text + "\n";
            }
        }
        for (const std::string& line : debug.mLines) {
            if (line.find(c.voice) != std::string::npos &&
                std::find(console.begin(), console.end(), line) == console.end()) {
                ++count;
                naming += line;
            }
        }
        EXPECT_EQ(count, 1) << naming;
        instance->OnStop();
        PlaybackController::KillAll();
        effects.clear();
    }
}

// A language opened in the middle of a line reaches the next line, its text and its voice
// together; the line being said keeps the text of the voice it speaks.
TEST_F(DlgExchangeLineTimingTest, ALanguageSwitchedMidLineTakesEffectAtTheNextLine)
{
    WriteVoice("hello.wav", 1.5, 440.0);
    WriteVoice("salut.wav", 1.0, 660.0);
    Voice(1, "hello.wav");
    Ptr<DlgNodeInstance> instance = Start();
    Frames(*instance, 3);
    EXPECT_EQ(Showing(), "Hello/BOB");
    // French opens in place of English; the French recording is what Ann's record now names.
    mPrefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("french")});
    Voice(2, "salut.wav");
    Frames(*instance, 1);
    EXPECT_EQ(Showing(), "Hello/BOB") << "the line being said keeps its language";
    std::string next;
    for (int frame = 0; frame < 12 && next.empty(); ++frame) {
        Frame(*instance);
        if (Showing() != "Hello/BOB")
            next = Showing();
    }
    EXPECT_EQ(next, "Salut/ANN");
    Frames(*instance, 12);
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_NE(log.find(" start hello.wav voice"), std::string::npos) << log;
    EXPECT_NE(log.find(" start salut.wav voice"), std::string::npos) << log;
}

// Two skips in one frame skip two lines, whichever call asks (the subtitle's own skip names one
// line, so it is not among them): the line after the next is said, and nothing of the skipped
// ones is heard.
TEST_F(DlgExchangeLineTimingTest, TwoSkipsInOneFrameSkipTwoLines)
{
    struct Case {
        const char* name;
        void (*skip)(int32_t run);
    };
    const Case cases[] = {
        {"AdvanceActiveSubtitles", [](int32_t) { Subtitle::AdvanceActive(); }},
        {"DialogAdvanceCurrentLine(run)", [](int32_t run) { DlgNodeInstanceExchange::SkipLines(run); }},
        {"DialogAdvanceCurrentLine()", [](int32_t) { DlgNodeInstanceExchange::SkipLines(-1); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    WriteVoice("ann.wav", 4.0, 660.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubtitleEvents().clear();
        gSeconds = 0.0f;
        Voice(1, "bob.wav");
        Voice(2, "ann.wav");
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        for (uint32_t number : {1u, 2u, 1u})
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
        NextFrame();
        Ptr<DlgNodeInstance> instance = Make(node);
        ASSERT_EQ(instance->Update(), 2);
        ASSERT_EQ(Frames(*instance, 4), 2);
        c.skip(instance->miUniqueID);
        c.skip(instance->miUniqueID);
        ASSERT_EQ(Frame(*instance), 2);
        EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"begin BOB 0.25", "create BOB 0.25", "destroy BOB 1.25",
                                                              "create BOB 1.25"}));
        EXPECT_EQ(Showing(), "Hello/BOB");
        EXPECT_EQ(ChannelsPlaying(), 1) << "the last line's voice alone";
        instance->OnStop();
        PlaybackController::KillAll();
    }
    const std::string log = mAudio.StopAndReadLog();
    EXPECT_EQ(log.find(" start ann.wav"), std::string::npos) << "Ann is never heard\n" << log;
}

// A skip asked of a run in the frame it was started, before the graphs' pass has updated it, ends
// the first line the run says in that pass; one asked of no run, or after the pass, is dropped.
TEST_F(DlgExchangeLineTimingTest, ASkipInTheFrameOfTheRunsStartEndsItsFirstLine)
{
    WriteVoice("bob.wav", 4.0, 440.0);
    Voice(1, "bob.wav");
    auto* node = Add<DlgNodeExchange>(mNextNode++);
    for (uint32_t number : {1u, 2u})
        node->AddLine()->mLangResProxy.SetID(RecordID(number));
    DlgManager* manager = DlgManager::Get();
    for (bool skipped : {true, false}) {
        SCOPED_TRACE(skipped ? "skipped" : "not skipped");
        SubtitleEvents().clear();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        const int run = manager->StartInstance(context.Get(), node->mDlgObjID, false);
        ASSERT_NE(run, -1);
        if (skipped) {
            EXPECT_EQ(DlgNodeInstanceExchange::SkipLines(run), 0) << "no line is said yet";
        }
        manager->PeriodicUpdate();
        Periodic::CallAll();
        EXPECT_EQ(Showing(), skipped ? "{bad1} Hi {ok} there {bad2}/ANN" : "Hello/BOB");
        manager->StopInstance(run, true);
        PlaybackController::KillAll();
    }
    // Kept for the pass only: a skip of a run whose pass is over reaches no later line.
    Ptr<DlgContext> context = NewContext();
    context->mExecutionMode = DlgContext::eModeRun;
    const int run = manager->StartInstance(context.Get(), node->mDlgObjID, false);
    DlgNodeInstanceExchange::SkipLines(-1);
    DlgNodeInstanceExchange::DropKeptSkips();
    manager->PeriodicUpdate();
    Periodic::CallAll();
    EXPECT_EQ(Showing(), "Hello/BOB");
    manager->StopInstance(run, true);
}

// An output that stops playing (a device lost) while a voiced line is said: no one hears the
// voice, and the line keeps to its clock, its voice's length, instead of waiting for the output;
// the dialog goes on, and nothing of the line is left to play when the output is back.
TEST_F(DlgExchangeLineTimingTest, ALineEndsByItsClockWhileTheOutputPlaysNothing)
{
    WriteVoice("bob.wav", 2.0, 440.0);
    WriteVoice("ann.wav", 1.0, 660.0);
    Voice(1, "bob.wav");
    Voice(2, "ann.wav");
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 2), 2);
    EXPECT_EQ(Showing(), "Hello/BOB");
    audio::CaptureAudioOutput::SetHeldForTest(true);
    int frames = 0;
    while (Showing() == "Hello/BOB" && frames < 40) {
        Frame(*instance);
        ++frames;
    }
    // Bob's two seconds, half a second into them, by his clock: six frames, not forty.
    EXPECT_LE(frames, 8) << "Bob's line stood still while the output played nothing";
    EXPECT_EQ(Showing(), "{bad1} Hi {ok} there {bad2}/ANN");
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    int result = 2;
    for (int i = 0; i < 12 && result == 2; ++i)
        result = Frame(*instance);
    EXPECT_EQ(result, 3) << "the dialog ends while the output is away";
    audio::CaptureAudioOutput::SetHeldForTest(false);
    Frames(*instance, 2);
    EXPECT_EQ(ChannelsPlaying(), 0) << "nothing of the lines plays once the output is back";
    instance->OnStop();
    PlaybackController::KillAll();
}

// An output that plays nothing for a while in the middle of a line (lost, and back): the line is
// read meanwhile, said once, and when the output comes back before the line was read the voice
// goes on from where it was held and the line keeps to it as heard: it ends in the update its
// voice, heard whole, ends, neither before nor after.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseVoiceIsHeldByALostOutputKeepsToItsVoiceAsHeard)
{
    WriteVoice("bob.wav", 3.0, 440.0);
    WriteVoice("ann.wav", 1.0, 660.0);
    Voice(1, "bob.wav");
    Voice(2, "ann.wav");
    mpDlg->mLangDB.GetRecord(RecordID(1))->mLengthOverride = 2.5f;  // read for longer than the loss
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 3), 2);
    audio::CaptureAudioOutput::SetHeldForTest(true);
    ASSERT_EQ(Frames(*instance, 4), 2);
    EXPECT_EQ(Showing(), "Hello/BOB") << "read meanwhile";
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    audio::CaptureAudioOutput::SetHeldForTest(false);
    int frames = 0;
    while (Showing() == "Hello/BOB" && frames < 40) {
        Frame(*instance);
        ++frames;
    }
    const int lineEnded = int(GetAudioSystem()->GetUpdateNumber());
    instance->OnStop();
    PlaybackController::KillAll();
    const std::string log = mAudio.StopAndReadLog();
    ASSERT_TRUE(mAudio.Restart());
    int voiceEnded = -1;
    {
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            int update = -1;
            std::string kind, name;
            words >> update >> kind >> name;
            if (name == "bob.wav" && (kind == "end" || kind == "stop"))
                voiceEnded = kind == "end" ? update : -2;
        }
    }
    EXPECT_GE(voiceEnded, 0) << "Bob's voice is heard to its end\n" << log;
    EXPECT_EQ(lineEnded, voiceEnded) << "the line ends with its voice as heard\n" << log;
}

// An output lost twice in one line, and back in between: the console is told once that the line's
// voice goes unheard, not again as it is lost again.
TEST_F(DlgExchangeLineTimingTest, ALineWhoseOutputIsLostTwiceSaysItOnce)
{
    WriteVoice("bob.wav", 5.0, 440.0);
    Voice(1, "bob.wav");
    mpDlg->mLangDB.GetRecord(RecordID(1))->mLengthOverride = 6.0f;
    Ptr<DlgNodeInstance> instance = Start();
    ASSERT_EQ(Frames(*instance, 3), 2);
    for (int loss = 0; loss < 2; ++loss) {
        audio::CaptureAudioOutput::SetHeldForTest(true);
        ASSERT_EQ(Frames(*instance, 4), 2);
        audio::CaptureAudioOutput::SetHeldForTest(false);
        ASSERT_EQ(Frames(*instance, 2), 2);
        EXPECT_EQ(Showing(), "Hello/BOB");
    }
    EXPECT_EQ(CountLines("(\"bob.wav\") cannot play (the sound output plays nothing)"), 1);
    instance->OnStop();
    PlaybackController::KillAll();
}

// Every kind of voiced line, skipped by the subtitle's calls as a script makes them (between the
// frame's audio pass and its subtitle pass): the voice stops in the frame of the skip, its text
// goes with it, and nothing of the voice plays out or starts again in the frames after. A line of
// its own (the older dialogs' timed text, a voice played alone) and a line of a chore (the voice
// under the chore's line, the chore's clock the one that jumps).
TEST_F(DlgExchangeLineTimingTest, EveryKindOfLineSkippedStopsItsVoiceWithItsText)
{
    struct Skip {
        const char* name;
        void (*skip)(Subtitle& line);
    };
    const Skip skips[] = {
        {"SubtitleAdvanceToEnd", [](Subtitle& line) { line.SetAdvanceToEnd(); }},
        {"AdvanceActiveSubtitles", [](Subtitle&) { Subtitle::AdvanceActive(); }},
    };
    WriteVoice("bob.wav", 4.0, 440.0);
    const std::string record = std::to_string(RecordID(1)) + ".lang";
    for (bool inChore : {false, true}) {
        for (const Skip& skip : skips) {
            SCOPED_TRACE(std::string(inChore ? "a chore's line, " : "a line of its own, ") + skip.name);
            SubtitleEvents().clear();
            gSeconds = 0.0f;
            Ptr<PlaybackController> chore = new PlaybackController();
            chore->SetLength(10.0f);
            Ptr<PlaybackController> line = new PlaybackController();
            line->SetLength(4.0f);
            if (inChore)
                line->SetParent(chore);
            line->mFlags.Set(PlaybackController::eVoice);
            Subtitle* subtitle = Subtitle::CreateForLine(line.Get(), String(record.c_str()), 0, String());
            ASSERT_NE(subtitle, nullptr);
            (inChore ? chore : line)->Play();
            ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(String("bob.wav")), line.Get(), true), nullptr);
            const auto frame = [&](bool skipNow) {
                gSeconds += 0.25f;
                PlaybackController::UpdateAll(0.25f, 0.25f);
                UpdateAudio(0.25f);
                if (skipNow)
                    skip.skip(*subtitle);
                Periodic::CallAll();
            };
            for (int i = 0; i < 4; ++i)
                frame(false);
            ASSERT_EQ(Showing(), "Hello/BOB");
            ASSERT_EQ(ChannelsPlaying(), 1);
            frame(true);
            EXPECT_EQ(ChannelsPlaying(), 0) << "the voice stops in the frame of the skip";
            EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"create BOB 0.25", "destroy BOB 1.25"}));
            for (int i = 0; i < 8; ++i) {
                frame(false);
                EXPECT_EQ(ChannelsPlaying(), 0) << "nothing of the voice plays after the skip, frame " << i;
            }
            EXPECT_EQ(SubtitleEvents(), (std::vector<std::string>{"create BOB 0.25", "destroy BOB 1.25"}));
            PlaybackController::KillAll();
        }
    }
}

// A chore's control value over one block: "time" goes from 0 to 1 along the block, and
// "contribution" is 1 inside it, 0 outside, as a chore's lines are laid end to end.
class BlockValue : public AnimationValueInterfaceBase {
public:
    BlockValue(const char* name, float start, float end) : mStart(start), mEnd(end) { mName = Symbol(name); }
    MetaClassDescription* GetValueClassDescription() const override { return ::GetMetaClassDescription<float>(); }
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float time, float) override
    {
        if (mName == Symbol("time"))
            mValue = std::clamp((time - mStart) / (mEnd - mStart), 0.0f, 1.0f);
        else
            mValue = time >= mStart && time < mEnd ? 1.0f : 0.0f;
        return {&mValue, 1.0f};
    }
    float GetCurrentContribution(float) const override { return 1.0f; }

    float mStart;
    float mEnd;
    float mValue = 0.0f;
};

// Skips as the engine's frame meets them: the clocks, the audio frame, the scripts (where the
// skip is asked, through the script functions), the chores, then the per-frame objects (the
// subtitles and the dialog graphs' pass), a quarter second a frame.
class LineSkipTest : public DlgExchangeLinesTest {
protected:
    static constexpr float kLineSeconds = 4.0f;

    void SetUp() override
    {
        DlgExchangeLinesTest::SetUp();
        FillLines(mpDlg->mLangDB);
        LanguageRes& cal = mpDlg->mLangDB.mLanguageResources[ULong32(RecordID(3))];
        cal.SetID(RecordID(3));
        cal.SetPrefix(String("CAL"), LanguageInfo("english"));
        cal.SetText(String("Bye"), LanguageInfo("english"));
        const char* const voices[] = {"bob.wav", "ann.wav", "cal.wav"};
        for (uint32_t number : {1u, 2u, 3u}) {
            const tone::Bytes wav = tone::Wav(tone::Sine(220.0 * (number + 1), 0.5, kLineSeconds, 22050, 1), 1, 22050);
            mAudio.mFolder.Write(voices[number - 1],
                                 std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
            mpDlg->mLangDB.GetRecord(RecordID(number))->SetVoiceData(Handle<SoundData>(String(voices[number - 1])));
        }
        // The chore plays on a world agent, whose animation reaches the rooms above it.
        JointWiring::Fill();
        mBob = Agent::Create(String("bob"), nullptr);
        TempBufferGetCurrent();
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        ScriptManager::Shutdown();
        DlgExchangeLinesTest::TearDown();
        mBob = nullptr;
    }

    // A chore of Bob, Ann and Cal's lines, each as long as its voice, end to end or with a pause
    // between each two.
    Handle<Chore> LineChore(const char* name, float pause = 0.0f)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = String(name);
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("bob");
        float start = 0.0f;
        for (uint32_t number : {1u, 2u, 3u}) {
            ChoreResource* resource = chore->AddResource();
            resource->mResName = String((std::to_string(RecordID(number)) + ".lang").c_str());
            resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<LanguageRes>());
            resource->mResLength = kLineSeconds;
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("time", start, start + kLineSeconds));
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("contribution", start, start + kLineSeconds));
            resource->mBlocks.AppendElement(ChoreResource::Block{start, start + kLineSeconds});
            agent->AddResource(chore->GetNumResources() - 1);
            start += kLineSeconds + pause;
        }
        chore->SetLength(start);
        return Handle<Chore>(mCache->AddCachedObject(String(name), chore));
    }
    // A run of an exchange of the three lines: said by the exchange itself, or by a chore of its own.
    int32_t StartRun(bool inChore)
    {
        auto* node = Add<DlgNodeExchange>(mNextNode++);
        if (inChore) {
            node->mhChore = LineChore(("lines" + std::to_string(mNextNode) + ".chore").c_str());
        } else {
            for (uint32_t number : {1u, 2u, 3u})
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
        }
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), node->mDlgObjID, false);
    }
    void Frame(const std::function<void()>& scripts = {})
    {
        ++mFrame;
        gSeconds += 0.25f;
        GameClock::SetForTest(mFrame, 0.25f, gSeconds);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        UpdateAudio(0.25f);
        if (scripts)
            scripts();
        ChoreInst::UpdateAll();
        Periodic::CallAll();
        // The keys' callbacks, after the dialogs' pass.
        PropertySet::ProcessAllModified();
    }
    // The speaker of the line showing, "" when none shows or more than one does.
    static std::string Showing()
    {
        std::string speaker;
        int showing = 0;
        for (Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
            if (!(s->mLastContribution > 0.0f))
                continue;
            String text;
            String prefix;
            s->GetLineText(text, prefix);
            speaker = prefix.c_str();
            ++showing;
        }
        return showing == 1 ? speaker : "";
    }
    // The voices the mixer plays now.
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> heard;
        for (const Sound* s = Sound::GetList().GetHead(); s != nullptr; s = Sound::List::Next(s)) {
            bool playing = false;
            if (!s->mChannel.IsNull() && s->mChannel.IsPlaying(&playing) == audio::Result::kOk && playing)
                heard.push_back(s->mhData.GetObjectName().c_str());
        }
        return heard;
    }
    // The capture's update number of the first event of that kind for the sound; -1 when none.
    static int UpdateOf(const std::string& log, const std::string& kind, const std::string& sound)
    {
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            int update = -1;
            std::string k, name;
            words >> update >> k >> name;
            if (k == kind && name == sound)
                return update;
        }
        return -1;
    }

    static std::string Run(const std::string& chunk)
    {
        return scripttest::RunChunk(ScriptManager::GetLuaState(), chunk);
    }

    Ptr<Agent> mBob;
    int32_t mFrame = 0;
    uint64_t mNextNode = 5;
};

// Every skip call against every kind of line: a line the dialog says itself, a line of a chore
// (here the chore an exchange plays, so that the dialog's call reaches it too), a line that has
// not begun when the skip is asked (the run starts in the same frame), and two skips in one
// frame. Whichever it is, the skipped line's text and voice end in the update of the skip and
// the next line, text and voice, begins in that same update; the lines skipped over are never
// heard. A subtitle's own skip names a line that shows, so it has no share in the cell of a line
// not begun yet, and its two skips are a mix with the active-line call.
TEST_F(LineSkipTest, EverySkipCallEndsTheLineAndBeginsTheNextInTheSameUpdate)
{
    // The scripts of one skip and of two, run with the globals run (the run's id) and showing
    // (the id of the line the create callback last told of).
    struct Call {
        const char* name;
        const char* once;
        const char* twice;
    };
    const Call calls[] = {
        {"SubtitleAdvanceToEnd", "SubtitleAdvanceToEnd(showing)", "SubtitleAdvanceToEnd(showing) AdvanceActiveSubtitles()"},
        {"AdvanceActiveSubtitles", "AdvanceActiveSubtitles()", "AdvanceActiveSubtitles() AdvanceActiveSubtitles()"},
        {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine(run)",
         "DialogAdvanceCurrentLine(run) DialogAdvanceCurrentLine(run)"},
        {"DialogAdvanceCurrentLine()", "DialogAdvanceCurrentLine()", "DialogAdvanceCurrentLine() DialogAdvanceCurrentLine()"},
    };
    enum Kind { eDialogLine, eChoreLine, eNotBegun, eTwoSkips };
    const char* const kKinds[] = {"a dialog's line", "a chore's line", "a line not begun", "two skips"};
    ASSERT_EQ(Run("function OnCreate(id) showing = id table.insert(events, 'create ' .. SubtitleGetPrefix(id)) end\n"
                  "function OnDestroy(id) table.insert(events, 'destroy ' .. SubtitleGetPrefix(id)) end\n"
                  "SubtitleSetCreateCallback('OnCreate') SubtitleSetDestroyCallback('OnDestroy')"),
              "");
    const auto events = [] {
        EXPECT_EQ(Run("said = table.concat(events, ', ') events = {}"), "");
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "said");
    };
    for (const Call& call : calls) {
        for (int kind : {eDialogLine, eChoreLine, eNotBegun, eTwoSkips}) {
            for (bool inChore : {false, true}) {
                if ((kind == eDialogLine && inChore) || (kind == eChoreLine && !inChore))
                    continue;
                const bool notBegun = kind == eNotBegun;
                if (notBegun && std::string(call.name) == "SubtitleAdvanceToEnd")
                    continue;
                SCOPED_TRACE(std::string(call.name) + ", " + kKinds[kind] + (inChore ? " (in a chore)" : ""));
                mFrame = 0;
                const std::string script = kind == eTwoSkips ? call.twice : call.once;
                int32_t run = -1;
                const auto skip = [&] { EXPECT_EQ(Run("run = " + std::to_string(run) + " " + script), ""); };
                ASSERT_EQ(Run("events = {}"), "");
                if (notBegun) {
                    Frame([&] {
                        run = StartRun(inChore);
                        skip();
                    });
                    // A chore an exchange plays shows its first line from the chore's next update.
                    if (inChore)
                        Frame();
                } else {
                    run = StartRun(inChore);
                    for (int i = 0; i < 5; ++i)
                        Frame();
                    ASSERT_EQ(Showing(), "BOB");
                    ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                    events();
                    Frame(skip);
                }
                const bool two = kind == eTwoSkips;
                // The skipped line's end comes before the next line's beginning.
                EXPECT_EQ(events(), std::string(notBegun ? "" : "destroy BOB, ") + (two ? "create CAL" : "create ANN"));
                EXPECT_EQ(Showing(), two ? "CAL" : "ANN");
                EXPECT_EQ(Heard(), std::vector<std::string>{two ? "cal.wav" : "ann.wav"});
                Frame();
                EXPECT_EQ(Showing(), two ? "CAL" : "ANN") << "the next line goes on";
                DlgManager::Get()->StopInstance(run, true);
                PlaybackController::KillAll();
                const std::string log = mAudio.StopAndReadLog();
                ASSERT_TRUE(mAudio.Restart());
                const std::string next = two ? "cal.wav" : "ann.wav";
                if (!notBegun) {
                    EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", next)) << log;
                }
                EXPECT_EQ(UpdateOf(log, "start", "bob.wav") >= 0, !notBegun) << log;
                if (two) {
                    EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                }
            }
        }
    }
}

// A chore whose lines have pauses between them, as the older dialogs' chores do: a skip ends the
// line, and the next begins after its pause; a second skip in the frame takes that next line,
// across the pause before it, so that the second line is never heard and the third begins after
// its own pause.
TEST_F(LineSkipTest, ASecondSkipCrossesThePauseBeforeTheNextLine)
{
    for (int skips : {1, 2}) {
        SCOPED_TRACE(skips);
        Handle<Chore> chore = LineChore(("paused" + std::to_string(skips) + ".chore").c_str(), 0.5f);
        Ptr<PlaybackController> controller = new PlaybackController();
        ASSERT_TRUE(chore.GetObject()->CreateInstance(5, nullptr, controller.Get()));
        controller->Play();
        for (int i = 0; i < 4; ++i)
            Frame();
        ASSERT_EQ(Showing(), "BOB");
        Frame([&] {
            for (int i = 0; i < skips; ++i)
                EXPECT_EQ(Run("AdvanceActiveSubtitles()"), "");
        });
        EXPECT_EQ(Showing(), "") << "the pause";
        EXPECT_EQ(Heard(), std::vector<std::string>{});
        Frame();
        Frame();
        EXPECT_EQ(Showing(), skips == 1 ? "ANN" : "CAL");
        EXPECT_EQ(Heard(), std::vector<std::string>{skips == 1 ? "ann.wav" : "cal.wav"});
        controller = nullptr;
        PlaybackController::KillAll();
        const std::string log = mAudio.StopAndReadLog();
        ASSERT_TRUE(mAudio.Restart());
        EXPECT_EQ(UpdateOf(log, "start", "ann.wav") >= 0, skips == 1) << log;
    }
}

// A line skipped in a chore that plays inside another (as a chore's resource, one or two deep)
// ends where the chore above it goes on: the next line, whether of the chore it was in or of one
// above, begins in the update of the skip, text and voice, and every chore of the tree stands at
// the new time in that same update. A skip asked before the line began (the frame of the play)
// reaches it too. Each shape: Bob's line inside, then Ann's and Cal's as listed.
TEST_F(LineSkipTest, ASkipInANestedChoreReachesEveryChoreAboveItInTheSameUpdate)
{
    // A part of a chore: a line (record number) or a chore, over [start, start + length) of its
    // chore's time; a chore part either maps its own time onto that stretch or follows its
    // chore's time as it stands.
    struct Part {
        uint32_t line;  // 0 for a chore
        const char* chore;
        float start;
        float length;
        bool followsTime;
    };
    const auto makeChore = [&](const std::string& name, const std::vector<Part>& parts) {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        chore->mName = String(name.c_str());
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("bob");
        float length = 0.0f;
        for (const Part& part : parts) {
            ChoreResource* resource = chore->AddResource();
            const float end = part.start + part.length;
            if (part.line != 0) {
                resource->mResName = String((std::to_string(RecordID(part.line)) + ".lang").c_str());
                resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<LanguageRes>());
                resource->mBlocks.AppendElement(ChoreResource::Block{part.start, end});
            } else {
                resource->mResName = String(part.chore);
                resource->mhObject.SetObjectByName(resource->mResName, GetMetaClassDescription<Chore>());
            }
            resource->mResLength = part.length;
            if (!part.followsTime)
                resource->mControlAnimation.AddAnimatedValue(new BlockValue("time", part.start, end));
            resource->mControlAnimation.AddAnimatedValue(new BlockValue("contribution", part.start, end));
            agent->AddResource(chore->GetNumResources() - 1);
            length = std::max(length, end);
        }
        chore->SetLength(length);
        return Handle<Chore>(mCache->AddCachedObject(String(name.c_str()), chore));
    };
    const float L = kLineSeconds;
    struct Shape {
        const char* what;
        // Made innermost first; the last is played.
        std::vector<std::pair<const char*, std::vector<Part>>> chores;
        const char* afterOne;  // who speaks after one skip, and after two
        const char* afterTwo;
        bool pause = false;  // half a second of silence before the next line
    };
    const Shape shapes[] = {
        {"the next line in the chore above",
         {{"in1.chore", {{1, nullptr, 0, L, false}}},
          {"out1.chore", {{0, "in1.chore", 0, L, false}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"a nested chore that follows its chore's time",
         {{"in2.chore", {{1, nullptr, 0, L, false}}},
          {"out2.chore", {{0, "in2.chore", 0, L, true}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"two deep",
         {{"in3.chore", {{1, nullptr, 0, L, false}}},
          {"mid3.chore", {{0, "in3.chore", 0, L, false}}},
          {"out3.chore", {{0, "mid3.chore", 0, L, false}, {2, nullptr, L, L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        {"the next line in the same nested chore, then one above",
         {{"in4.chore", {{1, nullptr, 0, L, false}, {2, nullptr, L, L, false}}},
          {"out4.chore", {{0, "in4.chore", 0, 2 * L, false}, {3, nullptr, 2 * L, L, false}}}},
         "ANN", "CAL"},
        // A second skip crosses the pause inside the nested chore to its next line.
        {"a pause before the next line in the same nested chore",
         {{"in5.chore", {{1, nullptr, 0, L, false}, {2, nullptr, L + 0.5f, L, false}}},
          {"out5.chore", {{0, "in5.chore", 0, 2 * L + 0.5f, true}, {3, nullptr, 2 * L + 1.0f, L, false}}}},
         "ANN", "CAL", true},
    };
    const char* const voices[] = {"", "bob.wav", "ann.wav", "cal.wav"};
    const auto voiceOf = [&](const std::string& speaker) {
        return std::string(speaker == "BOB" ? voices[1] : speaker == "ANN" ? voices[2] : voices[3]);
    };
    int made = 0;
    for (const Shape& shape : shapes) {
        for (bool notBegun : {false, true}) {
            for (int skips : {1, 2}) {
                SCOPED_TRACE(std::string(shape.what) + (notBegun ? ", asked before the line began" : "") + ", " +
                             std::to_string(skips) + " skip(s)");
                // Each cell its own chores: a chore's cached resources are not shared between cells.
                Handle<Chore> top;
                const std::string prefix = std::to_string(++made) + "-";
                for (const auto& [name, parts] : shape.chores) {
                    std::vector<Part> renamed = parts;
                    std::vector<std::string> names;
                    for (Part& part : renamed)
                        names.push_back(part.chore != nullptr ? prefix + part.chore : "");
                    for (size_t k = 0; k < renamed.size(); ++k)
                        renamed[k].chore = renamed[k].chore != nullptr ? names[k].c_str() : nullptr;
                    top = makeChore(prefix + name, renamed);
                }
                const std::string next = skips == 1 ? shape.afterOne : shape.afterTwo;
                Ptr<PlaybackController> controller = new PlaybackController();
                const auto play = [&] {
                    ASSERT_TRUE(top.GetObject()->CreateInstance(5, nullptr, controller.Get()));
                    controller->Play();
                };
                const auto skip = [&] {
                    for (int i = 0; i < skips; ++i)
                        EXPECT_EQ(Run("AdvanceActiveSubtitles()"), "");
                };
                if (notBegun) {
                    Frame([&] {
                        play();
                        skip();
                    });
                } else {
                    play();
                    for (int i = 0; i < 5; ++i)
                        Frame();
                    ASSERT_EQ(Showing(), "BOB");
                    ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                    Frame(skip);
                }
                if (shape.pause) {
                    EXPECT_EQ(Showing(), "") << "the pause";
                    EXPECT_EQ(Heard(), std::vector<std::string>{});
                    // Half a second; the frame after the play only starts the clock.
                    for (int i = notBegun ? 0 : 1; i < 3; ++i)
                        Frame();
                }
                EXPECT_EQ(Showing(), next) << "the next line shows in the update of the skip";
                EXPECT_EQ(Heard(), std::vector<std::string>{voiceOf(next)}) << "and is heard";
                Frame();
                EXPECT_EQ(Showing(), next) << "and goes on";
                controller = nullptr;
                PlaybackController::KillAll();
                const std::string log = mAudio.StopAndReadLog();
                ASSERT_TRUE(mAudio.Restart());
                if (!notBegun && !shape.pause) {
                    EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", voiceOf(next))) << log;
                }
                if (skips == 2) {
                    EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                }
            }
        }
    }
}

} // namespace

// Skips in every shape a dialog graph says its lines in: one-line exchanges one after another (as
// "zarnres dialog" writes a dialog), the same with a logic and a script node between them, the
// same with a goto to a part of their own between Bob's line and the rest, one exchange of three lines, and an exchange whose own chore says them; by each skip call, once or
// twice in a frame, while Bob speaks or in the frame the run starts. n skips skip n lines, and the line after them begins in the update of the skips, text and
// voice; the lines skipped over are never heard. (A chore an exchange plays shows its first line
// from the chore's next update, so a skip before it began is taken there.)
TEST_F(LineSkipTest, SkipsSkipAsManyLinesInEveryShapeAndTheNextBeginsInTheSameUpdate)
{
    enum Shape { eOneLineExchanges, eExchangeOfThree, eExchangeChore, eNodesBetween, eGotoBetween };
    const char* const kShapes[] = {"one-line exchanges", "an exchange of three lines", "an exchange's chore",
                                   "one-line exchanges with a logic and a script node between them",
                                   "one-line exchanges with a goto after the first"};
    const char* const kCalls[] = {"AdvanceActiveSubtitles()", "DialogAdvanceCurrentLine(run)",
                                  "DialogAdvanceCurrentLine()"};
    const char* const kSpeakers[] = {"BOB", "ANN", "CAL"};
    const char* const kVoices[] = {"bob.wav", "ann.wav", "cal.wav"};
    const auto start = [&](int shape) {
        if (shape == eExchangeOfThree || shape == eExchangeChore)
            return StartRun(shape == eExchangeChore);
        std::vector<DlgNode*> nodes;
        DlgNode* first = nullptr;
        for (uint32_t number : {1u, 2u, 3u}) {
            if (shape == eNodesBetween && number == 2u)
                nodes.push_back(Add<DlgNodeLogic>(mNextNode++));
            if (shape == eNodesBetween && number == 3u)
                nodes.push_back(Add<DlgNodeScript>(mNextNode++));
            if (shape == eGotoBetween && number == 2u) {
                // As zarnres writes "goto Next" and the part "[Next]" after it.
                auto* jump = Add<DlgNodeJump>(mNextNode++);
                jump->mJumpTargetClass = DlgNodeJump::eToName;
                jump->mJumpToName = Symbol("Next");
                Chain({nodes.back(), jump});
                nodes.clear();
                auto* part = Add<DlgNodeStart>(mNextNode++);
                part->SetName(Symbol("Next"));
                nodes.push_back(part);
            }
            auto* node = Add<DlgNodeExchange>(mNextNode++);
            node->AddLine()->mLangResProxy.SetID(RecordID(number));
            nodes.push_back(node);
            if (first == nullptr)
                first = node;
        }
        Chain(nodes);
        mpDlg->RebuildNodeIndex();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), first->mDlgObjID, false);
    };
    for (int shape : {eOneLineExchanges, eExchangeOfThree, eExchangeChore, eNodesBetween, eGotoBetween}) {
        for (const char* call : kCalls) {
            for (int skips : {1, 2}) {
                for (bool begun : {true, false}) {
                    SCOPED_TRACE(std::string(kShapes[shape]) + ", " + call + " x" + std::to_string(skips) +
                                 (begun ? ", Bob speaking" : ", in the frame the run starts"));
                    mFrame = 0;
                    int32_t run = -1;
                    const auto skip = [&] {
                        for (int i = 0; i < skips; ++i)
                            EXPECT_EQ(Run("run = " + std::to_string(run) + " " + call), "");
                    };
                    if (begun) {
                        run = start(shape);
                        for (int i = 0; i < 5; ++i)
                            Frame();
                        ASSERT_EQ(Showing(), "BOB");
                        ASSERT_EQ(Heard(), std::vector<std::string>{"bob.wav"});
                        Frame(skip);
                    } else {
                        Frame([&] {
                            run = start(shape);
                            skip();
                        });
                        if (shape == eExchangeChore)
                            Frame();
                    }
                    EXPECT_EQ(Showing(), kSpeakers[skips]);
                    EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[skips]});
                    Frame();
                    EXPECT_EQ(Showing(), kSpeakers[skips]) << "the next line goes on";
                    DlgManager::Get()->StopInstance(run, true);
                    PlaybackController::KillAll();
                    const std::string log = mAudio.StopAndReadLog();
                    ASSERT_TRUE(mAudio.Restart());
                    if (begun) {
                        EXPECT_EQ(UpdateOf(log, "stop", "bob.wav"), UpdateOf(log, "start", kVoices[skips])) << log;
                    } else {
                        EXPECT_EQ(UpdateOf(log, "start", "bob.wav"), -1) << log;
                    }
                    if (skips == 2) {
                        EXPECT_EQ(UpdateOf(log, "start", "ann.wav"), -1) << "Ann is never heard\n" << log;
                    }
                }
            }
        }
    }
}

// Skips asked from any callback, at any moment of a line: the create callback of the line as it
// shows, the destroy callback of the line before it as that one ends by itself, a key's callback
// (run after the dialogs' pass), a controller's end and a script woken by its timer, each set off
// as the line begins, in its middle or as the line before ends. n skips skip n lines, counting
// from the line showing or beginning then (a line gone by itself takes none); the line after them
// begins in the update of the skips (a key's callback comes after the pass: in the next); the
// voices of the lines skipped are never mixed, and one skipped before its text showed is never
// started. Said by one-line exchanges (as "zarnres dialog" writes a dialog) and by one exchange of
// the four lines.
TEST_F(LineSkipTest, SkipsFromAnyCallbackAtAnyMomentEndTheLinesVoiceAndBeginTheNext)
{
    LanguageRes& dee = mpDlg->mLangDB.mLanguageResources[ULong32(RecordID(4))];
    dee.SetID(RecordID(4));
    dee.SetPrefix(String("DEE"), LanguageInfo("english"));
    dee.SetText(String("Later"), LanguageInfo("english"));
    const tone::Bytes wav = tone::Wav(tone::Sine(1100.0, 0.5, kLineSeconds, 22050, 1), 1, 22050);
    mAudio.mFolder.Write("dee.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    dee.SetVoiceData(Handle<SoundData>(String("dee.wav")));

    using namespace skipcallers;
    const char* const kMoments[] = {"as Ann's line begins", "in the middle of Ann's line", "as Bob's line ends"};
    const char* const kCalls[] = {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine()",
                                  "AdvanceActiveSubtitles()"};
    const char* const kSpeakers[] = {"BOB", "ANN", "CAL", "DEE"};
    const char* const kVoices[] = {"bob.wav", "ann.wav", "cal.wav", "dee.wav"};
    ASSERT_EQ(Run(Script("prefs.prop", "SubtitleGetPrefix")), "");
    const auto start = [&](bool oneLineExchanges) {
        std::vector<DlgNode*> nodes;
        if (oneLineExchanges) {
            for (uint32_t number : {1u, 2u, 3u, 4u}) {
                auto* node = Add<DlgNodeExchange>(mNextNode++);
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
                nodes.push_back(node);
            }
        } else {
            auto* node = Add<DlgNodeExchange>(mNextNode++);
            for (uint32_t number : {1u, 2u, 3u, 4u})
                node->AddLine()->mLangResProxy.SetID(RecordID(number));
            nodes.push_back(node);
        }
        Chain(nodes);
        mpDlg->RebuildNodeIndex();
        Ptr<DlgContext> context = NewContext();
        context->mExecutionMode = DlgContext::eModeRun;
        return DlgManager::Get()->StartInstance(context.Get(), nodes.front()->mDlgObjID, false);
    };
    const auto frameNumber = [&] { return "frame = " + std::to_string(mFrame + 1); };
    const auto global = [&](const std::string& expression) {
        EXPECT_EQ(Run("said = tostring(" + expression + ")"), "");
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "said");
    };
    for (const Caller& caller : Callers("prefs.prop")) {
        for (Moment moment : caller.moments) {
            for (bool oneLineExchanges : {true, false}) {
                for (const char* call : kCalls) {
                    for (int skips : {1, 2}) {
                        SCOPED_TRACE(std::string(caller.name) + " " + kMoments[moment] + ", " +
                                     (oneLineExchanges ? "one-line exchanges" : "an exchange of four lines") + ", " +
                                     call + " x" + std::to_string(skips));
                        mFrame = 0;
                        // The controller whose end asks the skips.
                        Ptr<PlaybackController> probe = new PlaybackController();
                        probe->mName = Symbol("probe");
                        probe->mCompletedCallbacks.PushBack(LUAFunction::ConstructFromName(String("OnProbeEnd")));
                        probe->SetLength(1000.0f);
                        probe->Play();
                        ASSERT_EQ(Run(Cell(caller, moment, call, skips, "ANN", "BOB")), "");
                        int32_t run = -1;
                        Frame([&] {
                            EXPECT_EQ(Run(frameNumber()), "");
                            run = start(oneLineExchanges);
                            EXPECT_EQ(Run("run = " + std::to_string(run)), "");
                        });
                        const int next = 1 + skips;
                        for (int i = 0; i < 60 && Showing() != kSpeakers[next]; ++i) {
                            const bool middle = moment == eMiddle && Showing() == "ANN" &&
                                                global("fired") == "false" && mFrame >= std::stoi(global("began.ANN")) + 3;
                            Frame([&] {
                                EXPECT_EQ(Run(frameNumber()), "");
                                if (middle)
                                    EXPECT_EQ(Run("fired = true " + caller.trigger), "");
                            });
                        }
                        EXPECT_EQ(global("fired"), "true");
                        EXPECT_EQ(Showing(), kSpeakers[next]);
                        EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[next]});
                        const int skippedAt = std::stoi(global("skippedAt"));
                        const int began = std::stoi(global(std::string("began.") + kSpeakers[next]));
                        EXPECT_EQ(began, skippedAt + (caller.afterPass ? 1 : 0))
                            << "the next line begins in the update of the skips";
                        Frame();
                        EXPECT_EQ(Showing(), kSpeakers[next]) << "and goes on";
                        DlgManager::Get()->StopInstance(run, true);
                        probe = nullptr;
                        PlaybackController::KillAll();
                        const std::string log = mAudio.StopAndReadLog();
                        ASSERT_TRUE(mAudio.Restart());
                        EXPECT_GE(UpdateOf(log, "end", "bob.wav"), 0) << "Bob is heard whole\n" << log;
                        for (int skipped = 1; skipped < next; ++skipped) {
                            const int started = UpdateOf(log, "start", kVoices[skipped]);
                            if (moment == eMiddle && skipped == 1) {
                                EXPECT_GE(started, 0) << log;
                                continue;
                            }
                            if (caller.afterPass && skipped == 1) {
                                // Begun and skipped in one frame: nothing of it reaches the mix.
                                if (started >= 0)
                                    EXPECT_EQ(UpdateOf(log, "stop", kVoices[skipped]), started) << log;
                                continue;
                            }
                            // A skip asked before its text showed, or by its text's own callbacks,
                            // comes before its voice starts.
                            EXPECT_EQ(started, -1) << kVoices[skipped] << " is never started\n" << log;
                        }
                    }
                }
            }
        }
    }
    ASSERT_EQ(Run("SubtitleSetCreateCallback(nil) SubtitleSetDestroyCallback(nil)"), "");
}
