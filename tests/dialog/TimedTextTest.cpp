// Timed text and the dialog user interface: how long each line shows, which lines a sequence
// opens and closes, the run told when the lines are done, stopping, the chore mode, a voice played
// in the voice group, the user interface's lists and its lookups, and a run's background chores.
#include "CapturedAudio.h"
#include "ScriptedRunTest.h"

#include "foundation/Function1.h"
#include "language/scripted/DialogInstanceID.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "language/scripted/LanguageResource.h"
#include "language/Subtitle.h"
#include "dialog/scripted/DialogRuntimeServices.h"

#include "platform/audio/ToneFiles.h"
#include "sound/SoundSystem.h"
#include "services/EngineWiring.h"

namespace {

using namespace dlgtest;

// File-wide because the end callback is a plain function pointer with nowhere to keep state. The
// fixture's constructor empties it, so ids recorded in one test don't reach the next.
std::vector<int32_t> gEnded;
void RecordEnd(int32_t id)
{
    gEnded.push_back(id);
}

// Builds exchanges and solo-item runs by hand, without a dialog resource behind the run. Tests
// then drive time themselves, through PlayOut, Frame or direct periodic calls.
class TimedTextTest : public ScriptedRunTest {
protected:
    TimedTextTest()
    {
        gEnded.clear();
        // The texts are chosen for their lengths: record 1 has 40 characters, record 2 has 10, and
        // record 3 has 40 once the bracketed and braced parts are gone. Record 4 is empty, and
        // record 5 belongs to the actor the base fixture lists as one of the game's own.
        UseRecords({{1, "Maya", "0123456789012345678901234567890123456789"},
                    {2, "Maya", "0123456789"},
                    {3, "Maya", "[director's note] {ACT wave} Hello there, sailor friend, how are you?"},
                    {4, "Maya", ""},
                    {5, "NARRATOR", "The sea was calm."},
                    {6, "Maya", "Ahoy."},
                    {7, "Maya", "Bye."}});
    }

    // An exchange of the solo item "Gull" with a line per record.
    Ptr<DialogExchange> Exchange(std::initializer_list<int32_t> records)
    {
        // The item is made without records because MakeItem gives each record an exchange of its
        // own, while here all the records have to be lines of one exchange.
        Ptr<DialogItem> item = MakeItem("Gull", {}, mNextUID);
        // Keeps the ids of successive calls apart: the first item gets 3000 and its exchange 3100,
        // the next item 3101 and its exchange 3201.
        mNextUID += 100;
        Ptr<DialogExchange> exchange = item->AddNewExchange();
        exchange->mUID = mNextUID++;
        for (int32_t record : records)
            AddLine(*exchange, record);
        return exchange;
    }

    // A run of id that plays the item as its solo item, registered as running.
    DialogInstance* RunItem(int32_t id, const Ptr<DialogItem>& item)
    {
        auto* run = new DialogInstance(Handle<DialogResource>(), nullptr);
        run->mInstanceID = id;
        // The map entry is what lets GetDialogInstance(id) find the run. The tests keep using the
        // returned pointer after the run has ended, and don't delete it themselves.
        DialogManager::Get().mInstances[id] = run;
        // In place before the item executes, so an end at any later point lands in gEnded.
        run->mEndCallbacks.PushBack(new Function1<int32_t>(&RecordEnd));
        run->mpSoloItemInstance = new DialogItemInstance(item, String(), id, -998);
        run->mpSoloItemInstance->Execute();
        return run;
    }

    // Frames until the run ends (or the frames run out), each updating the run as the manager does.
    static void PlayOut(DialogInstance* run, float seconds, int frames)
    {
        // Frame goes first so that clocks and periodic texts have moved before the run looks at
        // them. Running out of frames is not reported, so callers check IsEnded themselves.
        for (int i = 0; i < frames && !run->IsEnded(); ++i) {
            Frame(seconds);
            run->Update();
        }
    }

