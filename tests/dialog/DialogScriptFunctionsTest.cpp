// The script functions of the scripted dialogs in a live script state, family by family: running,
// waiting and stopping; a run's state; branches; choices; the user-interface callbacks; the
// behaviour switches; and the resource queries and edits. Each case is a chunk of Lua whose
// results are read back as text.
#include "DialogResourceFixtures.h"
#include "ScriptedRunTest.h"

#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "meta/MetaSymbolTypes.h"
#include "script/ScriptObject.h"
#include "services/EngineWiring.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Base of the cases below. Each test gets a fresh harbour resource in the cache under harbour.dlg,
// the Lua helpers Show and Join, and a frame driver. Tests change the resource through mpHarbour
// and then ask the script functions about it by name, so an edit must come before the call meant
// to see it.
class DialogScriptFunctionsTest : public ScriptedRunTest {
protected:
    DialogScriptFunctionsTest()
    {
        DialogRuntimeServices::Install();
        JointWiring::Fill();
        // Each record is an id, a speaker and a text. The bracketed openings of records 3, 20 and
        // 40 are there on purpose: while the preference for stripping comments is on, "[grins]
        // Boats?" is read back as "Boats?", and tests that switch it off expect the brackets
        // again.
        UseRecords({{1, "Maya", "Hello."}, {2, "Maya", "Nice day."}, {3, "Maya", "[grins] Boats?"}, {4, "Maya", "Yes."},
                    {5, "Maya", "Nets?"}, {6, "Maya", "No."}, {7, "Maya", "Bye."}, {8, "Maya", "Farewell."},
                    {20, "", "[curious] Ask about boats"}, {30, "Maya", "Caw."}, {31, "Maya", "Caw caw."},
                    {40, "", "[sign] Harbour closed"}});
        // The object goes into the cache and is never deleted by the fixture. mpHarbour and
        // mHarbour both lead to this one object, the first directly and the second by its cached
        // name, so changes through the pointer also reach runs started with the handle.
        auto* resource = static_cast<DialogResource*>(GetMetaClassDescription<DialogResource>()->New());
        resource->mResourceName = "harbour.dlg";
        dlgresfix::BuildHarbour(*resource);
        mpHarbour = resource;
        mCache->AddCachedObject(String("harbour.dlg"), resource);
        mHarbour = Handle<DialogResource>(String("harbour.dlg"));
        // Show walks arg.n rather than the table's length, so a nil result still counts: a
        // function returning nil gives "nil", while one returning nothing gives "". Join turns a
        // list into text split by bars, writes note entries as category:text, and passes anything
        // that is not a table through tostring, so a nil list reads "nil".
        EXPECT_EQ(Run("frame = 0\n"
                      "function Show(...)\n"
                      "  local out = {}\n"
                      "  for i = 1, arg.n do out[i] = tostring(arg[i]) end\n"
                      "  return table.concat(out, ',')\n"
                      "end\n"
                      "function Join(t)\n"
                      "  if type(t) ~= 'table' then return tostring(t) end\n"
                      "  local out = {}\n"
                      "  for i = 1, table.getn(t) do\n"
                      "    local v = t[i]\n"
                      "    if type(v) == 'table' then v = v.category .. ':' .. v.text end\n"
                      "    out[i] = tostring(v)\n"
                      "  end\n"
                      "  return table.concat(out, '|')\n"
                      "end"),
                  "");
    }
    ~DialogScriptFunctionsTest() override
    {
        // The runtime goes first, while the resource's elements still exist, because the instances
        // of a run point at those elements. Deleting the elements under a live run would leave it
        // with dangling references.
        ResetDialogRuntime();
        mpHarbour->DeleteAllElements();
    }

    // The text of what the expression gives, joined by commas ("" for no result).
    static std::string Eval(const std::string& expression)
    {
        // The expression runs as an argument of Show, so its side effects are real and last beyond
        // the call. The text lands in the global "r", which the next Eval overwrites. A script
        // error comes back with the prefix "error: ", which the wrong-argument test looks for at
        // the start of the answer.
        const std::string error = Run("r = Show(" + expression + ")");
        if (!error.empty())
            return "error: " + error;
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "r");
    }

    struct Case {
        std::string mExpression;
        std::string mResult;
    };
    // Cases run in the order listed and share one script state, so a later case sees what an
    // earlier one did. A mismatch is reported with its expression and the rest still run.
    static void ExpectCases(std::initializer_list<Case> cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Eval(c.mExpression), c.mResult) << c.mExpression;
    }

    // One frame in the engine's order: clocks, the script frame, the dialog manager, the periodic
    // objects, key changes. The script counts frames in "frame".
    static void Step(float seconds = 2.0f)
    {
        // The counter rises before anything else, so whatever a script thread logs during this
        // step carries the new number, while threads that log between steps still show the old
        // one. A step of zero seconds runs the same updates without time passing, which lets a run
        // start its item and keeps the line from finishing.
        Run("frame = frame + 1");
        PlaybackController::UpdateAll(seconds, seconds);
        ScriptManager::SetFrameTime(seconds);
        ScriptManager::Update();
        DialogManager::Get().Update();
        Periodic::CallAll();
        PropertySet::ProcessAllModified();
    }
    // The frame limit keeps a run that never offers choices from hanging the test. With the
    // defaults it allows 20 frames of 2 seconds, that is 40 seconds of dialog time.
    static bool StepToChoices(int32_t id, int frames = 20)
    {
        return StepUntilChoices(id, [] { Step(); }, frames);
    }
    static bool StepToEnd(int32_t id, int frames = 30)
    {
        return StepUntilEnd(id, [] { Step(); }, frames);
    }
    // The harbour dialog run to its first choices; its id.
    int32_t RunToChoices()
    {
        // The empty last argument names no branch, and the run then begins in START. The check
        // after it is an EXPECT because the ASSERT macros return without a value and cannot be
        // used in a function that returns the id.
        const int32_t id = DialogManager::Get().RunDialog(mHarbour, String("Harbour"), String());
        EXPECT_TRUE(StepToChoices(id));
        return id;
    }
    // Reads a global as a Symbol, for results such as user data that are compared by identity and
    // not as text. A nil global gives the empty Symbol. The pop keeps the Lua stack level, so the
    // helper can be called any number of times.
    static Symbol SymbolGlobal(const char* name)
    {
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, name);
        const Symbol symbol = lua_isnil(L, -1) ? Symbol() : ScriptManager::ToSymbol(L, lua_gettop(L));
        lua_pop(L, 1);
        return symbol;
    }

    // Raw access for editing and for direct checks; the destructor relies on it still being valid
    // after the runtime reset.
    DialogResource* mpHarbour = nullptr;
    Handle<DialogResource> mHarbour;
};

