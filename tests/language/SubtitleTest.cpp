// Subtitles of playing lines: the events their controllers' contributions raise (with sequences,
// hidden and silent records and the generated-chore mark), ids, repeated displays, jumps to the
// end, display agents, resets, the script shutdown and the type description. Lines are records
// of a legacy database written by the test; events are caught by recorders in the four lists.
#include "joints/ScriptJointsAlone.h"
#include "LegacyLanguageEnv.h"

#include "foundation/FunctionBase.h"
#include "language/ActorAgentMapper.h"
#include "language/scripted/DialogInstanceID.h"
#include "language/Subtitle.h"
#include "render/text/RenderObject_Text.h"
#include "scene/Node.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace subtitletest {

// The agent's own text object, as its text module gives it one.
RenderObject_Text* AddText(Agent& agent, Scene* scene)
{
    // The node is handed the raw pointer, and the tests never delete it. The returned pointer
    // serves only to see which controller the text follows.
    auto* text = new RenderObject_Text(scene);
    agent.mpNode->AddObject<RenderObject_Text>(text, Symbol());
    return text;
}

using languagetest::LegacyLanguageEnv;
using Log = std::vector<std::string>;

// Appends "<tag> <id>" to a log when called.
class Recorder : public FunctionBase {
public:
    // The log is borrowed, so the callback lists must be cleared before the fixture that holds it
    // goes.
    Recorder(Log* log, const char* tag) : mpLog(log), mpTag(tag) {}
    void* GetTarget() const override { return const_cast<Recorder*>(this); }
    // The argument is read as an int only when its type description is that of int. Any other type
    // logs "?", so a wrongly typed event fails the comparison of logs instead of being misread.
    bool Call(void* arg, MetaClassDescription* type) override
    {
        const bool isInt = type == GetMetaClassDescription<int>();
        mpLog->push_back(std::string(mpTag) + " " + (isInt ? std::to_string(*static_cast<int*>(arg)) : "?"));
        return true;
    }
    // Identity is the test here: two recorders with the same log and tag still count as different
    // bindings.
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }

private:
    Log* mpLog;
    const char* mpTag;
};

// Records: 1 plain, 2 hidden, 3 silent, 4 a comment alone (no display text), 5 two comments.
class SubtitleEnv : public LegacyLanguageEnv {
protected:
    // The base environment must be up before the database is written, and the database must be the
    // game's before a subtitle looks up its record. The recorders go in last among the lists'
    // users, so a test that wants other callbacks has to replace them.
    void SetUp() override
    {
        LegacyLanguageEnv::SetUp();
        GetMetaClassDescription<Subtitle>();
        WriteDatabase("english.langdb", {{1, "GUIDE", "[softly] Hello {wave} there."},
                                         {2, "GUIDE", "Hidden.", "", "", LanguageResource::eHideSubtitles},
                                         {3, "BOY", "Silent.", "", "", LanguageResource::eIsSilent},
                                         {4, "BOY", "[shrugs]"},
                                         {5, "", "[one] Two comments. [two]"}});
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
        Subtitle::GetCreateCallbacks().PushBack(new Recorder(&mLog, "create"));
        Subtitle::GetDestroyCallbacks().PushBack(new Recorder(&mLog, "destroy"));
        Subtitle::GetBeginSequenceCallbacks().PushBack(new Recorder(&mLog, "begin"));
        Subtitle::GetEndSequenceCallbacks().PushBack(new Recorder(&mLog, "end"));
        // Stands in for the dialog system: instance 7 is known with flag byte 0, instance 8 with
        // flag byte 1, and any other id is reported as unknown. The event table relies on 7
        // keeping a line quiet and 8 letting it show.
        mLanguageJoints->GetDialogInstanceFlagByte = [](int32_t id, uint8_t& flagByte) {
            if (id != 7 && id != 8)
                return false;
            flagByte = id == 7 ? 0 : 1;
            return true;
        };
        // Sequences left open would swallow the next "begin", and a running id counter would spoil
        // the literal ids in the expected logs, so both start afresh.
        Subtitle::ResetAll();
        Subtitle::SetNextID(1);
    }
    // The order matters. Callbacks go first, so that subtitles still active at the end of a test
    // write nothing more. Controllers are killed next, which takes the subtitles they own with
    // them, then the test's own subtitles go, and only then must the list be empty.
    void TearDown() override
    {
        Subtitle::ClearCallbacks();
        PlaybackController::KillAll();
        mOwned.clear();
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0) << "a subtitle outlived its test";
        Subtitle::ResetAll();
        LegacyLanguageEnv::TearDown();
    }

    // The contribution starts at zero so that the first positive step counts as a rise. The
    // caller's Ptr is what keeps the controller alive.
    static Ptr<PlaybackController> Controller(float length = 2.0f)
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        controller->SetLength(length);
        controller->SetContribution(0.0f);
        return controller;
    }
    // A subtitle owned by the test (not by a controller), displaying record id.
    Subtitle* Owned(Ptr<PlaybackController> controller, int32_t record, uint32_t flags = 0,
                    const char* sequence = "talk.chore")
    {
        // Each subtitle has its own allocation, so the returned pointer survives growth of the
        // vector and stays valid until mOwned is cleared.
        mOwned.push_back(std::make_unique<Subtitle>());
        Subtitle* subtitle = mOwned.back().get();
        // In the flags, 1 lets the line begin its sequence and 2 lets it end it; 3 does both. They
        // are set before Display, together with the sequence name that identifies what is opened.
        subtitle->mFlags = flags;
        subtitle->mSequenceName = String(sequence);
        // The record is found by name, so an id without a record, such as 99, still gives a
        // handle, only one with no object behind it.
        subtitle->Display(controller, HandleLock<LanguageResource>(LanguageResource::NameForId(record)));
        return subtitle;
    }
    static void Step(Subtitle* subtitle, PlaybackController* controller, float contribution)
    {
        // Events come from comparing the controller's contribution with the one seen at the
        // previous call, so the new value must be in place before PeriodicCall runs. A change that
        // is undone between two calls goes unseen.
        controller->SetContribution(contribution);
        subtitle->PeriodicCall();
    }
    Log TakeLog()
    {
        Log log;
        // Swapping empties mLog in place. The recorders keep its address, and each expectation
        // then sees only the events since the last TakeLog.
        log.swap(mLog);
        return log;
    }

    Log mLog;
    std::vector<std::unique_ptr<Subtitle>> mOwned;
    ScriptJointsAlone mScriptJoints;
};

