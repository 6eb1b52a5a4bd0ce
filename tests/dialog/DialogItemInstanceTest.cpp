// The item instance: which exchange each playback mode plays next, with exchanges that fail their
// rule or are gone; the state set it keeps and prunes, saved and reloaded mid-shuffle and read
// back when damaged; the order of its callbacks, scripts and rule actions; its exchange chore.
#include "ScriptedRunTest.h"

#include "dialog/scripted/DialogResource.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "meta/MetaContainerTypes.h"

#include <algorithm>

namespace {

using namespace dlgtest;
using Mode = DialogItem::EnumPlaybackMode;

// UseDraws fills this list from the front and ItemScriptedDraw reads it in a circle, so a list
// must hold between one value and eight.
int32_t gItemDraws[8];
int gDrawCount = 0;
int gDrawAt = 0;
int32_t ItemScriptedDraw()
{
    // The modulo starts the list over when it runs out, so a single 0 answers each draw of a test
    // with 0 however many are asked for.
    const int32_t draw = gItemDraws[gDrawAt % gDrawCount];
    ++gDrawAt;
    return draw;
}
void UseDraws(std::initializer_list<int32_t> draws)
{
    gDrawCount = 0;
    gDrawAt = 0;
    for (int32_t draw : draws)
        gItemDraws[gDrawCount++] = draw;
    // The scripted source stays in place for later draws, so a test that wants the seeded
    // generator has to put a null source back first.
    Random::SetSourceForTest(&ItemScriptedDraw);
}

// The helpers build a new instance for each play or query. What one play leaves for the next
// therefore travels through the item's kept state set, not through an instance.
class DialogItemInstanceTest : public ScriptedRunTest {
protected:
    // Counts calls through a member function, so a test can tell one end callback from none or
    // two.
    struct EndCounter {
        void OnEnd(const PlaybackController&) { ++mEnded; }
        int mEnded = 0;
    };

    DialogItemInstanceTest()
    {
        // Records 1 to 3 are spoken lines, and 20 and 21 are choice texts. Tests refer to them by
        // these ids.
        UseRecords({{1, "Maya", "First line."},
                    {2, "Maya", "Second."},
                    {3, "Maya", "Third."},
                    {20, "", "Ask about boats"},
                    {21, "", "Boats!"}});
    }