TEST_F(DialogScriptFunctionsTest, EveryFunctionIsAGlobal)
{
    // When a script function is added or removed, this list and the count below have to change
    // together. The list also drives the wrong-argument calls, so a new name is at once tried with
    // every argument list.
    const char* const names[] = {
        "DialogRun", "DialogRunAndWait", "DialogContinue", "DialogContinueAndWait", "DialogWait", "DialogStop",
        "DialogStopAll", "DialogExists", "DialogClearRuntimeState", "DialogSanityCheck", "DialogIsRunning",
        "DialogGetCurrentID", "DialogLineIsRunning", "DialogIsSoloItemRunning", "DialogIsSoloItemCutscene",
        "DialogItemExitsDialog", "DialogExchangeExitsDialog", "DialogGetInstanceActiveDlgName",
        "DialogGetCurPlaybackController", "DialogGetPlaybackController", "DialogAdvanceCurrentLine", "DialogSetBranch",
        "DialogJumpToBranch", "DialogGetNumChoices", "DialogSelectChoice", "DialogGetChoiceDispText",
        "DialogGetChoiceFirstLine", "DialogGetChoiceName", "DialogGetChoiceUserdata", "DialogGetChoiceTexture",
        "DialogUISetNewChoiceCallback", "DialogUISetDlgBeginCallback", "DialogUISetDlgEndCallback",
        "DialogUISetBranchBeginCallback", "DialogUISetBranchEndCallback", "DialogUISetItemBeginCallback",
        "DialogUISetItemEndCallback", "DialogUISetExchangeBeginCallback", "DialogUISetExchangeEndCallback",
        "DialogUISetDlgTestCallback", "DialogSetExchangeRepeatedCallback", "DialogSetBCEnterItemBehavior",
        "DialogSetBCItemExecuteBehavior", "DialogSetBGChoreBehaviorVersion2",
        "DialogSetAllowDispTextForEmptyExchangesBehavior", "TimedTextUseCreateChores", "DialogGetAllNames",
        "DialogGetText", "DialogGetSoloItemUserdata", "DialogGetSoloItemNumExchanges", "DialogGetSoloItemNotes",
        "DialogGetSoloItemChore", "DialogExchangeGetNumLines", "DialogExchangeGetChore", "DialogGetMissingChores",
        "DialogSetBranchBackgroundChore", "DialogSetDialogBackgroundChore", "DialogSetChoreAgentRemap"};
    EXPECT_EQ(std::size(names), 58u);
    for (const char* name : names)
        EXPECT_EQ(Eval("type(" + std::string(name) + ")"), "function") << name;

    // Arguments of every wrong kind, with a run going, give answers and never a script error.
    const int32_t id = RunToChoices();
    // The lists cover no arguments, nil, a table, numbers far outside the 32-bit range, mixed
    // types, a valid resource with tables in place of names, negative numbers, and a live run id
    // followed by NaN, which is what 0/0 gives in Lua. With 58 names and 8 lists this makes 464
    // calls.
    const char* const argumentLists[] = {"", "nil", "{}", "1e40, -1e40, 1e40, -1e40", "'x', {}, nil, true",
                                         "'harbour.dlg', {}, {}, {}", "-1, -1, -1, -1", "id, 0/0, 'x', 'y'"};
    // The id has to be a Lua global because the last argument list refers to it by name.
    ASSERT_EQ(Run("id = " + std::to_string(id)), "");
    for (const char* name : names) {
        for (const char* arguments : argumentLists) {
            const std::string call = std::string(name) + "(" + arguments + ")";
            // Only the absence of a script error is checked, not the answer. The calls take effect
            // for real, the stopping ones included, and no frame is stepped between them.
            EXPECT_EQ(Eval(call).rfind("error", 0), std::string::npos) << call;
        }
    }
}