// Comparisons with this value are false, which makes it neither a rise from zero nor a fall to it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each case plays one line through a list of contributions and compares the whole log, so an extra
// event fails as surely as a missing one.
TEST_F(SubtitleEnv, ContributionEdgesDeliverEventsInOrder)
{
    struct Case {
        const char* name;
        int32_t record;
        uint32_t flags;
        bool generated;       // the mark on the top controller (a parent)
        int32_t dlgInstance;  // -1 for none
        std::vector<float> steps;
        Log events;
    };
    // Take the steps 1, not-a-number, 1, 0: the first raises "create 1", the second does nothing,
    // the third finds the line still active and raises no second create, and the last raises
    // "destroy 1". Sequence events do not need text: records 4 and 99 have none and still begin
    // and end, whereas hidden record 2 stays silent altogether.
    const Case cases[] = {
        {"plain", 1, 0, false, -1, {1.0f, 0.0f}, {"create 1", "destroy 1"}},
        {"both sequence flags", 1, 3, false, -1, {1.0f, 0.0f}, {"begin 1", "create 1", "destroy 1", "end 1"}},
        {"no second rise while active", 1, 0, false, -1, {0.5f, 1.0f, 0.0f}, {"create 1", "destroy 1"}},
        {"faded out and back", 1, 0, false, -1, {1.0f, 0.0f, 0.5f, 0.0f},
         {"create 1", "destroy 1", "create 1", "destroy 1"}},
        {"not a number fires neither edge", 1, 0, false, -1, {1.0f, kNaN, 1.0f, 0.0f}, {"create 1", "destroy 1"}},
        {"not a number first", 1, 0, false, -1, {kNaN, kNaN}, {}},
        {"hidden", 2, 3, false, -1, {1.0f, 0.0f}, {}},
        {"silent in an ordinary chore", 3, 0, false, -1, {1.0f, 0.0f}, {}},
        {"silent in a generated chore", 3, 0, true, -1, {1.0f, 0.0f}, {"create 1", "destroy 1"}},
        {"hidden even in a generated chore", 2, 0, true, -1, {1.0f, 0.0f}, {}},
        {"no display text", 4, 3, false, -1, {1.0f, 0.0f}, {"begin 1", "end 1"}},
        {"dialog instance not showing", 1, 0, false, 7, {1.0f, 0.0f}, {}},
        {"dialog instance showing", 1, 0, false, 8, {1.0f, 0.0f}, {"create 1", "destroy 1"}},
        {"no such record", 99, 3, false, -1, {1.0f, 0.0f}, {"begin 1", "end 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects id 1. This works because the previous case cleared its subtitle,
        // leaving the id free again.
        Subtitle::SetNextID(1);
        Ptr<PlaybackController> parent = Controller(10.0f);
        parent->SetContribution(1.0f);
        // The mark goes on the parent while the line's own controller stays unmarked, so the
        // silent record speaks only if the subtitle looks up the chain of parents.
        if (c.generated)
            parent->mFlags.Set(PlaybackController::eGenerated);
        Ptr<PlaybackController> line = Controller();
        line->SetParent(parent);
        if (c.dlgInstance != -1) {
            // The instance id travels as object data on the line's controller and must be attached
            // before Display, which copies it into mDlgInstanceID. Without it the subtitle holds
            // -1.
            auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New());
            id->mID = c.dlgInstance;
            line->AddObjData(id, Symbol("dialog_instance"));
        }
        Subtitle* subtitle = Owned(line, c.record, c.flags);
        EXPECT_EQ(subtitle->mDlgInstanceID, c.dlgInstance);
        for (float step : c.steps)
            Step(subtitle, line.Get(), step);
        EXPECT_EQ(TakeLog(), c.events);
        // Sequences are counted even where no text was shown, so this also covers the cases that
        // log "begin" and "end" alone.
        EXPECT_TRUE(Subtitle::GetOpenSequences().empty());
        mOwned.clear();
        EXPECT_EQ(TakeLog(), Log{}) << "an inactive line says nothing when it goes";
        Subtitle::ResetAll();
    }
}

// A line's subtitle ends with its voice: a chore's block may run on past the voice, and after a
// stall inside the line the sound card has played it out before the clock counted as much.
TEST_F(SubtitleEnv, ASubtitleEndsWithItsLinesVoiceNotWithItsBlock)
{
    // Both rounds run the same steps under a sound that reaches its end; only the voice mark
    // differs, so it alone decides which step raises "destroy 1".
    for (const bool voice : {true, false}) {
        SCOPED_TRACE(voice ? "a voice line" : "a sound that is no voice");
        Subtitle::SetNextID(1);
        Ptr<PlaybackController> line = Controller(2.0f);
        if (voice)
            line->mFlags.Set(PlaybackController::eVoice);
        Handle<SoundData> data;
        data.SetObjectByName(String("line.wav"));
        // The sound is attached to the line's controller, which is where the subtitle has to find
        // it.
        Sound* sound = Sound::PlayUnder(data, line.Get(), true);
        ASSERT_NE(sound, nullptr);
        Subtitle* subtitle = Owned(line, 1);
        Step(subtitle, line.Get(), 1.0f);
        // A repeated step at the same contribution shows that a voice still being heard does not
        // end the subtitle.
        Step(subtitle, line.Get(), 1.0f);
        EXPECT_EQ(TakeLog(), Log{"create 1"});
        // What the channel's end does: the voice has been heard to its end.
        sound->mbReachedEnd = true;
        // The contribution is still 1, so a destroy raised here can come only from the finished
        // voice and not from a falling edge.
        Step(subtitle, line.Get(), 1.0f);
        EXPECT_EQ(TakeLog(), voice ? Log{"destroy 1"} : Log{}) << "the block still runs";
        // The fall must not report the end twice: the voice line has already said "destroy 1",
        // while the other line says it only now.
        Step(subtitle, line.Get(), 0.0f);
        EXPECT_EQ(TakeLog(), voice ? Log{} : Log{"destroy 1"});
        mOwned.clear();
        line->Kill();
        Subtitle::ResetAll();
    }
}

// "begin" is raised when the first sequence opens and "end" when the last one closes, even though
// the two have different names. The end therefore carries id 2, the line that closed the last one,
// not id 1, which began.
TEST_F(SubtitleEnv, OverlappingSequencesBeginOnceAndEndWithTheLast)
{
    Ptr<PlaybackController> a = Controller();
    Ptr<PlaybackController> b = Controller();
    Subtitle* first = Owned(a, 1, 3, "a.chore");
    Subtitle* second = Owned(b, 1, 3, "b.chore");
    Step(first, a.Get(), 1.0f);
    Step(second, b.Get(), 1.0f);
    Step(first, a.Get(), 0.0f);
    // The first line has closed a.chore, but b.chore is still open, which is why no "end 1" was
    // raised.
    EXPECT_EQ(Subtitle::GetOpenSequences().size(), 1u);
    Step(second, b.Get(), 0.0f);
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1", "create 2", "destroy 1", "destroy 2", "end 2"}));

    // A hidden opening line opens nothing; the end-flagged line after it finds nothing to close.
    Ptr<PlaybackController> c = Controller();
    Ptr<PlaybackController> d = Controller();
    // These two share a sequence name and split the flags: record 2 would open it with flag 1, and
    // record 1 would close it with flag 2. They are the third and fourth subtitles, hence id 4 in
    // the log.
    Subtitle* hidden = Owned(c, 2, 1, "s.chore");
    Subtitle* closing = Owned(d, 1, 2, "s.chore");
    Step(hidden, c.Get(), 1.0f);
    EXPECT_TRUE(Subtitle::GetOpenSequences().empty());
    Step(closing, d.Get(), 1.0f);
    Step(closing, d.Get(), 0.0f);
    EXPECT_EQ(TakeLog(), (Log{"create 4", "destroy 4"}));
}

TEST_F(SubtitleEnv, ASecondDisplayEndsTheFirstWithItsEvents)
{
    Ptr<PlaybackController> first = Controller();
    Subtitle* subtitle = Owned(first, 1, 3);
    Step(subtitle, first.Get(), 1.0f);
    // Counted while the subtitle is hooked to the first controller's completion, so that the later
    // count shows exactly that one hook removed.
    const int32_t hooks = first->mCompletedCallbacks.GetCount();
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1"}));

    Ptr<PlaybackController> second = Controller();
    subtitle->Display(second, HandleLock<LanguageResource>(LanguageResource::NameForId(3)));
    EXPECT_EQ(TakeLog(), (Log{"destroy 1", "end 1"}));
    EXPECT_EQ(first->mCompletedCallbacks.GetCount(), hooks - 1);
    EXPECT_EQ(subtitle->mpController.Get(), second.Get());
    // The remembered contribution goes back to zero, or the new line's first rise would be taken
    // for a line already active.
    EXPECT_EQ(subtitle->mLastContribution, 0.0f);
    // The record moved with the display.
    ASSERT_NE(subtitle->mhLanguageResource.GetObject(), nullptr);
    EXPECT_EQ(subtitle->mhLanguageResource->mId, 3);
    // A leftover hold by the subtitle would show here as a count of 2.
    EXPECT_EQ(first->mRefCount, 1) << "only the test holds the first controller";

    // The controller's completion ends the display. A silent line speaks inside a generated chore,
    // but its stop is judged without the controller, where "Is Silent" hides it: no destroy, and
    // its sequence stays open until the next reset.
    second->mFlags.Set(PlaybackController::eGenerated);
    Step(subtitle, second.Get(), 1.0f);
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1"}));
    second->Complete();
    EXPECT_EQ(TakeLog(), Log{});
    EXPECT_EQ(Subtitle::GetOpenSequences().size(), 1u);
    // Completion lets go of the controller in both directions: the subtitle drops its pointer, and
    // the controller loses the hook.
    EXPECT_EQ(subtitle->mpController.Get(), nullptr);
    EXPECT_EQ(second->mCompletedCallbacks.GetCount(), 0);

    // An ordinary line's completion says that it went.
    Ptr<PlaybackController> third = Controller();
    // The silent line left its sequence open. "begin" is raised only when nothing is open, so
    // without this reset the third display would start without one.
    Subtitle::ResetAll();
    subtitle->Display(third, HandleLock<LanguageResource>(LanguageResource::NameForId(1)));
    Step(subtitle, third.Get(), 1.0f);
    third->Complete();
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1", "destroy 1", "end 1"}));
}

// The counter starts at kMaxID - 1, so the next two subtitles take kMaxID - 1 and kMaxID. It then
// wraps to 1, which is still in use, and moves on to 2.
TEST_F(SubtitleEnv, IdsWrapAndSkipLiveOnes)
{
    Ptr<PlaybackController> controller = Controller();
    Subtitle* one = Owned(controller, 1);
    Subtitle::SetNextID(Subtitle::kMaxID - 1);
    Subtitle* a = Owned(controller, 1);
    Subtitle* b = Owned(controller, 1);
    Subtitle* c = Owned(controller, 1);
    EXPECT_EQ(one->mID, 1);
    EXPECT_EQ(a->mID, Subtitle::kMaxID - 1);
    EXPECT_EQ(b->mID, Subtitle::kMaxID);
    EXPECT_EQ(c->mID, 2);
    EXPECT_EQ(Subtitle::FindByID(Subtitle::kMaxID), b);
    EXPECT_EQ(Subtitle::FindByID(3), nullptr);
    // The wrapped counter goes on from the last id given out: 2 was just taken, and nobody holds
    // 3.
    EXPECT_EQ(Subtitle::NewID(), 3);
}

// The choice goes by length less current time: at 2.0 and 3.5 of 4 seconds the lines have 2.0 and
// 0.5 left, so the second is flagged. In the last case the second has only 0.1 left but a
// contribution of zero, so the first is taken with its 0.5.
TEST_F(SubtitleEnv, AdvanceActiveFlagsTheLineThatEndsSoonest)
{
    struct Case {
        float firstTime, secondTime;
        bool secondActive;
        int flagged;  // 0 none, 1 or 2
    };
    const Case cases[] = {
        {2.0f, 3.5f, true, 2},   // 2.0 s and 0.5 s remaining
        {3.5f, 2.0f, true, 1},
        {3.0f, 3.0f, true, 1},   // a tie goes to the older
        {3.5f, 3.9f, false, 1},  // an inactive line is not a candidate
    };
    for (const Case& c : cases) {
        Ptr<PlaybackController> x = Controller(4.0f);
        Ptr<PlaybackController> y = Controller(4.0f);
        x->SetContribution(1.0f);
        y->SetContribution(c.secondActive ? 1.0f : 0.0f);
        x->SetTime(c.firstTime);
        y->SetTime(c.secondTime);
        Subtitle* first = Owned(x, 1);
        Subtitle* second = Owned(y, 1);
        // PeriodicCall has not run on either line, so activity is judged from the controllers'
        // present contributions, and the flag stays set for the checks below.
        Subtitle::AdvanceActive();
        EXPECT_EQ(first->mbAdvanceToEnd, c.flagged == 1) << c.firstTime << " " << c.secondTime;
        EXPECT_EQ(second->mbAdvanceToEnd, c.flagged == 2) << c.firstTime << " " << c.secondTime;
        // Lines from one case would otherwise remain candidates in the next.
        mOwned.clear();
    }
    mOwned.clear();
    Subtitle::AdvanceActive();  // nothing active: nothing happens
}

TEST_F(SubtitleEnv, TheJumpMovesTheTopControllerByTheLinesRemainingTime)
{
    Ptr<PlaybackController> chore = Controller(10.0f);
    Ptr<PlaybackController> line = Controller(4.0f);
    line->SetParent(chore);
    chore->SetTime(3.0f);
    line->SetTime(1.0f);
    // The line's time is read back rather than assumed to be 1. If it is 1, the chore moves from 3
    // to 3 + (4 - 1) = 6, well inside its length of 10.
    const float lineTime = line->mSyncTime;
    Subtitle* subtitle = Owned(line, 1);
    subtitle->SetAdvanceToEnd();
    // SetAdvanceToEnd only records the request; this call carries it out and clears it. Moving the
    // top controller keeps the rest of the chore in step with the line.
    subtitle->PeriodicCall();
    EXPECT_FALSE(subtitle->mbAdvanceToEnd);
    EXPECT_FLOAT_EQ(chore->mSyncTime, 3.0f + (4.0f - lineTime));

    // Without a controller the request waits.
    Subtitle waiting;
    waiting.SetAdvanceToEnd();
    waiting.PeriodicCall();
    EXPECT_TRUE(waiting.mbAdvanceToEnd);
}

TEST_F(SubtitleEnv, DisplayAgentFollowsTheLineAndStopsWithIt)
{
    // The scene frees, when it goes, the controllers nobody holds.
    ScopedJoints<SceneJoints> joints;
    joints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    Scene scene;
    Ptr<Agent> boy = Agent::Create(String("Boy"), &scene);
    // The girl belongs to no scene, so binding her later also shows that the chore keeps the scene
    // it already has.
    Ptr<Agent> girl = Agent::Create(String("Girl"), nullptr);
    ASSERT_TRUE(boy && girl);
    RenderObject_Text* boyText = AddText(*boy, &scene);
    RenderObject_Text* girlText = AddText(*girl, nullptr);
    Ptr<PlaybackController> chore = Controller(10.0f);
    Ptr<PlaybackController> line = Controller();
    line->SetParent(chore);
    Subtitle* subtitle = Owned(line, 1);

    subtitle->BindDisplayAgent(boy.Get());
    EXPECT_EQ(chore->GetScene().Get(), &scene) << "a chore without a scene takes the agent's";
    EXPECT_EQ(boyText->GetPlaybackController(), line.Get());
    subtitle->BindDisplayAgent(boy.Get());  // the same agent again changes nothing
    EXPECT_EQ(boyText->GetPlaybackController(), line.Get());
    // Changing agents must release the old agent's text first, or two texts would follow the same
    // line.
    subtitle->BindDisplayAgent(girl.Get());
    EXPECT_EQ(chore->GetScene().Get(), &scene);
    EXPECT_EQ(boyText->GetPlaybackController(), nullptr);
    EXPECT_EQ(girlText->GetPlaybackController(), line.Get());
    // Completion alone has to undo the binding on both sides, since nobody calls StopDisplay here.
    line->Complete();
    EXPECT_EQ(girlText->GetPlaybackController(), nullptr);
    EXPECT_EQ(subtitle->mpDisplayAgent.Get(), nullptr);

    // A destroyed agent is simply gone from the subtitle.
    Ptr<PlaybackController> next = Controller();
    subtitle->Display(next, HandleLock<LanguageResource>(LanguageResource::NameForId(1)));
    subtitle->BindDisplayAgent(boy.Get());
    EXPECT_EQ(boyText->GetPlaybackController(), next.Get());
    // The boy goes while still bound. StopDisplay must then cope with an agent that no longer
    // exists, and from here on the checks look only at the subtitle, not at boyText.
    Agent::Destroy(boy);
    subtitle->StopDisplay();
    EXPECT_EQ(subtitle->mpDisplayAgent.Get(), nullptr);
    Agent::Destroy(girl);
}

TEST_F(SubtitleEnv, LookupsByIdAndDialogInstance)
{
    Ptr<PlaybackController> quiet = Controller();
    Ptr<PlaybackController> speaking = Controller();
    // Both lines carry the same instance id, so only their contributions can tell them apart.
    for (PlaybackController* controller : {quiet.Get(), speaking.Get()}) {
        auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New());
        id->mID = 5;
        controller->AddObjData(id, Symbol("dialog_instance"));
    }
    speaking->SetContribution(1.0f);
    Subtitle* a = Owned(quiet, 1);
    Subtitle* b = Owned(speaking, 1);
    EXPECT_EQ(Subtitle::FindByID(a->mID), a);
    EXPECT_EQ(Subtitle::FindByID(b->mID), b);
    EXPECT_EQ(Subtitle::FindByID(0), nullptr);
    // The older subtitle has the same instance but contributes nothing, so the search must pass
    // over it. An id of -1, which marks a line outside any dialog instance, finds nothing.
    EXPECT_EQ(Subtitle::FindActiveByDlgInstance(5), b);
    EXPECT_EQ(Subtitle::FindActiveByDlgInstance(-1), nullptr);
}