    uint32_t mNextUID = 3000;
};

// The length is letters times seconds per letter, but not less than the minimum. The first row
// gives the default rate, 3 s / 40 = 0.075 s; ten letters at that rate come to 0.75 s, so the
// second row gets the one-second minimum instead.
TEST_F(TimedTextTest, ALineShowsForItsLengthInLettersOrTheMinimum)
{
    struct Case {
        int32_t record;
        float perLetter;  // 0: the default
        float minimum;    // 0: the default
        float seconds;
    };
    const Case cases[] = {
        {1, 0.0f, 0.0f, 3.0f},   // 40 letters
        {2, 0.0f, 0.0f, 1.0f},   // 10 letters: the minimum
        {3, 0.0f, 0.0f, 3.0f},   // markup stripped: 40 letters left
        {1, 0.1f, 0.0f, 4.0f},
        {2, 0.0f, 2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // Both keys go before each row, or the 0.1 s per letter of the fourth row would still hold
        // in the fifth, where a zero has to mean the default.
        Prefs().RemoveKey(Symbol("Timed Text Seconds Per Letter"));
        Prefs().RemoveKey(Symbol("Timed Text Min Seconds"));
        // Key changes are delivered in a pass of their own; this one delivers the removals before
        // the row's values are set.
        PropertySet::ProcessAllModified();
        if (c.perLetter > 0.0f)
            Prefs().SetKeyValue(Symbol("Timed Text Seconds Per Letter"), c.perLetter);
        if (c.minimum > 0.0f)
            Prefs().SetKeyValue(Symbol("Timed Text Min Seconds"), c.minimum);
        DialogUI::Get().AddTimedText(5, Exchange({c.record}));
        TimedText* text = DialogUI::Get().FindTimedText(5);
        ASSERT_NE(text, nullptr);
        // One call is enough for the line to have its controller. Calling the text directly leaves
        // the other periodic objects alone.
        text->PeriodicCall();
        ASSERT_NE(text->GetController(), nullptr);
        EXPECT_NEAR(text->GetController()->mLength, c.seconds, 1e-5f);
        EXPECT_TRUE(text->GetController()->IsActive());
        // Drops this row's text, so that FindTimedText(5) in the next row can't return it.
        DialogUI::Get().Reset();
    }
}

// A shown line's flags tell its place in the subtitle sequence: 1 opens it, 2 closes it, 3 does
// both for a lone line, and 0 is a line in the middle or outside.
TEST_F(TimedTextTest, TheFirstAndLastLinesWithTextOpenAndCloseTheSequence)
{
    struct Case {
        std::initializer_list<int32_t> records;
        std::vector<uint32_t> flags;
    };
    // In the first row the narrator's line is skipped, which leaves five subtitles for six
    // records. The empty ones get 0 at both ends, "Ahoy." opens with 1, record 2 lies between with
    // 0, and "Bye." closes with 2.
    const Case cases[] = {
        // The narrator's line is the game's own; the empty lines show, outside the sequence.
        {{4, 5, 6, 2, 7, 4}, {0, 1, 0, 2, 0}},
        {{6}, {3}},
        {{5, 6, 5}, {3}},
        {{4}, {0}},
    };
    for (const Case& c : cases) {
        DialogUI::Get().AddTimedText(8, Exchange(c.records));
        TimedText* text = DialogUI::Get().FindTimedText(8);
        ASSERT_NE(text, nullptr);
        std::vector<uint32_t> flags;
        // The limit of ten keeps a text that never finishes from hanging the test; the longest row
        // shows five lines.
        for (int line = 0; line < 10 && !text->IsFinished(); ++line) {
            // This call moves the text on to its next line. With none left it finishes instead,
            // hence the second check before the subtitle is read.
            text->PeriodicCall();
            if (text->IsFinished())
                break;
            ASSERT_NE(text->GetSubtitle(), nullptr);
            flags.push_back(text->GetSubtitle()->mFlags);
            EXPECT_EQ(text->GetSubtitle()->mDlgInstanceID, 8);
            // Started, past its end, completed.
            for (int update = 0; update < 3; ++update)
                PlaybackController::UpdateAll(10.0f, 10.0f);
        }
        EXPECT_EQ(flags, c.flags);
        EXPECT_TRUE(text->IsFinished());
        // The last line's controller is still there after the text has finished, and carries the
        // run's id as object data. That data is what ties a playing line to its run.
        ObjOwner::ObjData* id = text->GetController()->FindObjData(Symbol("dialog_instance"),
                                                                  GetMetaClassDescription<DialogInstanceID>());
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(static_cast<DialogInstanceID*>(id->mpObject)->mID, 8);
        // Finishing only marks the text; the user interface's own update deletes it. The pointer
        // must not be used after this call.
        DialogUI::Get().PeriodicCall();
        EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0) << "a finished text goes at the next update";
    }
}

TEST_F(TimedTextTest, ASoloItemWithoutChoreEndsWhenItsTextIsDone)
{
    HookAll();
    Ptr<DialogItem> item = MakeItem("Gull", {6});
    DialogInstance* run = RunItem(3, item);
    // Executing the item has already added the text, before any frame has run.
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 1);
    // Five letters last the one-second minimum, and ten frames of half a second allow five
    // seconds, which leaves room for the updates that close the line, the exchange and the item.
    PlayOut(run, 0.5f, 10);
    EXPECT_TRUE(run->IsEnded());
    EXPECT_EQ(gEnded, std::vector<int32_t>{3});
    EXPECT_EQ(run->GetSoloItemInstance(), nullptr);
    // Begins are told from the item inward and ends from the exchange outward, each once, with the
    // run's id.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item begin 3", "exchange begin 3", "exchange end 3", "item end 3"}));