TEST_F(DialogScriptFunctionsTest, RunningStoppingAndAskingWhatExists)
{
    // Names match in any letter case. Dialogs and solo items count as existing, but the text
    // "Sign" does not. A run that cannot start answers -1, and stopping or continuing an unknown
    // id answers false. DialogClearRuntimeState hands its arguments back.
    ExpectCases({
        {"DialogExists('harbour.dlg', 'HARBOUR')", "true"},
        {"DialogExists('harbour.dlg', 'gull')", "true"},
        {"DialogExists('harbour.dlg', 'Gull', true)", "true"},
        {"DialogExists('harbour.dlg', 'Sign')", "false"},
        {"DialogExists('missing.dlg', 'Gull')", "false"},
        {"DialogExists(nil, 'Gull')", "false"},
        {"DialogRun('harbour.dlg', 'Nobody')", "-1"},
        {"DialogRun('missing.dlg', 'Gull')", "-1"},
        {"DialogRun({}, 'Gull')", "-1"},
        {"DialogContinue(999, 'Harbour')", "false"},
        {"DialogStop(999)", "false"},
        {"DialogStopAll()", ""},
        {"DialogSanityCheck(1, 2)", ""},
        {"DialogClearRuntimeState(1, 'x')", "1,x"},
    });
    EXPECT_EQ(mCapture.Count("has neither a dialog nor solo item with name \"Nobody\""), 1u);
    // The three failed starts must leave nothing queued, or a later step would try to start them.
    EXPECT_EQ(DialogManager::Get().mPendingRuns.size(), 0u);

    // An unavailable solo item exists only when inactive ones count.
    SetRule(*mpHarbour->FindSoloItem(String("Gull"), false), false);
    ExpectCases({{"DialogExists('harbour.dlg', 'Gull', true)", "false"}, {"DialogExists('harbour.dlg', 'Gull')", "true"}});

    // Ids count up from 1, and the failed starts above used none: the first good run is 1 and the
    // second 2. The second call also shows that the resource is found without its extension.
    ExpectCases({{"DialogRun('harbour.dlg', 'Harbour', 'start')", "1"}, {"DialogRun(\"harbour\", 'Gull')", "2"}});
    Step();
    // An id of 1.9 is cut to 1. Stopping is a request: DialogStop(2) answers true, yet run 2 still
    // counts as running until the next step has carried it out.
    ExpectCases({{"DialogContinue(1.9, 'Harbour')", "true"}, {"DialogStop(2)", "true"}, {"DialogIsRunning(2)", "true"}});
    Step();
    ExpectCases({{"DialogIsRunning(2)", "false"}, {"DialogIsRunning(1)", "true"}, {"DialogStopAll()", ""}});
    Step();
    // Without an id the question is about the current run, and after the step that carried out
    // DialogStopAll there is none.
    EXPECT_EQ(Eval("DialogIsRunning()"), "false");
}

TEST_F(DialogScriptFunctionsTest, WaitingThreadsGoOnWhenTheirRunEndsOrAtOnce)
{
    // ThreadStart runs each body at once up to its first wait. The three threads with nothing to
    // wait for therefore log straight away with frame 0, before any step, and only the first is
    // left waiting on its run.
    ASSERT_EQ(Run("ThreadStart(function() DialogRunAndWait('harbour.dlg', 'Gull') Log('ran ' .. frame) end)\n"
                  "ThreadStart(function() DialogRunAndWait('harbour.dlg', 'Nobody') Log('no run ' .. frame) end)\n"
                  "ThreadStart(function() DialogWait(999) Log('no wait ' .. frame) end)\n"
                  "ThreadStart(function() DialogContinueAndWait(999, 'Harbour') Log('no continue ' .. frame) end)"),
              "");
    // A run that cannot start is no wait either.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"no run 0", "no wait 0", "no continue 0"}));
    DialogManager& manager = DialogManager::Get();
    // Of the four threads only the first started a run, so that run has id 1.
    const int32_t id = 1;
    ASSERT_NE(manager.GetDialogInstance(id), nullptr);
    // A second thread waits on the same run, started later and through a different function, to
    // show that one ending wakes more than one waiter.
    ASSERT_EQ(Run("ThreadStart(function() DialogWait(1) Log('waited ' .. frame) end)"), "");
    int ended = -1;
    std::vector<std::string> log;
    // The loop's counter starts at 1 and the script's rises from 0 at the start of each step, so
    // the two agree, and "ended" can be compared with the number in the log. The log is emptied
    // every frame, which keeps a line that came too early from being lost.
    for (int frame = 1; frame <= 20 && ended < 0; ++frame) {
        Step();
        for (const std::string& line : TakeLog())
            log.push_back(line);
        if (manager.GetDialogInstance(id) == nullptr)
            ended = frame;
    }
    // Ending later than the first frame proves that the threads really waited. Both lines must
    // then carry the very frame in which the instance disappeared, with the thread that began
    // waiting first logging first.
    ASSERT_GT(ended, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"ran " + std::to_string(ended),
                                             "waited " + std::to_string(ended)}));

    // A continue waits for the whole run; a plain call outside a thread cannot wait.
    const int32_t dialog = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(dialog));
    ASSERT_EQ(Run("ThreadStart(function() DialogContinueAndWait(" + std::to_string(dialog) +
                  ", 'Harbour') Log('continued') end)"),
              "");
    // Clearing the capture limits the count below to the one call made outside a thread. That call
    // gives no result and logs a message instead of blocking.
    mCapture.Clear();
    EXPECT_EQ(Eval("DialogWait(" + std::to_string(dialog) + ")"), "");
    EXPECT_EQ(mCapture.Count("DialogWait called outside a script thread"), 1u);
    manager.StopDialog(dialog);
    Step();
    // The log was last emptied before this run began, so finding exactly one line also shows that
    // the thread had not gone on before the run was stopped.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"continued"});
}