// Create, destroy and begin are passed on without looking for the subtitle. Opening a sequence
// does need one, so nothing is opened here and EndSequence has nothing to close, which is why the
// log has no "end 12345".
TEST_F(SubtitleEnv, EventsForAnUnknownIdStillReachTheCallbacks)
{
    Subtitle::CallCreateCallbacks(12345);
    Subtitle::CallDestroyCallbacks(12345);
    Subtitle::BeginSequence(12345);  // nothing to open
    Subtitle::EndSequence(12345);
    EXPECT_EQ(TakeLog(), (Log{"create 12345", "destroy 12345", "begin 12345"}));
}

TEST_F(SubtitleEnv, ResetWarnsOfAnOpenSequenceAndForgetsIt)
{
    Ptr<PlaybackController> controller = Controller();
    // Flag 1 without flag 2 begins a sequence that this line will not end, leaving it for the
    // reset to find.
    Subtitle* subtitle = Owned(controller, 1, 1);
    Step(subtitle, controller.Get(), 1.0f);
    ASSERT_EQ(Subtitle::GetOpenSequences().size(), 1u);
    mCapture.Clear();
    Subtitle::ResetAll();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning, subtitle sequence description is active at time of reset"}));
    EXPECT_TRUE(Subtitle::GetOpenSequences().empty());
    EXPECT_EQ(subtitle->mpController.Get(), controller.Get()) << "the subtitles themselves are untouched";
    mCapture.Clear();
    // The second reset finds nothing open and must not warn, which shows that the first one really
    // forgot the sequence.
    Subtitle::ResetAll();
    EXPECT_TRUE(Lines().empty());
    // Forgetting a sequence is not ending it: the reset raises neither "destroy" nor "end".
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1"}));
}