    // Plays the item once as a run would, ending its exchange at once; the index played or "-".
    std::string PlayOnce(const Ptr<DialogItem>& item)
    {
        DialogItemInstance instance(item, String(), 9, -988);
        instance.Execute();
        // The index has to be read before Finish and Update, because ending an exchange moves it
        // on to the next one. An item that starts no exchange gives "-", which keeps one character
        // for each play in the joined string.
        const std::string played = instance.mbExchangeStarted ? std::to_string(instance.GetCurrentExchangeIndex()) : "-";
        instance.Finish(true);
        instance.Update();
        EXPECT_TRUE(instance.IsDone());
        return played;
    }
    std::string PlayTimes(const Ptr<DialogItem>& item, int times)
    {
        std::string played;
        for (int i = 0; i < times; ++i)
            played += PlayOnce(item);
        return played;
    }
    bool Visible(const Ptr<DialogItem>& item)
    {
        // Nothing is executed here, so the answer comes from what earlier plays of the item left
        // behind and the query does not use up an exchange.
        DialogItemInstance instance(item, String(), 9, 0);
        return instance.IsVisible();
    }
};

TEST_F(DialogItemInstanceTest, EachModeWalksItsExchangesPastUnavailableAndMissingOnes)
{
    UseDraws({0});  // every pick takes the first candidate
    enum Pattern { kAllAvailable, kMiddleFails, kFirstMissing };
    struct Case {
        int32_t mode;
        Pattern pattern;
        const char* played;
        bool visible;
    };
    // Draw 0 makes the shuffle modes walk in list order, so they share their strings with the
    // sequential ones. With the middle exchange failing, looping gives 0, 2, 0, 2, while
    // repeat-final stays on 2 once it gets there. Die-off runs dry and hides the item. The last
    // mode stays on index 0 in these cases, and when that exchange is gone nothing plays although
    // the item stays visible.
    const Case cases[] = {
        {Mode::eSequentialLooping, kAllAvailable, "012012", true},
        {Mode::eSequentialLooping, kMiddleFails, "020202", true},
        {Mode::eSequentialLooping, kFirstMissing, "121212", true},
        {Mode::eSequentialRepeatFinal, kAllAvailable, "012222", true},
        {Mode::eSequentialRepeatFinal, kMiddleFails, "022222", true},
        {Mode::eSequentialRepeatFinal, kFirstMissing, "122222", true},
        {Mode::eSequentialDieOff, kAllAvailable, "012---", false},
        {Mode::eSequentialDieOff, kMiddleFails, "02----", false},
        {Mode::eSequentialDieOff, kFirstMissing, "12----", false},
        {Mode::eShuffleRepeatAll, kAllAvailable, "012012", true},
        {Mode::eShuffleRepeatAll, kMiddleFails, "020202", true},
        {Mode::eShuffleRepeatAll, kFirstMissing, "121212", true},
        {Mode::eShuffleRepeatFinal, kAllAvailable, "012222", true},
        {Mode::eShuffleRepeatFinal, kMiddleFails, "022222", true},
        {Mode::eShuffleRepeatFinal, kFirstMissing, "122222", true},
        {Mode::eShuffleDieOff, kAllAvailable, "012---", false},
        {Mode::eShuffleDieOff, kMiddleFails, "02----", false},
        {Mode::eShuffleDieOff, kFirstMissing, "12----", false},
        {Mode::eFirstThenShuffleRepeatRemaining, kAllAvailable, "000000", true},
        {Mode::eFirstThenShuffleRepeatRemaining, kMiddleFails, "000000", true},
        {Mode::eFirstThenShuffleRepeatRemaining, kFirstMissing, "------", true},
    };
    // State is kept under the item's uid, so each case needs its own or it would go on from where
    // the case before it stopped. An item takes the given uid and its exchanges the ones after it,
    // and a step of 10 leaves room for the three.
    uint32_t uid = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " pattern " << int(c.pattern));
        Ptr<DialogItem> item = MakeItem("Gull", {1, 2, 3}, uid);
        uid += 10;
        item->mPlaybackMode.mVal = c.mode;
        if (c.pattern == kMiddleFails)
            SetRule(*item->GetExchange(1), false);
        // The exchange leaves the resource but its id stays in the item's list, so the other two
        // keep indices 1 and 2, as the expected strings show.
        if (c.pattern == kFirstMissing)
            mResource.RemoveResExchange(item->mExchanges[0]);
        // Dropping earlier messages makes the warning count below belong to this case alone.
        mCapture.Clear();
        EXPECT_EQ(PlayTimes(item, 6), c.played);
        EXPECT_EQ(Visible(item), c.visible);
        if (c.pattern == kFirstMissing && c.mode != Mode::eFirstThenShuffleRepeatRemaining) {
            EXPECT_GT(mCapture.Count("Warning, error retrieving exchange ptr in DialogItemInstance::AdvanceToNextExchange"), 0u);
        }
    }
}

TEST_F(DialogItemInstanceTest, ANewShuffleCycleNeverOpensWithTheExchangeJustPlayed)
{
    // The first pick takes the last candidate, every later one the first.
    UseDraws({32767, 0, 0, 0, 0, 0, 0, 0});
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2});
    item->mPlaybackMode.mVal = Mode::eShuffleRepeatAll;
    // The first cycle plays 1, then the remaining 0. At the start of the second cycle 0 has just
    // played, so the first candidate is 1 and 0 follows. If 0 were allowed to open that cycle, the
    // same draws would give "1001".
    EXPECT_EQ(PlayTimes(item, 4), "1010");
}