TEST_F(DialogScriptFunctionsTest, TheStateOfARunAndItsItems)
{
    // With no run at all, each function has its own way of saying so: nil for the id, the item and
    // the controllers, false for the yes-or-no questions, and empty text for the name.
    ExpectCases({
        {"DialogGetCurrentID()", "nil"},
        {"DialogIsRunning()", "false"},
        {"DialogLineIsRunning()", "false"},
        {"DialogGetInstanceActiveDlgName(1)", ""},
        {"DialogItemExitsDialog(1)", "nil"},
        {"DialogGetCurPlaybackController()", "nil"},
        {"DialogGetPlaybackController(1)", "nil"},
        {"DialogAdvanceCurrentLine()", ""},
    });
    const int32_t id = RunToChoices();
    const std::string n = std::to_string(id);
    // The run is alive but waits for a pick, so no item is playing. That is why the two exit
    // questions give nil here and not false, and why no line is running.
    ExpectCases({
        {"DialogGetCurrentID()", n.c_str()},
        {"DialogIsRunning()", "true"},
        {"DialogIsRunning(" + n + ")", "true"},
        {"DialogIsRunning(" + n + " + 1)", "false"},
        {"DialogGetInstanceActiveDlgName(" + n + ")", "Harbour"},
        {"DialogLineIsRunning()", "false"},
        {"DialogIsSoloItemRunning(" + n + ")", "false"},
        {"DialogItemExitsDialog(" + n + ")", "nil"},
        {"DialogExchangeExitsDialog(" + n + ")", "nil"},
        {"DialogGetCurPlaybackController(" + n + ")", "nil"},
    });
    // "Nets" ends the dialog; its exchange has no chore and plays as timed text.
    ASSERT_EQ(Eval("DialogSelectChoice(" + n + ", 2)"), "true");
    // No step lies between the pick and these questions: choosing starts the item and its line
    // within the call itself. The controller is nil because no chore is playing.
    ExpectCases({
        {"DialogLineIsRunning()", "true"},
        {"DialogItemExitsDialog(" + n + ")", "true"},
        {"DialogExchangeExitsDialog(" + n + ")", "true"},
        {"DialogGetPlaybackController()", "nil"},
    });
    ASSERT_TRUE(StepToEnd(id));
    EXPECT_EQ(Eval("DialogGetCurrentID()"), "nil") << "the current run was deleted";

    // A solo item: running while it waits for its frame, a cutscene when its item says so.
    mpHarbour->FindSoloItem(String("Gull"), false)->mbCutscene = true;
    const int32_t solo = DialogManager::Get().RunDialog(mHarbour, String("Gull"), String());
    const std::string s = std::to_string(solo);
    // Asked before any step, so the solo item has not had its frame yet and still has to count as
    // running.
    ExpectCases({{"DialogIsSoloItemRunning(" + s + ")", "true"}, {"DialogIsSoloItemCutscene(" + s + ")", "true"}});
    // Zero seconds start the item without using up its line. The exit questions can now answer
    // false, where nil would mean that there is no item to ask about.
    Step(0.0f);
    ExpectCases({
        {"DialogIsSoloItemRunning(" + s + ")", "true"},
        {"DialogIsSoloItemCutscene(" + s + ")", "true"},
        {"DialogItemExitsDialog(" + s + ")", "false"},
        {"DialogExchangeExitsDialog(" + s + ")", "false"},
        {"DialogLineIsRunning()", "true"},
        {"DialogGetSoloItemChore(" + s + ")", "nil"},
        {"DialogIsSoloItemCutscene(" + s + " + 1)", "false"},
    });
    ASSERT_TRUE(StepToEnd(solo));
    EXPECT_EQ(Eval("DialogIsSoloItemRunning(" + s + ")"), "false");
}

TEST_F(DialogScriptFunctionsTest, ThePlaybackControllersOfARun)
{
    // The exchange chore's controller for both; the timed text's chore only for the first.
    Ptr<DialogExchange> gull = mpHarbour->FindSoloItem(String("Gull"), false)->GetExchange(0);
    gull->mhChore = MakeChore("caw.chore", 5.0f);
    const int32_t solo = DialogManager::Get().RunDialog(mHarbour, String("Gull"), String());
    Step(0.0f);
    const std::string s = std::to_string(solo);
    EXPECT_EQ(Eval("DialogGetSoloItemChore(" + s + ") ~= nil"), "true");
    EXPECT_EQ(Eval("DialogGetCurPlaybackController(" + s + ") ~= nil"), "true") << "a solo item is its run's item";

    const int32_t id = RunToChoices();
    const std::string n = std::to_string(id);
    Ptr<DialogItem> boats = mpHarbour->FindResItemByUID(103);
    // A chore of 5 seconds given to the exchange before the choice is picked, so that the item
    // plays through a controller and not as timed text alone.
    boats->GetExchange(0)->mhChore = MakeChore("boats.chore", 5.0f);
    ASSERT_EQ(Eval("DialogSelectChoice(" + n + ", 1)"), "true");
    Step(0.0f);
    DialogItemInstance* item = DialogManager::Get().GetDialogInstance(id)->GetCurrentItemInstance();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->mpChoreController, nullptr);
    // One function is called without an id and the other with it, and both must give the same
    // controller. The test for nil below is needed because two nils would also compare equal.
    ASSERT_EQ(Run("a = DialogGetCurPlaybackController() b = DialogGetPlaybackController(" + n + ")"), "");
    EXPECT_EQ(Eval("a ~= nil and a == b"), "true");

    // The earlier runs are ended and cleared by a step before the timed-text switch is turned on,
    // so the next run is the only one the last two questions can be about.
    DialogManager::Get().StopAll();
    Step(0.0f);
    TimedText::SetUseCreateChores(true);
    const int32_t timed = DialogManager::Get().RunDialog(mHarbour, String("Harbour"), String());
    Step(0.0f);
    const std::string t = std::to_string(timed);
    // Makes sure the opening line really plays as timed text; otherwise the nil expected from
    // DialogGetPlaybackController would prove nothing about timed text.
    ASSERT_NE(DialogUI::Get().FindTimedText(timed), nullptr);
    EXPECT_EQ(Eval("DialogGetCurPlaybackController(" + t + ") ~= nil"), "true");
    EXPECT_EQ(Eval("DialogGetPlaybackController(" + t + ")"), "nil");
}