    // Lines spoken only by the game's actors leave nothing to show: the first update ends it.
    gEnded.clear();
    // A uid of 800 keeps this item and its exchange, 801, apart from the first item's 500 and 501
    // in the same resource.
    Ptr<DialogItem> narrated = MakeItem("Narrated", {5}, 800);
    DialogInstance* second = RunItem(4, narrated);
    // The clocks are not moved: with no line to show, the periodic call alone finishes the text,
    // and the run's update then finds nothing left to wait for.
    Periodic::CallAll();
    second->Update();
    EXPECT_TRUE(second->IsEnded());
    EXPECT_EQ(gEnded, std::vector<int32_t>{4});
}

TEST_F(TimedTextTest, StoppedTextsEndTheirLineAndGoAtALaterUpdate)
{
    // Two texts share run 6 and one belongs to run 9, so the stop by id below has a text of
    // another run to leave alone.
    DialogUI::Get().AddTimedText(6, Exchange({6, 7}));
    DialogUI::Get().AddTimedText(6, Exchange({2}));
    DialogUI::Get().AddTimedText(9, Exchange({2}));
    TimedText* first = DialogUI::Get().FindTimedText(6);
    // Starts the texts, since a stop can only end a line that is already showing.
    Periodic::CallAll();
    ASSERT_NE(first->GetSubtitle(), nullptr);
    DialogUI::Get().StopTimedTexts(6);
    EXPECT_TRUE(first->GetSubtitle()->mbAdvanceToEnd);
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 3) << "stopped, not deleted";
    // A frame of 1.5 s is longer than any of these lines, which have ten letters or fewer and so
    // last the one-second minimum.
    for (int i = 0; i < 5; ++i)
        Frame(1.5f);
    // The second line of the first text was dropped; the other run's text ran its course too.
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0);
    // Asked by id, because the pointer taken earlier no longer refers to a living text.
    EXPECT_EQ(DialogUI::Get().FindTimedText(6), nullptr);
}