TEST_F(SubtitleEnv, ALinePerformedInAChoreLivesAndDiesWithItsController)
{
    Ptr<PlaybackController> controller = Controller();
    FakeResourceBinding binding;
    binding.mpController = controller.Get();
    // These two binding bits arrive in the subtitle as its flags 1 and 2, giving 3 below.
    binding.mFlags = 0x100 | 0x200;
    binding.mChoreName = String("talk.chore");
    Ptr<LanguageResource> record = Game()->FindResource(1);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->PerformInChore(&binding), eMetaOp_Succeed);
    ASSERT_EQ(Subtitle::GetList().GetCount(), 1);
    // PerformInChore made this subtitle and the controller keeps it as object data, so it is not
    // in mOwned and the pointer must not be used once the controller is gone.
    Subtitle* subtitle = Subtitle::GetList().GetHead();
    EXPECT_EQ(subtitle->mFlags, 3u);
    EXPECT_EQ(subtitle->mSequenceName, String("talk.chore"));
    EXPECT_EQ(subtitle->mpController.Get(), controller.Get());
    EXPECT_EQ(subtitle->mhLanguageResource.GetObject(), record.Get());
    EXPECT_NE(controller->FindObjData(Sound::AnonymousName(subtitle), GetMetaClassDescription<Subtitle>()), nullptr);

    controller->SetContribution(1.0f);
    // Reaches the subtitle through the general periodic round, so this also shows that it is
    // registered there without any help from the test.
    Periodic::CallAll();
    controller->Kill();
    // The purge frees only controllers that nobody holds, so the test has to drop its own
    // reference first. The subtitle then goes with its controller.
    controller = nullptr;
    PlaybackController::PurgeUnreferenced();
    EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
    EXPECT_EQ(TakeLog(), (Log{"begin 1", "create 1", "destroy 1", "end 1"}));
}