TEST_F(DialogScriptFunctionsTest, SettingAndJumpingToBranches)
{
    Ptr<DialogDialog> harbour = mpHarbour->FindDialog(String("Harbour"));
    // The branch is added before the run starts and given its name and id by hand. It has no
    // items, which is enough because the test only checks which branch is current or pending.
    Ptr<DialogBranch> quay = harbour->AddNewBranch();
    quay->mName = "Quay";
    quay->mUID = 900;
    const int32_t id = RunToChoices();
    const std::string n = std::to_string(id);
    DialogInstance* run = DialogManager::Get().GetDialogInstance(id);
    // Looks the branch up afresh on every call, from the run through its active dialog, so it
    // shows a change of branch that a stored pointer would miss.
    auto currentBranch = [&] {
        return std::string(run->GetActiveDialogInstance()->GetCurrentBranchInstance()->GetElement()->mName.c_str());
    };
    // An empty branch name or an unknown run is refused. A nil id stands for the current run, so
    // the last call is accepted.
    ExpectCases({
        {"DialogJumpToBranch(" + n + ", '')", "false"},
        {"DialogJumpToBranch(999, 'Quay')", "false"},
        {"DialogJumpToBranch(nil, 'Quay')", "true"},
    });
    // A jump is only noted on the branch instance, and a later one replaces it: first "Quay", then
    // "START". No frame is stepped, so the current branch has not moved.
    EXPECT_EQ(run->GetCurrentBranchInstance()->mPendingJump, "Quay");
    EXPECT_EQ(Eval("DialogJumpToBranch(" + n + ", 'START')"), "true");
    EXPECT_EQ(run->GetCurrentBranchInstance()->mPendingJump, "START");

    // DialogSetBranch returns nothing whether it worked or not, so success can only be read from
    // the current branch. An unknown run or branch leaves START in place.
    ExpectCases({{"DialogSetBranch(999, 'Harbour', 'Quay')", ""}, {"DialogSetBranch(" + n + ", 'Harbour', 'Nope')", ""}});
    EXPECT_EQ(currentBranch(), "START");
    // Unlike a jump, this changes the branch within the call, with no step needed. The name
    // matches in any letter case, and nil again means the current run.
    EXPECT_EQ(Eval("DialogSetBranch(nil, 'Harbour', 'quay')"), "");
    EXPECT_EQ(currentBranch(), "Quay");
}