TEST_F(TimedTextTest, InChoreModeTheExchangePlaysAnEmptyGeneratedChore)
{
    // Has to be set before the item executes, since the generated chore is already playing when
    // RunItem returns. The fixture's reset turns the mode off again.
    TimedText::SetUseCreateChores(true);
    Ptr<DialogItem> item = MakeItem("Gull", {6});
    // The subtitle list is shared by the whole process, so the test compares counts instead of
    // expecting an empty list.
    const int subtitles = Subtitle::GetList().GetCount();
    DialogInstance* run = RunItem(2, item);
    EXPECT_EQ(mCapture.Count("Dialog Exchange \"Town.dlg:Gull has no chore!"), 1u);
    TimedText* text = DialogUI::Get().FindTimedText(2);
    ASSERT_NE(text, nullptr);
    // Holding a Ptr keeps the controller valid for the checks, whatever the run does with it.
    Ptr<PlaybackController> controller = text->GetChoreController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->HasAny(PlaybackController::eGenerated));
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_FLOAT_EQ(controller->mLength, 0.0f);
    // The generated chore hangs on its controller as object data and is found there by this name
    // and its type.
    EXPECT_NE(controller->FindObjData(Symbol("TimedText-generated chore"), GetMetaClassDescription<Chore>()), nullptr);
    PlayOut(run, 0.1f, 5);
    EXPECT_TRUE(run->IsEnded());
    EXPECT_EQ(Subtitle::GetList().GetCount(), subtitles) << "no text shown";
}

TEST_F(TimedTextTest, TheUserInterfaceCallsItsListsHeadToTailWithTheId)
{
    DialogUI& ui = DialogUI::Get();
    Hook(ui.mItemBeginCallbacks, "first");
    Hook(ui.mItemBeginCallbacks, "second");
    Hook(ui.mDlgEndCallbacks, "end");
    ui.CallItemBeginCallbacks(12);
    ui.CallDlgEndCallbacks(3);
    // Nothing is hooked to this list, so the call has to pass over an empty list and add no entry
    // to the log.
    ui.CallBranchBeginCallbacks(4);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"first 12", "second 12", "end 3"}));

    Run("function Test() end");
    ui.SetDlgTestCallback(String("Test"));
    EXPECT_NE(ui.GetDlgTestCallback(), 0);
    // A name without a function behind it clears the callback instead of keeping the earlier one;
    // 0 means none.
    ui.SetDlgTestCallback(String("NoSuchFunction"));
    EXPECT_EQ(ui.GetDlgTestCallback(), 0);
    // Set once more so that there is a reference to lose when the scripts shut down.
    ui.SetDlgTestCallback(String("Test"));
    DialogRuntimeServices::ClearDialogUICallbacks();
    ScriptManager::Shutdown();
    EXPECT_EQ(ui.GetDlgTestCallback(), 0) << "the scripts' end forgets the reference";
    // The fixture's destructor goes through the script manager again, so a new state replaces the
    // closed one. It lacks what the constructor defined, such as Log and Ruled.
    EXPECT_TRUE(ScriptManager::CreateState());
}