TEST_F(DialogItemInstanceTest, ASeedRepeatsTheShuffle)
{
    // Each run restores the seeded generator, seeds it alike and takes a new uid. With a shared
    // uid the second run would start from the first one's shuffle state and could differ despite
    // the equal seed.
    auto run = [this](uint32_t uid) {
        Random::SetSourceForTest(nullptr);
        Random::Seed(1234);
        Ptr<DialogItem> item = MakeItem("Gull", {1, 2, 3}, uid);
        item->mPlaybackMode.mVal = Mode::eShuffleRepeatAll;
        return PlayTimes(item, 9);
    };
    const std::string first = run(2000);
    EXPECT_EQ(run(3000), first);
    // Each cycle of three plays every exchange once.
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Sorting drops the order within a cycle and keeps its members: "201" becomes "012", while
        // a repeat such as "200" would become "002" and fail.
        std::string part = first.substr(size_t(cycle) * 3, 3);
        std::sort(part.begin(), part.end());
        EXPECT_EQ(part, "012") << first;
    }
}

TEST_F(DialogItemInstanceTest, PickIndexSpreadsTheDrawOverTheCandidates)
{
    // The picks match draw * n / 32768 rounded down. For three candidates, 10922 gives 32766 /
    // 32768, so 0, and 10923 gives 32769 / 32768, so 1. The largest draw, 32767, must still give n
    // - 1 and not n, which would be past the last candidate.
    const struct {
        int32_t draw;
        int32_t n;
        int32_t pick;
    } cases[] = {{0, 3, 0}, {10922, 3, 0}, {10923, 3, 1}, {32766, 3, 2}, {32767, 3, 2}, {32767, 1, 0}, {16384, 2, 1}};
    for (const auto& c : cases) {
        UseDraws({c.draw});
        EXPECT_EQ(DialogItemInstance::PickIndex(c.n), c.pick) << c.draw << " of " << c.n;
    }
}

TEST_F(DialogItemInstanceTest, TheShuffleStateSurvivesASaveAndReload)
{
    UseDraws({0});
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2, 3});
    item->mPlaybackMode.mVal = Mode::eShuffleRepeatAll;
    EXPECT_EQ(PlayTimes(item, 2), "01");
    Frame(0.0f);
    // The manager works through its queued state sets before the save, so what is written is the
    // state after pruning.
    DialogManager::Get().Update();

    const Bytes saved = Write(Runtime());
    Runtime().ClearAll();
    Frame(0.0f);
    // The state has to be gone here, otherwise the checks after the read could pass on what was
    // still in memory.
    EXPECT_EQ(StateOf(*item), nullptr);
    ASSERT_TRUE(Read(saved, Runtime()));
    PropertySet* state = StateOf(*item);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->ExistKey(Symbol("sp_1"), false));
    // The cycle goes on where it was: 2 is the one exchange it has not played.
    EXPECT_EQ(PlayTimes(item, 4), "2012");
}

TEST_F(DialogItemInstanceTest, ADamagedStateGivesNoExchangeOrTheDefaultUntilReset)
{
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2});
    item->mPlaybackMode.mVal = Mode::eShuffleRepeatAll;
    UseDraws({0});
    EXPECT_EQ(PlayTimes(item, 1), "0");
    PropertySet* state = StateOf(*item);
    ASSERT_NE(state, nullptr);
    // An index past the exchanges and a visibility stored as an int.
    state->SetKeyValue(Symbol("dlg current exchange index"), int32_t(7));
    // Read as a bool this 0 would hide the item. The type does not match, so the value is ignored
    // and the default, visible, applies.
    state->SetKeyValue(Symbol("dlg visible"), int32_t(0));
    state->SetKeyValue(Symbol("sp_5"), true);
    EXPECT_TRUE(Visible(item)) << "a key of another type reads the default";
    // Index 7 is outside the two exchanges, so no exchange starts. The plays do not repair the
    // index either, which is why the second one gives "-" as well.
    EXPECT_EQ(PlayTimes(item, 2), "--");
    // The reset also forgets that 0 was played, so the item begins at 0 again and does not go on
    // with 1.
    DialogItemInstance(item, String(), 9, 0).ResetState();
    EXPECT_EQ(PlayTimes(item, 2), "01");
}