TEST_F(SubtitleEnv, TypeDescriptionAndCopies)
{
    MetaClassDescription* type = GetMetaClassDescription<Subtitle>();
    std::vector<std::string> members;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.emplace_back(m->mpName);
    // Only these three members are described, in this order. Id, flags and contribution are not,
    // so code that walks the description does not see them.
    EXPECT_EQ(members, (std::vector<std::string>{"mpController", "mhLanguageResource", "mhLanguageRes"}));

    Ptr<PlaybackController> controller = Controller();
    Subtitle* source = Owned(controller, 1, 3, "talk.chore");
    controller->SetContribution(1.0f);
    source->PeriodicCall();
    // Throws away the source's own "begin" and "create", so the later empty log speaks for the
    // copy alone.
    TakeLog();
    HandleObjectInfo* entry = source->mhLanguageResource.GetHandleObjectInfo();
    ASSERT_NE(entry, nullptr);
    const int locks = entry->GetLockCount();

    auto* copy = static_cast<Subtitle*>(type->New());
    ASSERT_NE(copy, nullptr);
    // Destroy ends the object but leaves its memory, which CopyConstruct then builds into. Delete
    // at the end ends the copy and frees that memory.
    type->Destroy(copy);
    type->CopyConstruct(copy, source);
    // A copy takes over the record but not the playback: it gets a fresh id, no controller and a
    // contribution of zero, so its death cannot raise events in the source's name.
    EXPECT_NE(copy->mID, source->mID);
    EXPECT_EQ(copy->mpController.Get(), nullptr);
    EXPECT_EQ(copy->mLastContribution, 0.0f);
    EXPECT_EQ(copy->mhLanguageResource.GetHandleObjectInfo(), entry);
    EXPECT_EQ(copy->mFlags, 0u) << "the copy plays no part in the source's sequence";
    // The copy takes a lock of its own on the record and must give it back when deleted; the count
    // is checked again after Delete.
    EXPECT_EQ(entry->GetLockCount(), locks + 1);
    EXPECT_EQ(Subtitle::GetList().GetCount(), 2);
    EXPECT_EQ(Subtitle::FindByID(copy->mID), copy);
    copy->PeriodicCall();
    type->Delete(copy);
    EXPECT_EQ(Subtitle::GetList().GetCount(), 1);
    EXPECT_EQ(entry->GetLockCount(), locks);
    EXPECT_EQ(TakeLog(), Log{}) << "the copy never showed, so it never said anything";
    // The one remaining hook is the source's. Copying added none, and deleting the copy did not
    // remove it.
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 1);
}


}  // namespace subtitletest