TEST_F(DialogScriptFunctionsTest, ReadingAndPickingChoices)
{
    // Boats shows a texture that is in the cache; Nets names one that cannot load.
    auto* texture = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
    // Only boats.d3dtx is put in the cache. The handle for nets.d3dtx carries a name with nothing
    // behind it, so the getter has to answer nil for that choice.
    mCache->AddCachedObject(String("boats.d3dtx"), texture);
    mpHarbour->FindResItemByUID(103)->mhTexture = Handle<ZarnTexture>(String("boats.d3dtx"));
    mpHarbour->FindResItemByUID(104)->mhTexture = Handle<ZarnTexture>(String("nets.d3dtx"));
    // Without a run the count is -1 and not 0, so a script can tell a missing run from one that
    // offers no choices.
    ExpectCases({{"DialogGetNumChoices(1)", "-1"}, {"DialogGetChoiceName(1, 1)", ""}});
    const int32_t id = RunToChoices();
    const std::string n = std::to_string(id);
    // Choices are numbered from 1 and fractions are cut, so 2.7 means choice 2, "Nets". Numbers 0,
    // 3 and -1 fall outside the two choices and give empty text or nil. The display text of Boats
    // comes from record 20 and its first line from record 3, both without their brackets.
    ExpectCases({
        {"DialogGetNumChoices(" + n + ")", "2"},
        {"DialogGetNumChoices(" + n + " + 1)", "-1"},
        {"DialogGetChoiceName(" + n + ", 1)", "Boats"},
        {"DialogGetChoiceName(" + n + ", 2.7)", "Nets"},
        {"DialogGetChoiceName(" + n + ", 0)", ""},
        {"DialogGetChoiceName(" + n + ", 3)", ""},
        {"DialogGetChoiceName(" + n + ", -1)", ""},
        {"DialogGetChoiceDispText(" + n + ", 1)", "Ask about boats"},
        {"DialogGetChoiceDispText(" + n + ", 3)", ""},
        {"DialogGetChoiceFirstLine(" + n + ", 1)", "Boats?"},
        {"DialogGetChoiceFirstLine(" + n + ", 2)", "Nets?"},
        {"DialogGetChoiceFirstLine(" + n + ", 0)", ""},
        {"DialogGetChoiceUserdata(" + n + ", 3)", "nil"},
        {"DialogGetChoiceUserdata(999, 1)", "nil"},
        {"DialogGetChoiceTexture(" + n + ", 1) ~= nil", "true"},
        {"DialogGetChoiceTexture(" + n + ", 2)", "nil"},
        {"DialogGetChoiceTexture(" + n + ", 0)", "nil"},
    });
    ASSERT_EQ(Run("u = DialogGetChoiceUserdata(" + n + ", 1)"), "");
    EXPECT_EQ(SymbolGlobal("u"), Symbol("boats"));

    // Comments stay when the preference says so.
    Prefs().SetKeyValue(Symbol("Strip director's comments"), false);
    ExpectCases({
        {"DialogGetChoiceDispText(" + n + ", 1)", "[curious] Ask about boats"},
        {"DialogGetChoiceFirstLine(" + n + ", 1)", "[grins] Boats?"},
    });

    // Kept so the test can look at the item itself: the refused picks must leave the branch
    // without one, which the returned false alone would not show.
    DialogBranchInstance* branch = DialogManager::Get().GetDialogInstance(id)->GetCurrentBranchInstance();
    ExpectCases({
        {"DialogSelectChoice(" + n + ", 0)", "false"},
        {"DialogSelectChoice(" + n + ", -1)", "false"},
        {"DialogSelectChoice(" + n + ", 3)", "false"},
        {"DialogSelectChoice(999, 1)", "false"},
    });
    EXPECT_EQ(branch->GetItemInstance(), nullptr) << "nothing was picked";
    EXPECT_EQ(Eval("DialogSelectChoice(" + n + ", 2)"), "true");
    ASSERT_NE(branch->GetItemInstance(), nullptr);
    EXPECT_EQ(branch->GetItemInstance()->GetElement()->mName, "Nets") << "the count picks the last";
}

TEST_F(DialogScriptFunctionsTest, InterfaceSettersReplaceOrAppend)
{
    ASSERT_EQ(Run("function A(id) Log('A ' .. id) end function B(id) Log('B ' .. id) end"), "");
    DialogUI& ui = DialogUI::Get();
    // mAfterTwo is the length of the list after two callbacks have been set: 1 where the second
    // replaces the first, 2 where it is added behind it.
    struct Setter {
        const char* mName;
        DialogUI::CallbackList* mpList;
        int mAfterTwo;
    };
    // The setters for new choices, dialog begin and dialog end keep only the latest callback. The
    // six for branches, items and exchanges collect them.
    const Setter setters[] = {
        {"DialogUISetNewChoiceCallback", &ui.mNewChoiceCallbacks, 1},
        {"DialogUISetDlgBeginCallback", &ui.mDlgBeginCallbacks, 1},
        {"DialogUISetDlgEndCallback", &ui.mDlgEndCallbacks, 1},
        {"DialogUISetBranchBeginCallback", &ui.mBranchBeginCallbacks, 2},
        {"DialogUISetBranchEndCallback", &ui.mBranchEndCallbacks, 2},
        {"DialogUISetItemBeginCallback", &ui.mItemBeginCallbacks, 2},
        {"DialogUISetItemEndCallback", &ui.mItemEndCallbacks, 2},
        {"DialogUISetExchangeBeginCallback", &ui.mExchangeBeginCallbacks, 2},
        {"DialogUISetExchangeEndCallback", &ui.mExchangeEndCallbacks, 2},
    };
    for (const Setter& setter : setters) {
        EXPECT_EQ(Eval(std::string(setter.mName) + "('A')"), "") << setter.mName;
        EXPECT_EQ(Eval(std::string(setter.mName) + "('B')"), "") << setter.mName;
        EXPECT_EQ(setter.mpList->GetCount(), setter.mAfterTwo) << setter.mName;
    }
    const int32_t id = RunToChoices();
    const std::string n = std::to_string(id);
    const std::vector<std::string> log = TakeLog();
    auto count = [&](const std::string& line) { return std::count(log.begin(), log.end(), line); };
    // A is left only in the six collecting lists, and five of them have fired once by the time the
    // choices appear. The branch is still open then, so its end has not fired.
    EXPECT_EQ(count("A " + n), 5) << "dialog begin replaced; branch, item and exchange begin and end appended";
    // B hears the same five events and also the dialog's beginning, which makes six before the
    // new-choice call is counted.
    EXPECT_GE(count("B " + n), 6);
    EXPECT_EQ(log.back(), "B " + n) << "the new-choice list holds only B";

    EXPECT_EQ(Eval("DialogUISetDlgTestCallback('A')"), "");
    EXPECT_NE(ui.GetDlgTestCallback(), 0);
    ExpectCases({{"DialogSetExchangeRepeatedCallback('B')", ""}});
    // This callback is kept by name, so it can be compared as text, and the empty name clears it.
    // The test callback above can only be checked for being set.
    EXPECT_EQ(DialogManager::Get().GetExchangeRepeatedCallback(), "B");
    EXPECT_EQ(Eval("DialogSetExchangeRepeatedCallback('')"), "");
    EXPECT_EQ(DialogManager::Get().GetExchangeRepeatedCallback(), "") << "switched off";
}