TEST_F(DialogItemInstanceTest, DestroyingPrunesTheStateSetToWhatDiffersFromTheDefaults)
{
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2});
    // The runtime set files an item's state under its uid written as a decimal number, so the test
    // can look for the key without creating anything.
    const Symbol key(std::to_string(uint32_t(item->mUID)).c_str());
    {
        // A look that changes nothing leaves no state behind.
        DialogItemInstance probe(item, String(), 9, 0);
        EXPECT_TRUE(probe.IsPlayable());
    }
    Frame(0.0f);
    DialogManager::Get().Update();
    Frame(0.0f);
    EXPECT_FALSE(Runtime().ExistKey(key, false));

    EXPECT_EQ(PlayTimes(item, 1), "0");
    Frame(0.0f);
    PropertySet* state = StateOf(*item);
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->ExistKey(Symbol("dlg visible"), false)) << "equal to the default";
    EXPECT_TRUE(state->ExistKey(Symbol("dlg current exchange index"), false));
    EXPECT_TRUE(state->ExistKey(Symbol("dlg used exchange IDs"), false));
    // Destroying the instance drops the keys equal to their defaults and queues the set. Whether
    // the set itself goes is decided later, in the manager's update.
    EXPECT_EQ(DialogManager::Get().GetNumStateSetsToPrune(), 1);
    DialogManager::Get().Update();
    EXPECT_EQ(DialogManager::Get().GetNumStateSetsToPrune(), 0);
    EXPECT_TRUE(Runtime().ExistKey(key, false)) << "a set that still holds keys stays";

    // Back at the start: every key equals its default, and the queued set goes at the update.
    DialogItemInstance(item, String(), 9, 0).SetCurrentExchangeIndex(0);
    state->RemoveKey(Symbol("dlg used exchange IDs"));
    Frame(0.0f);
    DialogManager::Get().Update();
    Frame(0.0f);
    EXPECT_FALSE(Runtime().ExistKey(key, false));
}

TEST_F(DialogItemInstanceTest, CallbacksScriptsAndRuleActionsRunInTheirOrder)
{
    HookAll();
    Handle<Chore> talk = MakeChore("talk.chore", 1.0f);
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2});
    item->mEnterScript = "Log('item enter')";
    // Each exit script tells which rules have acted by then.
    item->mExitScript = "Log('item exit') if Ruled('Item Acted') then Log('item rule acted') end";
    // Both flags start false and are set by the rule actions, so an exit script that finds its
    // flag true proves the action ran before it.
    GameLogic().SetKeyValue(Symbol("Item Acted"), false);
    SetRule(*item, true, "item", "Item Acted");
    Ptr<DialogExchange> exchange = item->GetExchange(0);
    exchange->mEnterScript = "Log('exchange enter')";
    exchange->mExitScript = "Log('exchange exit') if Ruled('Exchange Acted') then Log('exchange rule acted') end "
                            "if Ruled('Item Acted') then Log('item rule acted') end";
    exchange->mhChore = talk;
    exchange->mExitTrigger = 2;
    GameLogic().SetKeyValue(Symbol("Exchange Acted"), false);
    SetRule(*exchange, true, "exchange", "Exchange Acted");

    DialogItemInstance instance(item, String(), 7, 0);
    instance.Execute();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item begin 7", "item enter", "exchange begin 7", "exchange enter"}));
    ASSERT_NE(instance.GetChoreController(), nullptr);
    // The chore lasts 1.0 and each frame adds 0.1, so about ten frames are enough. The limit of 30
    // makes an item that does not finish fail the test instead of hanging it.
    for (int frame = 0; frame < 30 && !instance.IsDone(); ++frame) {
        Frame(0.1f);
        instance.Update();
    }
    EXPECT_TRUE(instance.IsDone());
    // Each rule acts before its own element's exit script. The exchange's script would also log
    // the item's rule if it had acted by then, so the missing entry shows that the item's action
    // waits until the exchange has ended.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"exchange end 7", "exchange exit", "exchange rule acted",
                                                   "item exit", "item rule acted", "item end 7"}));
    EXPECT_EQ(instance.GetExitTrigger(), 2);
    // The index has already moved from 0 to 1, so the next play of the item would take the second
    // exchange.
    EXPECT_EQ(instance.GetCurrentExchangeIndex(), 1);
}