namespace subtitletest {

// Sets up two lines for the script functions: id 1 shows record 1 at contribution 0.5 with a
// length of 2.5, and id 2 shows record 5 inside dialog instance 9. PeriodicCall has not run on
// either, so the first call on an active line still counts as its rise.
class SubtitleScripts : public SubtitleEnv {
protected:
    void SetUp() override
    {
        SubtitleEnv::SetUp();
        mLine = Controller(2.5f);
        mLine->SetContribution(0.5f);
        mSubtitle = Owned(mLine, 1);
        auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New());
        id->mID = 9;
        mInstanceLine = Controller();
        mInstanceLine->AddObjData(id, Symbol("dialog_instance"));
        mOther = Owned(mInstanceLine, 5);
        // The scripts below name the subtitles by the literal ids 1 and 2, so a different
        // numbering must stop the test here.
        ASSERT_EQ(mSubtitle->mID, 1);
        ASSERT_EQ(mOther->mID, 2);
    }
    std::string Eval(const std::string& expression)
    {
        // The value passes through a global so that it can be read back as text: nil becomes
        // "nil", and a script error is marked as such instead of passing for an empty answer.
        const std::string error = Run("r = " + expression);
        return error.empty() ? Global("r") : "error: " + error;
    }

    Ptr<PlaybackController> mLine;
    Ptr<PlaybackController> mInstanceLine;
    Subtitle* mSubtitle = nullptr;
    Subtitle* mOther = nullptr;
};