TEST_F(DialogScriptFunctionsTest, BehaviourSwitchesStayOnAndReturnTheirArguments)
{
    struct Switch {
        const char* mName;
        int32_t mFlag;  // 0: the timed-text switch
    };
    const Switch switches[] = {
        {"DialogSetBCEnterItemBehavior", DialogManager::eBCEnterItemBehavior},
        {"DialogSetBCItemExecuteBehavior", DialogManager::eBCItemExecuteBehavior},
        {"DialogSetBGChoreBehaviorVersion2", DialogManager::eBGChoreBehaviorVersion2},
        {"DialogSetAllowDispTextForEmptyExchangesBehavior", DialogManager::eAllowDispTextForEmptyExchanges},
        {"TimedTextUseCreateChores", 0},
    };
    // Gathers the bits switched on so far. Comparing the whole value each time shows that a switch
    // adds its own bit, leaves the earlier ones alone and sets no other. The timed-text switch
    // adds 0, so the flags must stay as they were.
    int32_t flags = 0;
    for (const Switch& s : switches) {
        // The arguments come back unchanged and do not choose on or off. The second call, without
        // arguments, must leave the switch on as well.
        EXPECT_EQ(Eval(std::string(s.mName) + "(7, 'x')"), "7,x") << s.mName;
        EXPECT_EQ(Eval(std::string(s.mName) + "()"), "") << s.mName;
        flags |= s.mFlag;
        EXPECT_EQ(DialogManager::Get().mBehaviorFlags, flags) << s.mName;
    }
    EXPECT_TRUE(TimedText::UsesCreateChores());
}

TEST_F(DialogScriptFunctionsTest, ResourceQueries)
{
    Ptr<DialogItem> gull = mpHarbour->FindSoloItem(String("Gull"), false);
    gull->mUserData = Symbol("gull");
    Ptr<Note> note = gull->GetExchange(0)->mNotes.GetNote(1);
    ASSERT_NE(note, nullptr);
    // Two entries in one note check that both are returned, in the order they were added. Join
    // shows them as "Voice:louder|Voice:softer".
    for (const char* text : {"louder", "softer"}) {
        Note::Entry* entry = note->AddEntry();
        entry->mCategory = "Voice";
        entry->mText = text;
    }
    // The second argument of DialogGetAllNames picks one kind, in any letter case. An unknown kind
    // gives an empty list, while a missing resource gives nil. With a further argument the kind is
    // ignored, so ('solo', 1) lists all three names. Exchange 119 is the one in Gull, with two
    // lines; 118, 120 and -119 match no exchange.
    ExpectCases({
        {"Join(DialogGetAllNames('harbour.dlg'))", "Harbour|Gull|Sign"},
        {"Join(DialogGetAllNames('harbour.dlg', 'SOLO'))", "Gull"},
        {"Join(DialogGetAllNames('harbour.dlg', 'Interactive'))", "Harbour"},
        {"Join(DialogGetAllNames('harbour.dlg', 'text'))", "Sign"},
        {"Join(DialogGetAllNames('harbour.dlg', 'boats'))", ""},
        {"Join(DialogGetAllNames('harbour.dlg', 'solo', 1))", "Harbour|Gull|Sign"},
        {"DialogGetAllNames('missing.dlg')", "nil"},
        {"DialogGetText('harbour.dlg', 'SIGN')", "Harbour closed"},
        {"DialogGetText('harbour.dlg', 'Gull')", ""},
        {"DialogGetText('missing.dlg', 'Sign')", ""},
        {"DialogGetSoloItemNumExchanges('harbour.dlg', 'gull')", "1"},
        {"DialogGetSoloItemNumExchanges('harbour.dlg', 'Harbour')", "nil"},
        {"Join(DialogGetSoloItemNotes('harbour.dlg', 'Gull'))", "Voice:louder|Voice:softer"},
        {"DialogGetSoloItemNotes('harbour.dlg', 'Nobody')", ""},
        {"DialogGetSoloItemNotes('missing.dlg', 'Gull')", ""},
        {"DialogExchangeGetNumLines('harbour.dlg', 119)", "2"},
        {"DialogExchangeGetNumLines('harbour.dlg', 120)", "nil"},
        {"DialogExchangeGetNumLines('harbour.dlg', -119)", "nil"},
        {"DialogExchangeGetChore('harbour.dlg', 119)", "nil"},
        {"DialogExchangeGetChore('harbour.dlg', 118)", "nil"},
    });
    ASSERT_EQ(Run("u = DialogGetSoloItemUserdata('harbour.dlg', 'GULL')"), "");
    EXPECT_EQ(SymbolGlobal("u"), Symbol("gull"));
    // Making the item unavailable hides its user data but not its exchange count: the first query
    // respects the item's rule, and the second does not.
    SetRule(*gull, false);
    ExpectCases({
        {"DialogGetSoloItemUserdata('harbour.dlg', 'Gull')", "nil"},
        {"DialogGetSoloItemNumExchanges('harbour.dlg', 'Gull')", "1"},
    });
    gull->GetExchange(0)->mhChore = MakeChore("caw.chore", 1.0f);
    EXPECT_EQ(Eval("DialogExchangeGetChore('harbour.dlg', 119) ~= nil"), "true");

    Prefs().SetKeyValue(Symbol("Strip director's comments"), false);
    EXPECT_EQ(Eval("DialogGetText('harbour.dlg', 'Sign')"), "[sign] Harbour closed");
}