TEST_F(DialogItemInstanceTest, AnExchangePlayedAgainCallsTheRepeatedCallbackInsteadOfRecordingIt)
{
    Run("function Repeated(uid) Log('repeated ' .. uid) end");
    DialogManager::Get().SetExchangeRepeatedCallback(String("Repeated"));
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2}, 600);
    // The item has uid 600 and its exchanges 601 and 602. The third play comes back to 601, which
    // is in the used list by then, so the callback gets 601 and the list stays at two entries.
    EXPECT_EQ(PlayTimes(item, 3), "010");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"repeated 601"});
    DCArray<ULong32> used;
    ASSERT_TRUE(StateOf(*item)->GetKeyValue(Symbol("dlg used exchange IDs"), used, 0));
    ASSERT_EQ(used.GetSize(), 2);
    EXPECT_EQ(used[0].mValue, 601u);
    EXPECT_EQ(used[1].mValue, 602u);
}

TEST_F(DialogItemInstanceTest, TheExchangeLinkWinsOverTheItemLinkWithAWarning)
{
    struct Case {
        const char* itemLink;
        const char* exchangeLink;
        const char* jump;
        bool warned;
    };
    const Case cases[] = {
        {"", "", "", false},
        {"Harbour", "", "Harbour", false},
        {"", "Docks", "Docks", false},
        {"Harbour", "Docks", "Docks", true},
    };
    uint32_t uid = 700;
    for (const Case& c : cases) {
        Ptr<DialogItem> item = MakeItem("Gull", {1}, uid);
        uid += 10;
        item->mBranchLink = c.itemLink;
        item->GetExchange(0)->mBranchLink = c.exchangeLink;
        mCapture.Clear();
        DialogItemInstance instance(item, String(), 9, 0);
        instance.Execute();
        instance.Finish(true);
        instance.Update();
        // The preset value shows that IsDone writes the string even when there is no link. Left
        // empty, the first case would pass without any write.
        String jump("unset");
        ASSERT_TRUE(instance.IsDone(jump));
        EXPECT_EQ(jump, c.jump);
        // The text names both links, so it can match in the last case only, and there it must
        // appear exactly once.
        EXPECT_EQ(mCapture.Count("Warning, item Gull has branch jump for both item (Harbour) and exchange (Docks), "
                                 "using exchange"),
                  c.warned ? 1u : 0u);
    }
}

TEST_F(DialogItemInstanceTest, TheExchangeChorePlaysOnItsOwnControllerAndEndsWithTheInstance)
{
    Handle<Chore> talk = MakeChore("talk.chore", 5.0f);
    Ptr<DialogItem> item = MakeItem("Gull", {1});
    item->GetExchange(0)->mhChore = talk;
    Map<String, String> remap;
    remap[String("maya_agent")] = String("maya_double");
    DialogManager::Get().SetChoreAgentRemap(remap);

    // The instance is on the heap so that the test can destroy it while the chore is still
    // running. The controller pointer taken below keeps the controller alive for the checks
    // afterwards.
    auto* instance = new DialogItemInstance(item, String(), 4, 0);
    instance->Execute();
    Ptr<PlaybackController> controller = instance->GetChoreController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mPriority, 9900);
    EXPECT_FALSE(controller->HasAny(PlaybackController::eLooping));
    EXPECT_TRUE(controller->IsActive());
    EXPECT_FLOAT_EQ(controller->mLength, 5.0f);
    EXPECT_EQ(DialogManager::Get().mChoreInstanceID, -1) << "set only while the chore is made";
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0);

    EndCounter counter;
    controller->mEndCallbacks.PushBack(new Method1<EndCounter, PlaybackController>(&counter, &EndCounter::OnEnd));
    delete instance;
    // The chore has length 5 and no frame has passed, so the one end call comes from destroying
    // the instance.
    EXPECT_EQ(counter.mEnded, 1);
    EXPECT_FALSE(controller->IsActive());
    EXPECT_TRUE(controller->HasAny(PlaybackController::eDone));
    // The callback points at the local counter, which is destroyed before the controller pointer
    // declared above it. It is taken off the list by an equal Method1 so that the controller does
    // not keep a pointer to a dead object.
    FunctionBase::RemoveFromList(controller->mEndCallbacks,
                                 Method1<EndCounter, PlaybackController>(&counter, &EndCounter::OnEnd));
}