// An unknown id or an argument of the wrong kind is no script error. Text questions answer with an
// empty string, contribution and length with 0, and the rest with nil. Fractions are cut off, so
// 2.7 asks about subtitle 2, while 1e30 and 0/0 match nobody.
TEST_F(SubtitleScripts, LineQuestionsAndTheirEmptyAnswers)
{
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"SubtitleGetText(1)", "Hello there."},
        {"SubtitleGetText(1.9)", "Hello there."},  // truncated toward zero
        {"SubtitleGetTextComments(1)", "softly"},
        {"SubtitleGetTextComments(2)", "one, two"},
        {"SubtitleGetPrefix(1)", "GUIDE"},
        {"SubtitleGetPrefix(2)", ""},
        {"SubtitleGetContribution(1)", "0.5"},
        {"SubtitleGetLength(1)", "2.5"},
        {"SubtitleGetDlgInstanceID(1)", "nil"},
        {"SubtitleGetDlgInstanceID(2.7)", "9"},
        {"SubtitleGetAgentName(1)", ""},  // no actor map
        // Ids nobody has and arguments of the wrong kind.
        {"SubtitleGetText(3)", ""},
        {"SubtitleGetText(-1)", ""},
        {"SubtitleGetText('x')", ""},
        {"SubtitleGetText()", ""},
        {"SubtitleGetTextComments({})", ""},
        {"SubtitleGetPrefix(1e30)", ""},
        {"SubtitleGetAgentName(77)", ""},
        {"SubtitleGetContribution(77)", "0"},
        {"SubtitleGetLength(77)", "0"},
        {"SubtitleGetLength(0/0)", "0"},
        {"SubtitleGetDlgInstanceID(77)", "nil"},
        {"SubtitleAdvanceToEnd(77)", "nil"},
        {"SubtitleBindDisplayAgent(77, 'Nobody')", "nil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.result) << c.expression;

    // The preference is read at each question, not at Display, so the same subtitle changes its
    // answer at once. It governs the text only; the comments can be asked for either way.
    Prefs().SetKeyValue(Symbol("Strip director's comments"), false);
    EXPECT_EQ(Eval("SubtitleGetText(1)"), "[softly] Hello {wave} there.");
    EXPECT_EQ(Eval("SubtitleGetTextComments(1)"), "softly");
    Prefs().SetKeyValue(Symbol("Strip director's comments"), true);
    EXPECT_EQ(Eval("SubtitleGetText(1)"), "Hello there.");
}

TEST_F(SubtitleScripts, AgentNamesComeThroughTheActorMap)
{
    ActorAgentMapper map;
    // The map's key is "Guide" while the record's prefix is "GUIDE", so the look-up must not
    // depend on case.
    map.mActorAgentMap.SetKeyValue(Symbol("Guide"), String("guide_agent"));
    WriteResource("actors.aam", map);
    Prefs().SetKeyValue(Symbol("Actor to Agent Map"), String("actors.aam"));
    EXPECT_EQ(Eval("SubtitleGetAgentName(1)"), "guide_agent");
    mCapture.Clear();
    // Record 5 has no prefix: the map is still asked, and says that it has no such actor.
    EXPECT_EQ(Eval("SubtitleGetAgentName(2)"), "");
    // Stops the test if nothing was logged, since back() on an empty list is undefined.
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), " warning: unable to find agent for actor: ");
    mCapture.Clear();
    EXPECT_EQ(Eval("SubtitleGetAgentName(3)"), "");
    EXPECT_TRUE(Lines().empty()) << "no subtitle, no look-up";
}