TEST_F(TimedTextTest, BackgroundChoresStackTheirPriorities)
{
    Handle<Chore> sea = MakeChore("sea.chore", 3.0f);
    sea->mbChoreBackgroundLoop = true;
    Handle<Chore> gulls = MakeChore("gulls.chore", 3.0f);
    gulls->mbChoreBackgroundFade = true;
    gulls->mbChoreBackgroundLoop = false;
    // This run lives on the stack and is not entered in the manager's map, so the manager has no
    // hold on it.
    DialogInstance run(Handle<DialogResource>(), nullptr);
    run.mInstanceID = 4;

    // Pushing the same name twice keeps one controller and stacks the priorities: -998, then -978
    // on top. The pop below uncovers -998 and leaves the chore in place.
    run.PushBGChore(String("sea.chore"), -998);
    run.PushBGChore(String("sea.chore"), -978);
    const DialogInstance::BGChoreState* state = run.GetBGChoreState(String("sea.chore"));
    ASSERT_NE(state, nullptr);
    // A Ptr of the test's own, because the controller is examined again after the run has dropped
    // its state.
    Ptr<PlaybackController> seaController = state->mChorePBC;
    ASSERT_NE(seaController, nullptr);
    EXPECT_EQ(seaController->mPriority, -978);
    EXPECT_TRUE(seaController->HasAny(PlaybackController::eLooping));
    EXPECT_TRUE(seaController->IsActive());
    run.PopBGChore(String("sea.chore"));
    EXPECT_EQ(seaController->mPriority, -998) << "the first pop restores the first priority";
    EXPECT_TRUE(run.HasBGChore(String("sea.chore")));

    run.PushBGChore(String("gulls.chore"), -968);
    Ptr<PlaybackController> gullController = run.GetBGChoreState(String("gulls.chore"))->mChorePBC;
    EXPECT_FALSE(gullController->HasAny(PlaybackController::eLooping));
    EXPECT_TRUE(gullController->HasAny(PlaybackController::eFadingIn));
    // Partly faded in: a fade out has something to fade.
    for (int i = 0; i < 3; ++i)
        PlaybackController::UpdateAll(0.1f, 0.1f);

    // Earlier output goes, so that the two lines checked below come from the removal alone.
    mCapture.Clear();
    // Removal runs from the newest push to the oldest, which is why the gulls are logged before
    // the sea.
    run.RemoveAllBGChores();
    EXPECT_FALSE(run.HasBGChore(String("sea.chore")));
    EXPECT_FALSE(run.HasBGChore(String("gulls.chore")));
    EXPECT_FALSE(seaController->IsActive()) << "without a fade it stops at once";
    EXPECT_TRUE(gullController->HasAny(PlaybackController::eFadingOut)) << "a faded chore fades out";
    const std::vector<ConsoleCapture::Line> lines = mCapture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // line and leaves the rest open.
    EXPECT_EQ(lines[0].text.rfind("Removing BG Chore: gulls.chore", 0), 0u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].channel, "");
    EXPECT_EQ(lines[1].text.rfind("Removing BG Chore: sea.chore", 0), 0u);
}

TEST_F(TimedTextTest, TheManagerFindsRunsAndTellsLinesWhoseChoreARunMakes)
{
    DialogRuntimeServices::Install();
    JointWiring::Fill();
    DialogManager& manager = DialogManager::Get();
    auto* running = new DialogInstance(Handle<DialogResource>(), nullptr);
    auto* waiting = new DialogInstance(Handle<DialogResource>(), nullptr);
    auto* pending = new DialogInstance(Handle<DialogResource>(), nullptr);
    // A run can sit in one of three places: the running map, the single starting slot or the
    // pending table. One is put in each by hand, and the lookup by id has to search them all.
    manager.mInstances[2] = running;
    manager.mStartingID = 5;
    manager.mStarting.mpInstance = waiting;
    manager.mPendingRuns[7].mpInstance = pending;
    EXPECT_EQ(manager.GetDialogInstance(2), running);
    EXPECT_EQ(manager.GetDialogInstance(5), waiting);
    EXPECT_EQ(manager.GetDialogInstance(7), pending);
    EXPECT_EQ(manager.GetDialogInstance(-1), nullptr);
    // The search the other way, from pointer to id; a null run gives -1, the id that also finds no
    // run.
    EXPECT_EQ(manager.GetInstanceID(pending), 7);
    EXPECT_EQ(manager.GetInstanceID(nullptr), -1);

    // A line of a run shows its subtitle once the run is spoken; a line of no run always shows.
    const auto lineOf = [](int32_t run) {
        Ptr<PlaybackController> controller = new PlaybackController();
        auto* id = static_cast<DialogInstanceID*>(GetMetaClassDescription<DialogInstanceID>()->New());
        id->mID = run;
        // Display reads this object data to learn the line's run, as the check of mDlgInstanceID
        // below shows.
        controller->AddObjData(id, Symbol("dialog_instance"));
        return controller;
    };
    // Run 5 is the waiting one; no run has the id 6, so the second subtitle counts as a line of no
    // run.
    Subtitle ofWaiting, ofNone;
    ofWaiting.Display(lineOf(5), HandleLock<LanguageResource>(LanguageResource::NameForId(6)));
    ofNone.Display(lineOf(6), HandleLock<LanguageResource>(LanguageResource::NameForId(6)));
    ASSERT_EQ(ofWaiting.mDlgInstanceID, 5);
    // The flag is changed after Display, so hiding follows the run's present state and not the one
    // at the time the line was shown.
    waiting->SetSpoken(false);
    EXPECT_TRUE(ofWaiting.IsHidden());
    EXPECT_FALSE(ofNone.IsHidden());
    waiting->SetSpoken(true);
    EXPECT_FALSE(ofWaiting.IsHidden());

    // A line a chore performs while the manager makes a run's chore belongs to that run; at any
    // other time it belongs to none.
    Chore chore;
    chore.mName = String("talk.chore");
    chore.AddAgent();
    ChoreResource* resource = chore.AddResource();
    resource->mFlags.mFlags = 0x2;  // no voice or lip sync: the line alone
    ChoreAgentInst performer;
    performer.Init(chore.GetAgent(0), nullptr);
    performer.mpCurrentResource = resource;
    ChoreResourceBinding* binding = &performer;
    const HandleLock<LanguageResource> line(LanguageResource::NameForId(6));
    ASSERT_NE(line.GetObject(), nullptr);
    const auto runOfPerformedLine = [&] {
        // A new controller for each performance, so that the id left by an earlier one can't be
        // found by mistake.
        performer.mpCurrentController = new PlaybackController();
        line.GetObject()->PerformInChore(binding);
        const ObjOwner::ObjData* data = performer.mpCurrentController->FindObjData(
            Symbol("dialog_instance"), GetMetaClassDescription<DialogInstanceID>());
        const int32_t run =
            data != nullptr && data->mpObject != nullptr ? static_cast<const DialogInstanceID*>(data->mpObject)->mID : -1;
        performer.mpCurrentController->Kill();
        performer.mpCurrentController = nullptr;
        return run;
    };
    EXPECT_EQ(runOfPerformedLine(), -1);
    // Stands for the time during which the manager makes the chore of run 2. The same performance
    // that gave -1 above now carries 2.
    manager.mChoreInstanceID = 2;
    EXPECT_EQ(runOfPerformedLine(), 2);
    // Back to no run, so that nothing performed later is counted as run 2's.
    manager.mChoreInstanceID = -1;
}