TEST_F(DialogItemInstanceTest, AnUnplayableItemFinishesWithoutCallbacks)
{
    HookAll();
    Ptr<DialogItem> item = MakeItem("Gull", {1});
    item->mEnterScript = "Log('item enter')";
    SetRule(*item, false);
    DialogItemInstance instance(item, String(), 3, 0);
    EXPECT_FALSE(instance.IsPlayable());
    instance.Execute();
    instance.Update();
    EXPECT_TRUE(instance.IsDone());
    // The failed rule is met before anything is announced: Execute and one update finish the item
    // with neither a begin nor an end entry.
    EXPECT_TRUE(TakeLog().empty());

    // An item without exchanges plays: its callbacks and scripts run, no exchange does.
    Ptr<DialogItem> empty = MakeItem("Silent", {}, 900);
    empty->mEnterScript = "Log('item enter')";
    DialogItemInstance quiet(empty, String(), 3, 0);
    quiet.Execute();
    quiet.Update();
    EXPECT_TRUE(quiet.IsDone());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"item begin 3", "item enter", "item end 3"}));
}

TEST_F(DialogItemInstanceTest, TheChoiceTextsComeFromTheCurrentExchangeOrTheItem)
{
    // Record 0 makes an exchange without lines, so the item has one spoken exchange and one empty
    // one to compare.
    Ptr<DialogItem> item = MakeItem("Boats", {1, 0});
    item->mDispTextProxy.SetLangID(20);
    item->GetExchange(0)->mDispTextProxy.SetLangID(21);
    item->GetExchange(1)->mDispTextProxy.SetLangID(21);
    DialogItemInstance first(item, String(), 1, 0);
    EXPECT_EQ(first.GetDisplayText(), "Boats!");
    EXPECT_EQ(first.GetFirstLineText(), "First line.");
    // Setting the index is enough to change both texts, as they are looked up from the current
    // exchange on each call.
    first.SetCurrentExchangeIndex(1);
    EXPECT_EQ(first.GetDisplayText(), "Ask about boats") << "an exchange without lines";
    EXPECT_EQ(first.GetFirstLineText(), "");
    // With this flag an exchange without lines may offer its own display text, so the same call
    // now gives "Boats!" and not the item's text.
    DialogManager::Get().SetBehaviorFlag(DialogManager::eAllowDispTextForEmptyExchanges);
    EXPECT_EQ(first.GetDisplayText(), "Boats!");
}

// Each skip asked of a run before its item's next update ends one line: the line the run is
// saying takes the first and counts the rest for the lines after it; with no line of the run
// showing yet, they are owed to the line that begins in this frame, and to no later one.
TEST_F(DialogItemInstanceTest, EachSkipAskedBeforeTheItemsUpdateEndsOneLine)
{
    Ptr<DialogItem> item = MakeItem("Gull", {1, 2});
    DialogItemInstance instance(item, String(), 9, 0);
    GameClock::SetForTest(1, 0.1f);
    instance.RequestSkip();
    instance.RequestSkip();
    EXPECT_FALSE(instance.IsWaiting());
    instance.Update();
    EXPECT_TRUE(instance.IsWaiting());
    // The clock's frame number moves from 1 to 2, so the two skips of the first update are out of
    // date. Those asked for next are taken within frame 2 and still count.
    GameClock::SetForTest(2, 0.1f);
    EXPECT_EQ(Subtitle::TakeOwedSkips(), 0) << "owed in the frame they were asked in only";
    instance.RequestSkip();
    instance.RequestSkip();
    instance.Update();
    EXPECT_EQ(Subtitle::TakeOwedSkips(), 2);

    Ptr<PlaybackController> line = new PlaybackController();
    line->SetLength(3.0f);
    Subtitle subtitle;
    subtitle.DisplayCommon(line);
    // The subtitle carries the instance's id, 9, which ties the line to this run. Of three skips
    // one ends this line, two are kept for the lines after it, and none is left owed.
    subtitle.mDlgInstanceID = 9;
    for (int i = 0; i < 3; ++i)
        instance.RequestSkip();
    instance.Update();
    EXPECT_TRUE(subtitle.mbAdvanceToEnd);
    EXPECT_EQ(subtitle.TakeSkipsAfter(), 2);
    EXPECT_EQ(Subtitle::TakeOwedSkips(), 0);
}

}  // namespace