TEST_F(DialogScriptFunctionsTest, MissingChoresAreListedWithoutLoadingAny)
{
    Ptr<DialogItem> boats = mpHarbour->FindResItemByUID(103);
    boats->GetExchange(0)->mhChore = MakeChore("boats.chore", 1.0f);
    // A chore that was never loaded counts as missing, and is still not loaded afterwards.
    mpHarbour->FindResItemByUID(102)->GetExchange(0)->mhChore = Handle<Chore>(String("never.chore"));
    ASSERT_EQ(Run("missing = DialogGetMissingChores('harbour.dlg')"), "");
    // One entry for each exchange without a loaded chore, with exchanges numbered from 1. The
    // order is enter items, items, exit items and then solo items. Boats is absent because its
    // chore is loaded.
    EXPECT_EQ(Eval("Join(missing)"),
              "FILE: harbour.dlg\t DIALOG: Harbour\t BRANCH: START\t ENTER ITEM: Arrive\t EXCHANGE NUMBER: 1|"
              "FILE: harbour.dlg\t DIALOG: Harbour\t BRANCH: START\t ITEM: Nets\t EXCHANGE NUMBER: 1|"
              "FILE: harbour.dlg\t DIALOG: Harbour\t BRANCH: START\t EXIT ITEM: Depart\t EXCHANGE NUMBER: 1|"
              "FILE: harbour.dlg\t SOLO ITEM: Gull\t EXCHANGE NUMBER: 1");
    // The handle is made anew from the name and asked only whether it is loaded, so the check
    // itself does not bring the chore in.
    EXPECT_FALSE(Handle<Chore>(String("never.chore")).IsLoaded());
    EXPECT_EQ(Eval("DialogGetMissingChores('missing.dlg')"), "");
}

TEST_F(DialogScriptFunctionsTest, BackgroundChoresAndTheAgentRemapAreEdited)
{
    Ptr<DialogDialog> harbour = mpHarbour->FindDialog(String("Harbour"));
    Ptr<DialogBranch> start = harbour->GetStartBranch();
    // The returned handles are not needed. The calls are made so that both names can be found when
    // the script functions look them up.
    MakeChore("sea.chore", 1.0f);
    MakeChore("gulls.chore", 1.0f);
    ExpectCases({
        {"DialogSetBranchBackgroundChore('harbour.dlg', 'harbour', 'start', 'sea.chore')", ""},
        {"DialogSetDialogBackgroundChore('harbour.dlg', 'Harbour', 'gulls.chore')", ""},
    });
    EXPECT_EQ(start->mhBackgroundChore.GetObjectName(), "sea.chore");
    EXPECT_EQ(harbour->mhBackgroundChore.GetObjectName(), "gulls.chore");
    // Four ways to fail: a chore that cannot load, an unknown branch, a number in place of a chore
    // name, and a missing resource. None gives a result or an error, so the proof is that both
    // handles still hold the chores set before.
    ExpectCases({
        {"DialogSetBranchBackgroundChore('harbour.dlg', 'Harbour', 'START', 'missing.chore')", ""},
        {"DialogSetBranchBackgroundChore('harbour.dlg', 'Harbour', 'Nowhere', 'gulls.chore')", ""},
        {"DialogSetDialogBackgroundChore('harbour.dlg', 'Harbour', 42)", ""},
        {"DialogSetDialogBackgroundChore('missing.dlg', 'Harbour', 'sea.chore')", ""},
    });
    EXPECT_EQ(start->mhBackgroundChore.GetObjectName(), "sea.chore") << "a chore that cannot load changes nothing";
    EXPECT_EQ(harbour->mhBackgroundChore.GetObjectName(), "gulls.chore");

    DialogManager& manager = DialogManager::Get();
    struct Remap {
        const char* mChunk;
        const char* mFirst;  // what "a" maps to, or null when the remap is empty
        size_t mSize;
    };
    // Arguments are taken in pairs, and a later pair wins: a to b, c to d, then a to e leaves two
    // entries with "a" giving "e". An odd count empties the remap instead of keeping the old one.
    // The pair (1, 2) makes one entry, but mFirst is null there because "a" is not in it. The
    // order matters, since both clearing calls follow a filled remap.
    for (const Remap& r : {Remap{"DialogSetChoreAgentRemap('a', 'b', 'c', 'd', 'a', 'e')", "e", 2u},
                           Remap{"DialogSetChoreAgentRemap('a', 'b', 'c')", nullptr, 0u},
                           Remap{"DialogSetChoreAgentRemap(1, 2)", nullptr, 1u},
                           Remap{"DialogSetChoreAgentRemap()", nullptr, 0u}}) {
        EXPECT_EQ(Eval(r.mChunk), "") << r.mChunk;
        EXPECT_EQ(manager.GetChoreAgentRemap().size(), r.mSize) << r.mChunk;
        if (r.mFirst != nullptr) {
            EXPECT_EQ(manager.RemapAgentName(String("a")), r.mFirst) << r.mChunk;
        }
    }
}

}  // namespace