// A voice plays in the voice group for as long as its recording, whatever the line's length.
class TimedTextVoiceTest : public TimedTextTest {
protected:
    void SetUp() override { ASSERT_TRUE(mAudio.Start()); }
    void TearDown() override
    {
        // The sounds go with their controllers, before the audio system.
        DialogUI::Get().Reset();
        // The fixture's destructor kills the controllers too, but it runs after TearDown, when the
        // audio system is already shut down.
        PlaybackController::KillAll();
        ShutdownAudio();
    }

    CapturedAudio mAudio;
};

TEST_F(TimedTextVoiceTest, AVoicedLineShowsForItsRecording)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 0.5, 2.0, 22050, 1), 1, 22050);
    // The recording is found by the line's record number, so it is named 2.wav and has to exist
    // before the line opens.
    mAudio.mFolder.Write("2.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    DialogUI::Get().AddTimedText(5, Exchange({2}));
    TimedText* text = DialogUI::Get().FindTimedText(5);
    text->PeriodicCall();
    PlaybackController* controller = text->GetController();
    ASSERT_NE(controller, nullptr);
    EXPECT_NEAR(controller->mLength, 2.0f, 0.02f) << "not the one second its ten letters give";
    EXPECT_TRUE(controller->HasAny(PlaybackController::eVoice));
    // Controllers are updated before the audio in each step, so that the voice they play has
    // reached the audio system by the time the log is read.
    for (int i = 0; i < 4; ++i) {
        PlaybackController::UpdateAll(0.1f, 0.1f);
        UpdateAudio(0.1f);
    }
    const std::string log = mAudio.StopAndReadLog();
    // The log entry names both the file and the group it played in, which proves the voice group
    // and not just the length.
    EXPECT_NE(log.find(" start 2.wav voice"), std::string::npos) << log;
}

}  // namespace