TEST_F(SubtitleScripts, CallbacksReceiveEventsWithTheLineText)
{
    // Each callback asks for the text by id, so the line must still be findable when "destroy" and
    // "end" are raised.
    ASSERT_EQ(Run("events = {}\n"
                  "function Note(kind, id) table.insert(events, kind .. ' ' .. id .. ' ' .. SubtitleGetText(id)) end\n"
                  "function OnCreate(id) Note('create', id) end\n"
                  "function OnDestroy(id) Note('destroy', id) end\n"
                  "function OnBegin(id) Note('begin', id) end\n"
                  "function OnEnd(id) Note('end', id) end\n"
                  "function Unused(id) Note('unused', id) end\n"
                  "SubtitleSetCreateCallback('Unused')\n"
                  "SubtitleSetCreateCallback('OnCreate')\n"
                  "SubtitleSetDestroyCallback('OnDestroy')\n"
                  "SubtitleSetBeginSequenceCallback('OnBegin')\n"
                  "SubtitleSetEndSequenceCallback('OnEnd')\n"),
              "");
    // Setting a callback replaces the whole list: the recorder went with the first call and
    // 'Unused' with the second.
    EXPECT_EQ(Subtitle::GetCreateCallbacks().GetCount(), 1);
    mSubtitle->mFlags = 3;
    // The contribution has been 0.5 since SetUp, but this is the first call to see it, so it
    // counts as the rise.
    mSubtitle->PeriodicCall();
    Step(mSubtitle, mLine.Get(), 0.0f);
    EXPECT_EQ(Eval("table.concat(events, '|')"),
              "begin 1 Hello there.|create 1 Hello there.|destroy 1 Hello there.|end 1 Hello there.");
    EXPECT_EQ(TakeLog(), Log{}) << "the recorders were replaced";

    // nil installs a callback that does nothing; so does a name that names no function.
    ASSERT_EQ(Run("events = {} SubtitleSetCreateCallback(nil) SubtitleSetDestroyCallback('NoSuchFunction')"), "");
    EXPECT_EQ(Subtitle::GetCreateCallbacks().GetCount(), 1);
    EXPECT_EQ(Subtitle::GetDestroyCallbacks().GetCount(), 1);
    // The line still goes through all four events; only "begin" and "end" have script functions
    // left to record them.
    Step(mSubtitle, mLine.Get(), 1.0f);
    Step(mSubtitle, mLine.Get(), 0.0f);
    EXPECT_EQ(Eval("table.concat(events, '|')"), "begin 1 Hello there.|end 1 Hello there.");
}

TEST_F(SubtitleScripts, SkippingLines)
{
    mInstanceLine->SetContribution(1.0f);
    mLine->SetContribution(1.0f);
    mLine->SetTime(2.0f);  // 0.5 s left; the other line has 2
    // Only the line nearest its end is flagged, so one skip does not cut off the other active
    // line.
    ASSERT_EQ(Run("AdvanceActiveSubtitles()"), "");
    EXPECT_TRUE(mSubtitle->mbAdvanceToEnd);
    EXPECT_FALSE(mOther->mbAdvanceToEnd);
    ASSERT_EQ(Run("SubtitleAdvanceToEnd(2.2)"), "");
    EXPECT_TRUE(mOther->mbAdvanceToEnd);
    // This controller has no parent and is therefore its own top controller: from 0 it moves by
    // the 2 seconds remaining, to its end.
    mOther->PeriodicCall();
    EXPECT_FLOAT_EQ(mInstanceLine->mSyncTime, 2.0f);
}

TEST_F(SubtitleScripts, BindingAndUnbindingADisplayAgent)
{
    Ptr<Agent> boy = Agent::Create(String("Boy"), nullptr);
    RenderObject_Text* text = AddText(*boy, nullptr);
    // The second call names an agent that does not exist and must leave the first binding as it
    // was.
    ASSERT_EQ(Run("SubtitleBindDisplayAgent(1, 'Boy') SubtitleBindDisplayAgent(1, 'Nobody')"), "");
    EXPECT_EQ(mSubtitle->mpDisplayAgent.Get(), boy.Get());
    EXPECT_EQ(text->GetPlaybackController(), mLine.Get());
    // Unbinding works on the agent's text and leaves the subtitle's pointer alone. An unknown id
    // changes nothing.
    ASSERT_EQ(Run("SubtitleUnbindDisplayAgent(1, 'Boy') SubtitleUnbindDisplayAgent(77, 'Boy')"), "");
    EXPECT_EQ(mSubtitle->mpDisplayAgent.Get(), boy.Get()) << "the subtitle keeps its own binding";
    EXPECT_EQ(text->GetPlaybackController(), nullptr) << "the agent's text lets go";
    // A later stop resets the text again: a line bound anew meanwhile is let go as well.
    text->SetPlaybackController(mLine.Get());
    // The subtitle still remembers the boy, so stopping clears his text whatever was set on it
    // since the unbinding.
    mSubtitle->StopDisplay();
    EXPECT_EQ(text->GetPlaybackController(), nullptr);
    Agent::Destroy(boy);
}

}  // namespace subtitletest
