// Runs of the scripted dialogs frame by frame: a dialog from its start branch through its enter
// item, choices, links, jumps and exit item to its end; the queueing rules of the manager; stops,
// continues and clears in every order; branch-stack depths and chore priorities; the behaviour
// switches; a script thread waiting for a run; and the state set carried by a save game.
#include "app/host/GameNames.h"
#include "CapturedAudio.h"
#include "DialogResourceFixtures.h"
#include "ScriptedRunTest.h"
#include "SkipCallers.h"

#include "dialog/scripted/DialogBranchInstance.h"
#include "dialog/scripted/DialogDialogInstance.h"
#include "dialog/scripted/DialogRuntimeMeta.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/Function1.h"
#include "foundation/GameClock.h"
#include "platform/audio/ToneFiles.h"
#include "meta/MetaContainerTypes.h"
#include "scene/Scene.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptObject.h"
#include "services/EngineWiring.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"
#include "audio/AudioSystem.h"
#include "audio/CaptureAudioOutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace {

using namespace dlgtest;

int luaWaitForRun(lua_State* L)
{
    const int id = int(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ScriptManager::WaitForDialog(ScriptManager::GetCurrentScriptObject(), id);
    return ScriptManager::YieldThread(L);
}
int luaRemoveAllScenes(lua_State* L)
{
    lua_settop(L, 0);
    Scene::RemoveAll();
    return 0;
}
// Sleeps the calling thread until the chore of the run's current line ends.
int luaWaitForLine(lua_State* L)
{
    const int id = int(lua_tonumber(L, 1));
    lua_settop(L, 0);
    DialogInstance* run = DialogManager::Get().GetDialogInstance(id);
    DialogItemInstance* item = run != nullptr ? run->GetCurrentItemInstance() : nullptr;
    if (item == nullptr || item->mpChoreController == nullptr)
        return 0;
    ScriptObject::WaitForController(ScriptManager::GetCurrentScriptObject(), item->mpChoreController);
    return ScriptManager::YieldThread(L);
}
ScriptFunctionGroup sRunGroup;
ScriptRegistration sWaitForRun(sRunGroup, luaWaitForRun, "TestWaitForRun");
ScriptRegistration sRemoveAllScenes(sRunGroup, luaRemoveAllScenes, "TestRemoveAllScenes");
ScriptRegistration sWaitForLine(sRunGroup, luaWaitForLine, "TestWaitForLine");

class DialogRunTest : public ScriptedRunTest {
protected:
    DialogRunTest()
    {
        DialogRuntimeServices::Install();
        JointWiring::Fill();
        UseRecords({{1, "Maya", "Hello."}, {2, "Maya", "Nice day."}, {3, "Maya", "Boats?"}, {4, "Maya", "Yes."},
                    {5, "Maya", "Nets?"}, {6, "Maya", "No."}, {7, "Maya", "Bye."}, {8, "Maya", "Farewell."},
                    {20, "", "Ask about boats"}, {30, "Maya", "Caw."}, {31, "Maya", "Caw caw."}});
        auto* resource = static_cast<DialogResource*>(GetMetaClassDescription<DialogResource>()->New());
        resource->mResourceName = "harbour.dlg";
        dlgresfix::BuildHarbour(*resource);
        mpHarbour = resource;
        mCache->AddCachedObject(String("harbour.dlg"), resource);
        mHarbour = Handle<DialogResource>(String("harbour.dlg"));
        Ptr<DialogDialog> dialog = resource->FindDialog(String("Harbour"));
        Ptr<DialogBranch> start = dialog->GetStartBranch();
        uint32_t uid = 300;
        // START also leads to a hub; the hub returns, links to itself, has an odd trigger, and
        // a branch offers fallback items only.
        Ptr<DialogItem> toHub = Named(start->AddNewItem(), "ToHub", uid, 3);
        toHub->mBranchLink = "Hub";
        Ptr<DialogBranch> hub = dialog->AddNewBranch();
        hub->mName = "Hub";
        hub->mUID = uid++;
        hub->mEnterScript = "Log('hub enter')";
        Named(hub->AddNewItem(), "Back", uid, 3)->mExitTrigger = 1;
        Named(hub->AddNewItem(), "Again", uid, 3)->mBranchLink = "hub";
        Named(hub->AddNewItem(), "Odd", uid, 3)->mExitTrigger = 5;
        Named(hub->AddNewItem(), "Nowhere", uid, 3)->mBranchLink = "Missing";
        Ptr<DialogBranch> quiet = dialog->AddNewBranch();
        quiet->mName = "Quiet";
        quiet->mUID = uid++;
        Ptr<DialogItem> shrug = Named(quiet->AddNewItem(), "Shrug", uid, 3);
        shrug->mbFallbackModeOn = true;
        shrug->mExitTrigger = 1;
    }

    // The runs go first, then the elements.
    ~DialogRunTest() override
    {
        ResetDialogRuntime();
        mpHarbour->DeleteAllElements();
    }

    // A named item of one exchange with a line of the record.
    Ptr<DialogItem> Named(Ptr<DialogItem> item, const char* name, uint32_t& uid, int32_t record)
    {
        item->mName = name;
        item->mUID = uid++;
        Ptr<DialogExchange> exchange = item->AddNewExchange();
        exchange->mUID = uid++;
        Ptr<DialogLine> line;
        exchange->AddNewLine(line);
        line->mUID = uid++;
        line->mLangResProxy.SetLangID(record);
        return item;
    }

    // One frame in the engine's order: clocks, the manager, the periodic objects, key changes.
    static void Step(float seconds = 2.0f)
    {
        PlaybackController::UpdateAll(seconds, seconds);
        DialogManager::Get().Update();
        Periodic::CallAll();
        PropertySet::ProcessAllModified();
    }
    // Steps until the run offers choices or is gone; false when it never did.
    static bool StepToChoices(int32_t id, int frames = 20)
    {
        return StepUntilChoices(id, [] { Step(); }, frames);
    }
    static bool StepToEnd(int32_t id, int frames = 30)
    {
        return StepUntilEnd(id, [] { Step(); }, frames);
    }
    static std::vector<std::string> Choices(int32_t id)
    {
        DialogInstance* run = DialogManager::Get().GetDialogInstance(id);
        std::vector<std::string> names;
        for (int32_t i = 0; run != nullptr && i < run->GetNumChoices(); ++i)
            names.push_back(run->GetChoiceName(i).c_str());
        return names;
    }
    static int32_t IndexOf(int32_t id, const char* name)
    {
        const std::vector<std::string> names = Choices(id);
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return int32_t(i);
        }
        return -1;
    }
    static void Choose(int32_t id, const char* name)
    {
        const int32_t index = IndexOf(id, name);
        ASSERT_GE(index, 0) << name;
        DialogManager::Get().GetDialogInstance(id)->SelectChoice(index);
    }
    static DialogDialogInstance* DialogOf(int32_t id)
    {
        DialogInstance* run = DialogManager::Get().GetDialogInstance(id);
        return run != nullptr ? run->GetActiveDialogInstance() : nullptr;
    }
    // The names of the branches on the stack, bottom first.
    static std::vector<std::string> Stack(int32_t id)
    {
        std::vector<std::string> names;
        if (DialogDialogInstance* dialog = DialogOf(id)) {
            for (int32_t i = 0; i < dialog->GetStackDepth(); ++i)
                names.push_back(dialog->GetBranchInstance(i)->GetElement()->mName.c_str());
        }
        return names;
    }
    // The log without the lines of the items and exchanges.
    static std::vector<std::string> TakeFlow()
    {
        std::vector<std::string> flow;
        for (const std::string& entry : TakeLog()) {
            if (entry.rfind("exchange", 0) != 0)
                flow.push_back(entry);
        }
        return flow;
    }

    DialogResource* mpHarbour = nullptr;
    Handle<DialogResource> mHarbour;
};

TEST_F(DialogRunTest, ADialogRunsFromItsEnterItemThroughChoicesToItsExitItem)
{
    HookAll();
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("harbour"), String());
    EXPECT_EQ(id, 1);
    EXPECT_NE(manager.GetDialogInstance(id), nullptr) << "found while it waits";
    EXPECT_TRUE(manager.mInstances.empty());
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(manager.mCurrentID, id);
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"dialog begin 1", "branch begin 1", "item begin 1", "item end 1",
                                                    "choices 1"}));
    EXPECT_EQ(Choices(id), (std::vector<std::string>{"Boats", "Nets", "ToHub"}));
    DialogInstance* run = manager.GetDialogInstance(id);
    EXPECT_EQ(run->GetChoiceDispText(0), "Ask about boats");
    EXPECT_EQ(run->GetChoiceFirstLine(1), "Nets?");
    EXPECT_EQ(run->GetChoiceUserData(0), Symbol("boats"));
    EXPECT_EQ(run->GetChoiceName(7), "") << "outside the choices";

    Choose(id, "Boats");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"item begin 1", "item end 1", "choices 1"}));
    // Nets ends the dialog; the branch's exit item plays first.
    Choose(id, "Nets");
    ASSERT_TRUE(StepToEnd(id));
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"item begin 1", "item end 1", "item begin 1", "item end 1",
                                                    "branch end 1", "dialog end 1"}));
    EXPECT_EQ(manager.mCurrentID, -1);
    EXPECT_FALSE(manager.IsAnyDialogActive());
}

TEST_F(DialogRunTest, JumpsCallAndReturnOnTheBranchStack)
{
    Hook(DialogUI::Get().mNewChoiceCallbacks, "choices");
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    DialogDialogInstance* dialog = DialogOf(id);
    EXPECT_EQ(dialog->GetCurrentBranchInstance()->mBGChorePriority, -978);
    Choose(id, "ToHub");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub"}));
    EXPECT_EQ(dialog->GetCurrentBranchInstance()->mBGChorePriority, -958);
    Choose(id, "Again");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub", "Hub"})) << "a branch linking to itself";
    EXPECT_EQ(dialog->GetCurrentBranchInstance()->mBGChorePriority, -938);
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"choices 1", "hub enter", "choices 1", "hub enter", "choices 1"}));

    Choose(id, "Back");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub"}));
    // The odd trigger leaves the branch like 1, with a warning naming the item.
    mCapture.Clear();
    Choose(id, "Odd");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), std::vector<std::string>{"START"});
    EXPECT_EQ(mCapture.Count("Warning, item Odd has unknown exit trigger 5"), 1u);
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"choices 1", "choices 1"})) << "no enter script on return";

    Choose(id, "ToHub");
    ASSERT_TRUE(StepToChoices(id));
    Choose(id, "Nowhere");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), std::vector<std::string>{"START"});
    EXPECT_EQ(mCapture.Count("Error, attempt to jump to branch Missing failed, unable to find branch"), 1u);
}

TEST_F(DialogRunTest, AJumpRequestedFromOutsideReplacesTheItemsLink)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    // While the choices are offered: the next frame jumps.
    manager.GetDialogInstance(id)->GetCurrentBranchInstance()->SetPendingJump(String("Hub"));
    Step();
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub"}));
    // While an item plays: at its end, in place of its own link.
    Choose(id, "Again");
    DialogOf(id)->GetCurrentBranchInstance()->SetPendingJump(String("Quiet"));
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub", "Quiet"}));
    EXPECT_EQ(Choices(id), std::vector<std::string>{"Shrug"}) << "fallback items when nothing else is offered";
    Choose(id, "Shrug");
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_EQ(Stack(id), (std::vector<std::string>{"START", "Hub"}));
}

TEST_F(DialogRunTest, RunsQueueByTheManagersRules)
{
    DialogManager& manager = DialogManager::Get();
    HookAll();
    // Neither, both and no resource are refused.
    EXPECT_EQ(manager.RunDialog(mHarbour, String("Nothing"), String()), -1);
    EXPECT_EQ(mCapture.Count("Error: Dialog resource \"harbour.dlg\" has neither a dialog nor solo item with name "
                             "\"Nothing\""),
              1u);
    mpHarbour->AddNewSoloItem()->mName = "HARBOUR";
    EXPECT_EQ(manager.RunDialog(mHarbour, String("harbour"), String()), -1);
    EXPECT_EQ(mCapture.Count("has both a dialog and solo item with name \"harbour\""), 1u);
    mpHarbour->RemoveSoloItem(String("HARBOUR"));
    EXPECT_EQ(manager.RunDialog(Handle<DialogResource>(), String("Harbour"), String()), -1);
    EXPECT_EQ(mCapture.Count("Invalid handle to DialogResource"), 1u);

    // Two dialogs and two solo items in one frame: the second dialog, then the items by id.
    const int32_t gullA = manager.RunDialog(mHarbour, String("Gull"), String());
    const int32_t first = manager.RunDialog(mHarbour, String("Harbour"), String());
    const int32_t second = manager.RunDialog(mHarbour, String("Harbour"), String());
    const int32_t gullB = manager.RunDialog(mHarbour, String("gull"), String());
    EXPECT_EQ((std::vector<int32_t>{gullA, first, second, gullB}), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(manager.GetDialogInstance(first), nullptr) << "replaced, and deleted";
    EXPECT_TRUE(manager.IsPending(gullA));
    Step(0.0f);
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"dialog begin 3", "branch begin 3", "item begin 3",
                                                    "dialog begin 1", "item begin 1", "dialog begin 4",
                                                    "item begin 4"}));
    EXPECT_EQ(manager.mCurrentID, 3);
    EXPECT_EQ(manager.CountSoloItemInstances(), 2);
    EXPECT_EQ(manager.GetActiveInstanceID(), 3);

    // A new dialog stops the current one at once; it goes at the next update, before the new starts.
    const int32_t third = manager.RunDialog(mHarbour, String("Harbour"), String());
    EXPECT_EQ(third, 5);
    EXPECT_TRUE(manager.GetDialogInstance(second)->IsEnded());
    // Stopping a waiting solo item and an id nobody has.
    const int32_t gullC = manager.RunDialog(mHarbour, String("Gull"), String());
    EXPECT_TRUE(manager.StopDialog(gullC));
    EXPECT_FALSE(manager.StopDialog(99));
    TakeLog();
    Step(0.0f);
    EXPECT_EQ(TakeFlow(),
              (std::vector<std::string>{"dialog end 3", "dialog begin 5", "branch begin 5", "item begin 5"}));
    EXPECT_EQ(manager.GetDialogInstance(second), nullptr);
    EXPECT_EQ(manager.GetDialogInstance(gullC), nullptr);
}

TEST_F(DialogRunTest, SilentSoloItemsStartAndEndWithoutTheDialogCallbacks)
{
    HookAll();
    mpHarbour->FindSoloItem(String("Gull"), false)->mbSpoken = false;
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Gull"), String());
    ASSERT_TRUE(StepToEnd(id));
    EXPECT_EQ(TakeFlow(), (std::vector<std::string>{"item begin 1", "item end 1"}));
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0);
}

TEST_F(DialogRunTest, ContinuesResumeAVisitedDialogAndNeverRunOnAGoneInstance)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    EXPECT_TRUE(manager.ContinueDialog(id, String("HARBOUR"), String()));
    EXPECT_EQ(mCapture.Count("trying to run dialog twice"), 1u);
    EXPECT_EQ(manager.mStartingID, -1);
    EXPECT_FALSE(manager.ContinueDialog(42, String("Harbour"), String()));

    // A dialog the resource lacks is refused at once, with a line, and ends the run.
    EXPECT_FALSE(manager.ContinueDialog(id, String("Elsewhere"), String()));
    EXPECT_EQ(mCapture.Count("has no dialog \"Elsewhere\""), 1u);
    EXPECT_TRUE(manager.GetDialogInstance(id)->IsEnded());
    EXPECT_EQ(manager.mStartingID, -1);
    Step();
    EXPECT_EQ(manager.GetDialogInstance(id), nullptr);

    // A waiting continue whose instance is stopped, cleared or stopped with all goes with it.
    Ptr<DialogDialog> other = mpHarbour->AddNewDialog();
    other->mName = "Other";
    other->GetStartBranch()->mEnterScript = "Log('other ran')";
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        const int32_t run = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(run));
        EXPECT_TRUE(manager.ContinueDialog(run, String("Other"), String()));
        if (how == 0)
            manager.StopDialog(run);
        else if (how == 1)
            manager.StopAll();
        else
            manager.ClearAllDialogs();
        Step();
        Step();
        EXPECT_EQ(manager.GetDialogInstance(run), nullptr);
        EXPECT_EQ(manager.mStartingID, -1);
        const std::vector<std::string> log = TakeLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "other ran"), 0) << "the continued dialog never starts";
    }
    // Left alone, it starts.
    const int32_t run = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(run));
    TakeLog();
    EXPECT_TRUE(manager.ContinueDialog(run, String("Other"), String()));
    Step();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "other ran"), 1);
}

TEST_F(DialogRunTest, SetActiveBranchChecksTheNamesAndWaitsForTheNextRun)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    DialogInstance* run = manager.GetDialogInstance(id);
    run->SetActiveBranch(String("Nope"), String("Hub"));
    run->SetActiveBranch(String("Harbour"), String("Nope"));
    EXPECT_EQ(mCapture.Count("SetActiveBranch could not find dialog \"Nope\""), 1u);
    EXPECT_EQ(mCapture.Count("SetActiveBranch could not find branch \"Nope\" in dialog \"Harbour\""), 1u);
    EXPECT_EQ(Stack(id), std::vector<std::string>{"START"});
    run->SetActiveBranch(String("harbour"), String("hub"));
    EXPECT_EQ(Stack(id), std::vector<std::string>{"Hub"});
    Step();
    EXPECT_EQ(run->GetNumChoices(), 0) << "the new branch waits to be run";
    run->GetActiveDialogInstance()->RunCurrentBranch();
    EXPECT_EQ(Choices(id), (std::vector<std::string>{"Back", "Again", "Odd", "Nowhere"}));

    // A start branch the dialog lacks: a line, and no run.
    EXPECT_EQ(manager.RunDialog(mHarbour, String("Harbour"), String("Lost")), -1);
    EXPECT_EQ(mCapture.Count("has no start branch \"Lost\""), 1u);
    EXPECT_EQ(manager.mStartingID, -1);
}

TEST_F(DialogRunTest, TheBehaviourSwitchesAndTheGameSwitchChooseTheItems)
{
    DialogManager& manager = DialogManager::Get();
    Ptr<DialogBranch> start = mpHarbour->FindDialog(String("Harbour"))->GetStartBranch();
    // The first enter and exit items cannot play; the second ones can.
    SetRule(*start->GetEnterItem(0), false);
    SetRule(*start->GetExitItem(0), false);
    uint32_t uid = 400;
    Named(start->AddNewEnterItem(), "Arrive2", uid, 1);
    Named(start->AddNewExitItem(), "Depart2", uid, 7);
    struct Case {
        bool enterFlag;
        const char* game;
        long enterItems;  // items begun before the first choices
        long exitItems;   // items begun from the choice to the end
    };
    const Case cases[] = {{false, "Harbour Tales", 1, 2}, {true, "Harbour Tales", 0, 2}, {false, "vELN1", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        ResetDialogRuntime();
        HookAll();
        if (c.enterFlag)
            manager.SetBehaviorFlag(DialogManager::eBCEnterItemBehavior);
        GameNames::SetGameName(c.game);
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        const std::string begun = "item begin " + std::to_string(id);
        const std::vector<std::string> entered = TakeFlow();
        EXPECT_EQ(std::count(entered.begin(), entered.end(), begun), c.enterItems);
        Choose(id, "Nets");
        ASSERT_TRUE(StepToEnd(id));
        const std::vector<std::string> left = TakeFlow();
        EXPECT_EQ(std::count(left.begin(), left.end(), begun), c.exitItems);
    }
    GameNames::SetGameName("");
}

TEST_F(DialogRunTest, BackgroundChoresFollowTheBranchesAndBehaviourFour)
{
    Handle<Chore> sea = MakeChore("sea.chore", 10.0f);
    Ptr<DialogDialog> dialog = mpHarbour->FindDialog(String("Harbour"));
    dialog->mhBackgroundChore = sea;
    dialog->FindBranch(String("Hub"))->mhBackgroundChore = sea;
    dialog->FindBranch(String("Hub"))->mPersistBGChore = false;
    DialogManager& manager = DialogManager::Get();
    for (bool version2 : {false, true}) {
        SCOPED_TRACE(version2);
        ResetDialogRuntime();
        if (version2)
            manager.SetBehaviorFlag(DialogManager::eBGChoreBehaviorVersion2);
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        DialogInstance* run = manager.GetDialogInstance(id);
        const DialogInstance::BGChoreState* state = run->GetBGChoreState(String("sea.chore"));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mPriorityStack.GetSize(), 1);
        Choose(id, "ToHub");
        ASSERT_TRUE(StepToChoices(id));
        // Without version 2 the hub finds the chore playing and leaves it; with it, it pushes again.
        EXPECT_EQ(state->mPriorityStack.GetSize(), version2 ? 2 : 1);
        EXPECT_EQ(state->mChorePBC->mPriority, version2 ? -958 : -998);
        Choose(id, "Back");
        ASSERT_TRUE(StepToChoices(id));
        EXPECT_EQ(state->mPriorityStack.GetSize(), 1);
        manager.StopDialog(id);
        Step();
        EXPECT_EQ(manager.GetDialogInstance(id), nullptr);
    }
}

TEST_F(DialogRunTest, AWaitingThreadWakesWhenItsRunEndsAndAGoneThreadTakesItsCallbackBack)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Gull"), String());
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForRun(" + std::to_string(id) + ") Log('woke') end)\n"
                  "t = ThreadStart(function() TestWaitForRun(" + std::to_string(id) + ") Log('never') end)\n"
                  "ThreadKill(t, true)"),
              "");
    DialogInstance* run = manager.GetDialogInstance(id);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetEndCallbacks().GetCount(), 1) << "the killed thread took its callback back";
    ASSERT_TRUE(StepToEnd(id));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"woke"});
}

TEST_F(DialogRunTest, RemovingEverySceneEndsTheRunsAndWakesTheThreadsWaitingForThem)
{
    DialogManager& manager = DialogManager::Get();
    // One of each: running, waiting as a solo item and waiting as a dialog.
    const int32_t running = manager.RunDialog(mHarbour, String("Gull"), String());
    Step(0.0f);
    const int32_t item = manager.RunDialog(mHarbour, String("Gull"), String());
    const int32_t dialog = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_NE(manager.GetDialogInstance(running), nullptr);
    ASSERT_FALSE(manager.GetDialogInstance(running)->IsEnded());
    ASSERT_TRUE(manager.IsPending(item));
    ASSERT_EQ(manager.mStartingID, dialog);
    for (const int32_t id : {running, item, dialog})
        ASSERT_EQ(Run("ThreadStart(function() TestWaitForRun(" + std::to_string(id) + ") Log('woke " +
                      std::to_string(id) + "') end)"),
                  "");
    TakeLog();
    Scene::RemoveAll();
    std::vector<std::string> woke = TakeLog();
    std::sort(woke.begin(), woke.end());
    EXPECT_EQ(woke, (std::vector<std::string>{"woke " + std::to_string(running), "woke " + std::to_string(item),
                                              "woke " + std::to_string(dialog)}));
    for (const int32_t id : {running, item, dialog})
        EXPECT_EQ(manager.GetDialogInstance(id), nullptr) << id;
}

TEST_F(DialogRunTest, TheStateSetsTravelWithTheRuntimeSetAndClearingKeepsTheSettings)
{
    DialogManager& manager = DialogManager::Get();
    Run("function Repeated(uid) end");
    manager.SetExchangeRepeatedCallback(String("Repeated"));
    manager.SetBehaviorFlag(DialogManager::eAllowDispTextForEmptyExchanges);
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    Choose(id, "Boats");
    ASSERT_TRUE(StepToChoices(id));
    const Ptr<DialogItem> boats = mpHarbour->FindResItemByUID(103);
    ASSERT_NE(StateOf(*boats), nullptr);
    const Bytes saved = Write(Runtime());

    manager.ClearAllDialogs();
    manager.ClearRuntimeState();
    Step();
    EXPECT_EQ(StateOf(*boats), nullptr);
    EXPECT_EQ(manager.mCurrentID, id) << "kept by a clear";
    ASSERT_TRUE(Read(saved, Runtime()));
    ASSERT_NE(StateOf(*boats), nullptr);
    DCArray<ULong32> used;
    EXPECT_TRUE(StateOf(*boats)->GetKeyValue(Symbol("dlg used exchange IDs"), used, 0));
    EXPECT_EQ(used.GetSize(), 1);

    manager.Shutdown();
    EXPECT_EQ(Runtime().GetOwnKeyCount(), 0);
    EXPECT_EQ(manager.GetExchangeRepeatedCallback(), "Repeated");
    EXPECT_TRUE(manager.HasBehaviorFlag(DialogManager::eAllowDispTextForEmptyExchanges));
}

TEST_F(DialogRunTest, IdsSkipRunningOnesAndWrap)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t a = manager.RunDialog(mHarbour, String("Gull"), String());
    Step(0.0f);
    manager.mNextID = a;
    EXPECT_EQ(manager.RunDialog(mHarbour, String("Gull"), String()), a + 1) << "a running id is skipped";
    manager.mNextID = DialogManager::kMaxID;
    EXPECT_EQ(manager.RunDialog(mHarbour, String("Gull"), String()), DialogManager::kMaxID);
    EXPECT_EQ(manager.mNextID, 1);
}

}  // namespace

namespace {

TEST(DialogRuntimeTypes, TheRunningObjectsAreDescribedByTheirNames)
{
    Meta::InitializeTypes();
    for (const char* name :
         {"struct DialogInstance::BGChoreState", "struct DialogManager::Pending",
          "class DialogBaseInstance<class DialogDialog>", "class DialogBaseInstance<class DialogBranch>",
          "class DialogBaseInstance<class DialogItem>", "class DialogItemInstance"})
        EXPECT_NE(MetaClassDescription::FindByHash(Symbol(name)), nullptr) << name;
    std::vector<std::string> members;
    for (const MetaMemberDescription* member = GetMetaClassDescription<DialogInstance::BGChoreState>()->mpFirstMember;
         member != nullptr; member = member->mpNextMember)
        members.push_back(member->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mPriorityStack", "mChorePBC"}));
    EXPECT_NE((GetMetaClassDescription<Map<String, DialogDialogInstance*>>()), nullptr);
}

}  // namespace

namespace {

// What a run's own callbacks ask of it waits until the loop they run under has returned.
TEST_F(DialogRunTest, APickMadeInsideTheRunsCallbacksWaitsForItsLoop)
{
    struct Case {
        const char* mList;
        DialogUI::CallbackList DialogUI::*mCallbacks;
    };
    const Case cases[] = {{"exchange begin", &DialogUI::mExchangeBeginCallbacks},
                          {"item end", &DialogUI::mItemEndCallbacks}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mList);
        DialogManager& manager = DialogManager::Get();
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        // Once only: "Nets", the second choice, ends the dialog.
        Run("picked = false function PickNets(id) if not picked then picked = true "
            "DialogSelectChoice(id, 2) end end");
        (DialogUI::Get().*c.mCallbacks).PushBack(LUAFunction::ConstructFromName(String("PickNets")));
        Choose(id, "Boats");
        EXPECT_TRUE(StepToEnd(id));
        EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "picked"), "true");
        FunctionBase::ClearList(DialogUI::Get().*c.mCallbacks);
    }
}

TEST_F(DialogRunTest, ABranchSetInsideTheRunsCallbacksWaitsForItsLoop)
{
    for (DialogUI::CallbackList DialogUI::*callbacks : {&DialogUI::mExchangeBeginCallbacks, &DialogUI::mItemEndCallbacks}) {
        DialogManager& manager = DialogManager::Get();
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        Run("moved = false function MoveToHub(id) if not moved then moved = true "
            "DialogSetBranch(id, 'Harbour', 'Hub') end end");
        (DialogUI::Get().*callbacks).PushBack(LUAFunction::ConstructFromName(String("MoveToHub")));
        Choose(id, "Boats");
        for (int frame = 0; frame < 20 && scripttest::GlobalText(ScriptManager::GetLuaState(), "moved") != "true"; ++frame)
            Step();
        EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "moved"), "true");
        EXPECT_EQ(Stack(id), std::vector<std::string>{"Hub"});
        FunctionBase::ClearList(DialogUI::Get().*callbacks);
        ASSERT_NE(manager.GetDialogInstance(id), nullptr);
        manager.StopDialog(id);
        Step();
    }
}

TEST_F(DialogRunTest, AThreadWokenByTheRunsEndMayRemoveEveryScene)
{
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Gull"), String());
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForRun(" + std::to_string(id) +
                  ") TestRemoveAllScenes() Log('removed') end)"),
              "");
    ASSERT_TRUE(StepToEnd(id));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"removed"});
    // The manager goes on with other runs.
    const int32_t next = manager.RunDialog(mHarbour, String("Gull"), String());
    EXPECT_TRUE(StepToEnd(next));
}

} // namespace

namespace {

// A line ends from the clocks (its chore) or from the timed texts' frame step, outside every
// loop of the run: what the exchange-end callbacks, or a thread woken by the same end, ask of the
// run must not pull the item, its branch, the run or the timed text out from under that end.
TEST_F(DialogRunTest, WhatALinesEndAsksOfTheRunWaitsForTheItem)
{
    const char* const asks[] = {"TestRemoveAllScenes()", "DialogSelectChoice(id, 2)",
                                "DialogSetBranch(id, 'Harbour', 'Hub')", "DialogRun('harbour.dlg', 'Harbour')",
                                "DialogStop(id)"};
    enum How { eChoreCallback, eChoreThread, eTimedTextCallback };
    const Handle<Chore> chore = MakeChore("boats.chore", 1.0f);
    DialogManager& manager = DialogManager::Get();
    for (const How how : {eChoreCallback, eChoreThread, eTimedTextCallback}) {
        mpHarbour->FindResItemByUID(103)->GetExchange(0)->mhChore = how == eTimedTextCallback ? Handle<Chore>() : chore;
        for (const char* ask : asks) {
            SCOPED_TRACE(std::string(ask) + " " + std::to_string(int(how)));
            const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
            ASSERT_TRUE(StepToChoices(id));
            Choose(id, "Boats");
            const std::string n = std::to_string(id);
            if (how == eChoreThread) {
                ASSERT_EQ(Run("asked = false ThreadStart(function() TestWaitForLine(" + n + ") local id = " + n + " " +
                              ask + " asked = true end)"),
                          "");
            } else {
                ASSERT_EQ(Run(std::string("asked = false function Ask(id) if not asked then asked = true ") + ask +
                              " end end"),
                          "");
                DialogUI::Get().mExchangeEndCallbacks.PushBack(LUAFunction::ConstructFromName(String("Ask")));
            }
            for (int frame = 0; frame < 10 && scripttest::GlobalText(ScriptManager::GetLuaState(), "asked") != "true";
                 ++frame)
                Step();
            EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "asked"), "true");
            FunctionBase::ClearList(DialogUI::Get().mExchangeEndCallbacks);
            // Whatever was asked, the runs end cleanly.
            manager.StopAll();
            Step();
            Step();
            EXPECT_FALSE(manager.IsAnyDialogActive());
        }
    }
}

} // namespace

namespace {

// A pick made by an exchange-end callback takes effect once every callback has been told of the
// end, whether the line ended with its chore or as timed text.
TEST_F(DialogRunTest, APickAtALinesEndWaitsForEveryEndCallback)
{
    DialogManager& manager = DialogManager::Get();
    DialogUI& ui = DialogUI::Get();
    const Handle<Chore> chore = MakeChore("boats.chore", 1.0f);
    ASSERT_EQ(Run("function PickNets(id) Log('end') if not picked then picked = true DialogSelectChoice(id, 2) end end\n"
                  "function EndSeen(id) Log('end seen') end\n"
                  "function ItemBegins(id) Log('item begins') end"),
              "");
    for (const bool withChore : {false, true}) {
        SCOPED_TRACE(withChore ? "chore" : "timed text");
        mpHarbour->FindResItemByUID(103)->GetExchange(0)->mhChore = withChore ? chore : Handle<Chore>();
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        ASSERT_EQ(Run("picked = false"), "");
        ui.mExchangeEndCallbacks.PushBack(LUAFunction::ConstructFromName(String("PickNets")));
        ui.mExchangeEndCallbacks.PushBack(LUAFunction::ConstructFromName(String("EndSeen")));
        ui.mItemBeginCallbacks.PushBack(LUAFunction::ConstructFromName(String("ItemBegins")));
        Choose(id, "Boats");
        TakeLog();
        for (int frame = 0; frame < 20 && scripttest::GlobalText(ScriptManager::GetLuaState(), "picked") != "true";
             ++frame)
            Step();
        std::vector<std::string> log = TakeLog();
        log.resize(std::min<size_t>(log.size(), 3));
        EXPECT_EQ(log, (std::vector<std::string>{"end", "end seen", "item begins"}));
        for (DialogUI::CallbackList* list : {&ui.mExchangeEndCallbacks, &ui.mItemBeginCallbacks})
            FunctionBase::ClearList(*list);
        manager.StopAll();
        Step();
        Step();
        EXPECT_FALSE(manager.IsAnyDialogActive());
    }
}

// A second pick cuts the playing line off; a thread woken by that line's end finds no item
// playing, not the one that is going.
TEST_F(DialogRunTest, AThreadWokenByACutOffLineFindsNoItem)
{
    mpHarbour->FindResItemByUID(103)->GetExchange(0)->mhChore = MakeChore("boats.chore", 5.0f);
    DialogManager& manager = DialogManager::Get();
    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
    ASSERT_TRUE(StepToChoices(id));
    Choose(id, "Boats");
    const std::string n = std::to_string(id);
    ASSERT_EQ(Run("ThreadStart(function() TestWaitForLine(" + n + ") Log(tostring(DialogLineIsRunning()) .. ' ' .. "
                  "tostring(DialogItemExitsDialog(" + n + "))) end)"),
              "");
    TakeLog();
    Choose(id, "Nets");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"false nil"});
    EXPECT_TRUE(StepToEnd(id));
}

} // namespace

namespace {

// A timed text's subtitles call the script as they show and go: removing every scene from there
// deletes the text and its run, and the frames go on.
TEST_F(DialogRunTest, ASubtitleCallbackOfATimedTextMayRemoveEveryScene)
{
    DialogManager& manager = DialogManager::Get();
    ASSERT_EQ(Run("function RemoveOnce(id) if not removed then removed = true TestRemoveAllScenes() end end"), "");
    const std::pair<const char*, Subtitle::CallbackList*> lists[] = {
        {"begin sequence", &Subtitle::GetBeginSequenceCallbacks()},
        {"create", &Subtitle::GetCreateCallbacks()},
        {"destroy", &Subtitle::GetDestroyCallbacks()},
        {"end sequence", &Subtitle::GetEndSequenceCallbacks()}};
    for (const auto& [name, list] : lists) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run("removed = false"), "");
        list->PushBack(LUAFunction::ConstructFromName(String("RemoveOnce")));
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        for (int frame = 0; frame < 20 && scripttest::GlobalText(ScriptManager::GetLuaState(), "removed") != "true";
             ++frame)
            Step(0.5f);
        EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "removed"), "true");
        FunctionBase::ClearList(*list);
        Step();
        EXPECT_EQ(manager.GetDialogInstance(id), nullptr);
    }
}

} // namespace

namespace {

// The line a run shows now: its text, "" when none shows or more than one does.
std::string ShowingText()
{
    std::string shown;
    int showing = 0;
    for (Subtitle* s = Subtitle::GetList().GetHead(); s != nullptr; s = Subtitle::List::Next(s)) {
        if (!(s->mLastContribution > 0.0f))
            continue;
        String text;
        String prefix;
        s->GetLineText(text, prefix);
        shown = text.c_str();
        ++showing;
    }
    return showing == 1 ? shown : "";
}

// The voices the mixer plays now.
std::vector<std::string> Heard()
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
int UpdateOf(const std::string& log, const std::string& kind, const std::string& sound)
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

// Skips in the older scripted dialogs, whose exchange without a chore says its lines as timed
// text, one after another, each with its voice; the run then goes to its next item, whose exchange
// says more. By each skip call, once or twice in a frame, within an exchange and past its last
// line, and in the frame the run starts; and no skip, the exchange's last line heard to its end:
// n skips skip n lines, and the lines skipped over are never shown or heard. The next line begins
// in the update the line before it ended, text and voice, within an exchange or past its last
// line, as a dialog graph's next node begins.
TEST_F(DialogRunTest, SkipsInATimedTextSkipAsManyLinesAsAsked)
{
    // Arrive's exchange says "Hello." and "Nice day.", then the run goes to branch Two, whose
    // enter item says "Boats?" and "Yes.".
    Ptr<DialogItem> arrive = mpHarbour->FindResItemByUID(102);
    ASSERT_NE(arrive, nullptr);
    ASSERT_EQ(std::string(arrive->mName.c_str()), "Arrive");
    arrive->mBranchLink = "Two";
    Ptr<DialogBranch> two = mpHarbour->FindDialog(String("Harbour"))->AddNewBranch();
    two->mName = "Two";
    two->mUID = 950;
    Ptr<DialogItem> said = two->AddNewEnterItem();
    said->mName = "Said";
    said->mUID = 951;
    Ptr<DialogExchange> exchange = said->AddNewExchange();
    exchange->mUID = 952;
    AddLine(*exchange, 3)->mUID = 953;
    AddLine(*exchange, 4)->mUID = 954;
    CapturedAudio audio;
    for (int record : {1, 2, 3, 4}) {
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0 * (record + 1), 0.5, 4.0, 22050, 1), 1, 22050);
        audio.mFolder.Write(std::to_string(record) + ".wav",
                            std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    ASSERT_TRUE(audio.Start());
    const char* const kTexts[] = {"Hello.", "Nice day.", "Boats?", "Yes."};
    const char* const kVoices[] = {"1.wav", "2.wav", "3.wav", "4.wav"};
    const char* const kCalls[] = {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine()",
                                  "AdvanceActiveSubtitles()"};
    struct Case {
        int at;     // the line skipped; -1: asked in the frame the run starts, before any line shows
        int skips;  // 0: the line is heard to its end
    };
    const Case cases[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 1}, {-1, 1}, {-1, 2}, {0, 0}, {1, 0}};
    int32_t frame = 0;
    float seconds = 0.0f;
    // A frame in the engine's order: the clocks, the audio frame, the scripts, the dialogs' update
    // and the periodic objects (the subtitles, then the timed text that made them).
    const auto step = [&](const std::function<void()>& scripts = {}) {
        ++frame;
        seconds += 0.25f;
        GameClock::SetForTest(frame, 0.25f, seconds);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        UpdateAudio(0.25f);
        if (scripts)
            scripts();
        DialogManager::Get().Update();
        Periodic::CallAll();
        PropertySet::ProcessAllModified();
    };
    // Each exchange's lines are a sequence, begun and ended once however its lines were skipped.
    ASSERT_EQ(Run("begun = 0 ended = 0 function SequenceBegins(id) begun = begun + 1 end\n"
                  "function SequenceEnds(id) ended = ended + 1 end"),
              "");
    Subtitle::GetBeginSequenceCallbacks().PushBack(LUAFunction::ConstructFromName(String("SequenceBegins")));
    Subtitle::GetEndSequenceCallbacks().PushBack(LUAFunction::ConstructFromName(String("SequenceEnds")));
    DialogManager& manager = DialogManager::Get();
    for (const char* call : kCalls) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(call) + " x" + std::to_string(c.skips) + " at " +
                         (c.at < 0 ? "the start" : kTexts[c.at]));
            const int next = c.at < 0 ? c.skips : c.at + std::max(c.skips, 1);
            int32_t id = -1;
            const auto skip = [&] {
                for (int i = 0; i < c.skips; ++i)
                    EXPECT_EQ(Run("run = " + std::to_string(id) + " " + call), "");
            };
            if (c.at < 0) {
                step([&] {
                    id = manager.RunDialog(mHarbour, String("Harbour"), String());
                    skip();
                });
            } else {
                id = manager.RunDialog(mHarbour, String("Harbour"), String());
                for (int i = 0; i < 40 && ShowingText() != kTexts[c.at]; ++i)
                    step();
                step();
                ASSERT_EQ(ShowingText(), kTexts[c.at]);
                ASSERT_EQ(Heard(), std::vector<std::string>{kVoices[c.at]});
                if (c.skips > 0) {
                    step(skip);
                } else {
                    for (int i = 0; i < 40 && ShowingText() == kTexts[c.at]; ++i)
                        step();
                }
            }
            EXPECT_EQ(ShowingText(), kTexts[next]);
            EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[next]});
            step();
            EXPECT_EQ(ShowingText(), kTexts[next]);
            EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[next]});
            // Arrive's exchange has a sequence if any of its lines showed.
            const int exchanges = (c.at >= 0 || next < 2 ? 1 : 0) + (next >= 2 ? 1 : 0);
            EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "begun"), std::to_string(exchanges));
            EXPECT_EQ(scripttest::GlobalText(ScriptManager::GetLuaState(), "ended"), std::to_string(exchanges - 1))
                << "the sequence of an exchange skipped past ends, that of the line shown is open";
            manager.StopAll();
            step();
            step();
            PlaybackController::KillAll();
            const std::string log = audio.StopAndReadLog();
            ASSERT_TRUE(audio.Restart());
            if (c.at >= 0) {
                const int ended = c.skips > 0 ? UpdateOf(log, "stop", kVoices[c.at]) : UpdateOf(log, "end", kVoices[c.at]);
                EXPECT_GE(ended, 0) << log;
                EXPECT_EQ(ended, UpdateOf(log, "start", kVoices[next])) << log;
            }
            for (int skipped = std::max(c.at + 1, 0); skipped < next; ++skipped)
                EXPECT_EQ(UpdateOf(log, "start", kVoices[skipped]), -1) << "never heard\n" << log;
            // A run stopped mid-line leaves its sequence open; a scene opened would close it.
            Subtitle::ResetAll();
            ASSERT_EQ(Run("begun = 0 ended = 0"), "");
        }
    }
    FunctionBase::ClearList(Subtitle::GetBeginSequenceCallbacks());
    FunctionBase::ClearList(Subtitle::GetEndSequenceCallbacks());
}

// Skips asked from any callback at any moment of a line of an older scripted dialog: the create
// callback of "Nice day." as it shows, the destroy callback of "Hello." as it ends by itself, a
// key's callback (run after the dialogs' pass), a controller's end and a script woken by its timer,
// set off as "Nice day." begins, in its middle or as "Hello." ends. n skips skip n lines from
// "Nice day." (past its exchange's last line into the next item's), the line after them begins in
// the update of the skips (a key's callback comes after the pass: in the next), and the voices of
// the lines skipped are never mixed; one skipped before its text showed is never started.
TEST_F(DialogRunTest, SkipsFromAnyCallbackAtAnyMomentEndTheLinesVoiceAndBeginTheNext)
{
    using namespace skipcallers;
    Ptr<DialogItem> arrive = mpHarbour->FindResItemByUID(102);
    ASSERT_NE(arrive, nullptr);
    arrive->mBranchLink = "Two";
    Ptr<DialogBranch> two = mpHarbour->FindDialog(String("Harbour"))->AddNewBranch();
    two->mName = "Two";
    two->mUID = 950;
    Ptr<DialogItem> said = two->AddNewEnterItem();
    said->mName = "Said";
    said->mUID = 951;
    Ptr<DialogExchange> exchange = said->AddNewExchange();
    exchange->mUID = 952;
    AddLine(*exchange, 3)->mUID = 953;
    AddLine(*exchange, 4)->mUID = 954;
    CapturedAudio audio;
    for (int record : {1, 2, 3, 4}) {
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0 * (record + 1), 0.5, 4.0, 22050, 1), 1, 22050);
        audio.mFolder.Write(std::to_string(record) + ".wav",
                            std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    ASSERT_TRUE(audio.Start());
    const char* const kTexts[] = {"Hello.", "Nice day.", "Boats?", "Yes."};
    const char* const kVoices[] = {"1.wav", "2.wav", "3.wav", "4.wav"};
    const char* const kMoments[] = {"as \"Nice day.\" begins", "in the middle of \"Nice day.\"", "as \"Hello.\" ends"};
    const char* const kCalls[] = {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine()",
                                  "AdvanceActiveSubtitles()"};
    int32_t frame = 0;
    float seconds = 0.0f;
    const auto step = [&](const std::function<void()>& scripts = {}) {
        ++frame;
        seconds += 0.25f;
        GameClock::SetForTest(frame, 0.25f, seconds);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        UpdateAudio(0.25f);
        EXPECT_EQ(Run("frame = " + std::to_string(frame)), "");
        if (scripts)
            scripts();
        DialogManager::Get().Update();
        Periodic::CallAll();
        PropertySet::ProcessAllModified();
    };
    const auto global = [&](const std::string& expression) {
        EXPECT_EQ(Run("said = tostring(" + expression + ")"), "");
        return scripttest::GlobalText(ScriptManager::GetLuaState(), "said");
    };
    ASSERT_EQ(Run(Script("game_logic.prop", "SubtitleGetText")), "");
    DialogManager& manager = DialogManager::Get();
    for (const Caller& caller : Callers("game_logic.prop")) {
        for (Moment moment : caller.moments) {
            for (const char* call : kCalls) {
                for (int skips : {1, 2}) {
                    SCOPED_TRACE(std::string(caller.name) + " " + kMoments[moment] + ", " + call + " x" +
                                 std::to_string(skips));
                    Ptr<PlaybackController> probe = new PlaybackController();
                    probe->mName = Symbol("probe");
                    probe->mCompletedCallbacks.PushBack(LUAFunction::ConstructFromName(String("OnProbeEnd")));
                    probe->SetLength(1000.0f);
                    probe->Play();
                    ASSERT_EQ(Run(Cell(caller, moment, call, skips, kTexts[1], kTexts[0])), "");
                    const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
                    ASSERT_EQ(Run("run = " + std::to_string(id)), "");
                    const int next = 1 + skips;
                    for (int i = 0; i < 80 && ShowingText() != kTexts[next]; ++i) {
                        const bool middle = moment == eMiddle && ShowingText() == kTexts[1] &&
                                            global("fired") == "false" &&
                                            frame >= std::stoi(global("began['Nice day.']")) + 3;
                        step([&] {
                            if (middle) {
                                EXPECT_EQ(Run("fired = true " + caller.trigger), "");
                            }
                        });
                    }
                    EXPECT_EQ(global("fired"), "true");
                    EXPECT_EQ(ShowingText(), kTexts[next]);
                    EXPECT_EQ(Heard(), std::vector<std::string>{kVoices[next]});
                    const int skippedAt = std::stoi(global("skippedAt"));
                    EXPECT_EQ(std::stoi(global(std::string("began['") + kTexts[next] + "']")),
                              skippedAt + (caller.afterPass ? 1 : 0))
                        << "the next line begins in the update of the skips";
                    step();
                    EXPECT_EQ(ShowingText(), kTexts[next]) << "and goes on";
                    manager.StopAll();
                    step();
                    step();
                    probe = nullptr;
                    PlaybackController::KillAll();
                    const std::string log = audio.StopAndReadLog();
                    ASSERT_TRUE(audio.Restart());
                    EXPECT_GE(UpdateOf(log, "end", kVoices[0]), 0) << "\"Hello.\" is heard whole\n" << log;
                    for (int skipped = 1; skipped < next; ++skipped) {
                        const int started = UpdateOf(log, "start", kVoices[skipped]);
                        if (moment == eMiddle && skipped == 1) {
                            EXPECT_GE(started, 0) << log;
                            continue;
                        }
                        if (caller.afterPass && skipped == 1) {
                            // Begun and skipped in one frame: nothing of it reaches the mix.
                            if (started >= 0) {
                                EXPECT_EQ(UpdateOf(log, "stop", kVoices[skipped]), started) << log;
                            }
                            continue;
                        }
                        EXPECT_EQ(started, -1) << kVoices[skipped] << " is never started\n" << log;
                    }
                    Subtitle::ResetAll();
                }
            }
        }
    }
    ASSERT_EQ(Run("SubtitleSetCreateCallback(nil) SubtitleSetDestroyCallback(nil)"), "");
}

// A voiced line of an older scripted dialog ends in the update whose audio frame mixes the last of
// its voice, as the capture counts updates, and the line after it begins, text and voice, in that
// update: within an exchange ("Hello." to "Nice day.") and past its last line into the next
// item's ("Nice day." to "Boats?"). Frames of any length, whether or not they divide the voice's.
TEST_F(DialogRunTest, AVoicedLineEndsInTheUpdateItsVoiceIsHeardOut)
{
    Ptr<DialogItem> arrive = mpHarbour->FindResItemByUID(102);
    ASSERT_NE(arrive, nullptr);
    arrive->mBranchLink = "Two";
    Ptr<DialogBranch> two = mpHarbour->FindDialog(String("Harbour"))->AddNewBranch();
    two->mName = "Two";
    two->mUID = 950;
    Ptr<DialogItem> said = two->AddNewEnterItem();
    said->mName = "Said";
    said->mUID = 951;
    Ptr<DialogExchange> exchange = said->AddNewExchange();
    exchange->mUID = 952;
    AddLine(*exchange, 3)->mUID = 953;
    AddLine(*exchange, 4)->mUID = 954;
    CapturedAudio audio;
    for (int record : {1, 2, 3, 4}) {
        const tone::Bytes wav = tone::Wav(tone::Sine(220.0 * (record + 1), 0.5, 0.53, 22050, 1), 1, 22050);
        audio.mFolder.Write(std::to_string(record) + ".wav",
                            std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    }
    ASSERT_TRUE(audio.Start());
    const char* const kTexts[] = {"Hello.", "Nice day.", "Boats?"};
    const char* const kVoices[] = {"1.wav", "2.wav", "3.wav"};
    DialogManager& manager = DialogManager::Get();
    int32_t frame = 0;
    float seconds = 0.0f;
    for (float frameTime : {0.25f, 0.1f, 1.0f / 30.0f, 1.0f / 60.0f, 0.07f}) {
        SCOPED_TRACE(frameTime);
        const int32_t first = frame;
        const auto step = [&] {
            ++frame;
            seconds += frameTime;
            GameClock::SetForTest(frame, frameTime, seconds);
            PlaybackController::UpdateAll(frameTime, frameTime);
            UpdateAudio(frameTime);
            manager.Update();
            Periodic::CallAll();
        };
        manager.RunDialog(mHarbour, String("Harbour"), String());
        int began[3] = {-1, -1, -1};
        for (int i = 0; i < 400 && began[2] < 0; ++i) {
            step();
            for (int line = 0; line < 3; ++line)
                if (began[line] < 0 && ShowingText() == kTexts[line])
                    began[line] = frame - first;
        }
        ASSERT_GE(began[2], 0);
        manager.StopAll();
        step();
        step();
        PlaybackController::KillAll();
        // The capture counts its updates from 1 again.
        const std::string log = audio.StopAndReadLog();
        ASSERT_TRUE(audio.Restart());
        for (int line = 0; line < 2; ++line) {
            SCOPED_TRACE(kTexts[line]);
            EXPECT_EQ(UpdateOf(log, "end", kVoices[line]), began[line + 1]) << log;
            EXPECT_EQ(UpdateOf(log, "start", kVoices[line + 1]), began[line + 1]) << log;
        }
    }
}

// A voice that cannot be heard, for whatever fault of its file, leaves its line of an older
// scripted dialog up for the time its text takes to read ("Hello." the least, one second), with
// one console line that names the voice and why, and nothing else naming it; the run goes on.
TEST_F(DialogRunTest, ALineWhoseVoiceCannotPlayShowsItsTextForItsReadingTime)
{
    CapturedAudio audio;
    audio.mFolder.Write("damaged.wav", "RIFF....WAVEjunk");
    audio.mFolder.Write("damaged.vox", "junk in place of a voice header");
    audio.mFolder.Write("damaged.aud", "junk in place of a voice header");
    audio.mFolder.Write("nothing.wav", "");
    const tone::Bytes silence = tone::Wav(tone::Sine(440.0, 0.5, 0.0, 22050, 1), 1, 22050);
    audio.mFolder.Write("empty.wav", std::string_view(reinterpret_cast<const char*>(silence.data()), silence.size()));
    ASSERT_EQ(::mkfifo((audio.mFolder / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((audio.mFolder / "folder.wav").c_str(), 0700), 0);
    const auto writeTone = [&audio](const std::string& name, double seconds) {
        const tone::Bytes wav = tone::Wav(tone::Sine(440.0, 0.5, seconds, 22050, 1), 1, 22050);
        audio.mFolder.Write(name, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    };
    for (const char* name : {"held.wav", "crowded.wav", "lost.wav"})
        writeTone(name, 3.0);
    writeTone("effect.wav", 30.0);  // played from memory, as often as asked
    // A stream plays twice at most: each effect has a file of its own.
    for (int i = 0; i < 24; ++i)
        writeTone("effect" + std::to_string(i) + ".wav", 30.0);
    ASSERT_TRUE(audio.Start());
    LanguageDatabase* database = Handle<LanguageDatabase>(String("english.langdb")).GetObject();
    ASSERT_NE(database, nullptr);
    DialogManager& manager = DialogManager::Get();
    int32_t frame = 0;
    float seconds = 0.0f;
    const auto step = [&] {
        ++frame;
        seconds += 0.25f;
        GameClock::SetForTest(frame, 0.25f, seconds);
        PlaybackController::UpdateAll(0.25f, 0.25f);
        UpdateAudio(0.25f);
        manager.Update();
        Periodic::CallAll();
    };
    // The frames a line without a recording shows for: the first row, and the measure of the rest.
    int reading = -1;
    enum Crowd { kNone, kHeard, kAll };
    struct Case {
        const char* voice;
        const char* reason;  // "(": the reader's own account
        Crowd crowd;         // every heard channel, or every channel, held by effects of a higher priority
        bool outputLost;     // the output plays nothing from before the line begins
        const char* byId = "";  // the record names no voice: "<id>.wav" is there as this, or is missing
    };
    const Case cases[] = {{"", "", kNone, false},
                          {"1.wav", "", kNone, false, "missing"},
                          {"1.wav", "(", kNone, false, "a pipe"},
                          {"1.wav", "(", kNone, false, "a folder"},
                          {"1.wav", "(", kNone, false, "a link to an endless device"},
                          {"gone.wav", "its file is missing", kNone, false},
                          {"damaged.wav", "(", kNone, false},
                          {"damaged.vox", "(", kNone, false},
                          {"damaged.aud", "(", kNone, false},
                          {"nothing.wav", "(", kNone, false},
                          {"empty.wav", "(", kNone, false},
                          {"pipe.wav", "(", kNone, false},
                          {"folder.wav", "(", kNone, false},
                          {"held.wav", "sounds that matter more hold every channel", kHeard, false},
                          {"crowded.wav", "no channel is free for it", kAll, false},
                          {"lost.wav", "the sound output plays nothing", kNone, true}};
    for (const Case& c : cases) {
        const char* voice = c.voice;
        SCOPED_TRACE(std::string(voice) + " " + c.byId);
        const std::string byId(c.byId);
        const bool recorded = *voice != '\0' && byId.empty();
        database->mLanguageResources[1].SetVoiceData(recorded ? Handle<SoundData>(String(voice)) : Handle<SoundData>());
        const std::string idFile = audio.mFolder / "1.wav";
        if (byId == "a pipe")
            ASSERT_EQ(::mkfifo(idFile.c_str(), 0600), 0);
        else if (byId == "a folder")
            ASSERT_EQ(::mkdir(idFile.c_str(), 0700), 0);
        else if (byId == "a link to an endless device")
            ASSERT_EQ(::symlink("/dev/zero", idFile.c_str()), 0);
        mCapture.Clear();
        std::vector<Ptr<PlaybackController>> effects;
        const int crowd = c.crowd == kHeard ? 24 : c.crowd == kAll ? 24 + audio::AudioSystem::kMaxVirtualChannels : 0;
        if (SoundData* sample = Handle<SoundData>(String("effect.wav")).GetObject())
            sample->mFlags |= SoundData::eLoadAsSample;
        for (int i = 0; i < crowd; ++i) {
            effects.emplace_back(new PlaybackController());
            effects.back()->SetLength(30.0f);
            effects.back()->SetPriority(10);
            effects.back()->Play();
            const String effect(c.crowd == kHeard ? ("effect" + std::to_string(i) + ".wav").c_str() : "effect.wav");
            ASSERT_NE(Sound::PlayUnder(Handle<SoundData>(effect), effects.back().Get(), true), nullptr);
        }
        if (crowd > 0)
            UpdateAudio(0.0f);
        audio::CaptureAudioOutput::SetHeldForTest(c.outputLost);
        manager.RunDialog(mHarbour, String("Harbour"), String());
        int shown = 0;
        for (int i = 0; i < 40 && ShowingText() != "Nice day."; ++i) {
            step();
            shown += ShowingText() == "Hello." ? 1 : 0;
        }
        audio::CaptureAudioOutput::SetHeldForTest(false);
        EXPECT_EQ(ShowingText(), "Nice day.") << "the run goes on";
        if (!byId.empty()) {
            // The cache tries the name afresh for the next row.
            ::unlink(idFile.c_str());
            ::rmdir(idFile.c_str());
            if (HandleObjectInfo* entry = Handle<SoundData>(String("1.wav")).GetHandleObjectInfo())
                entry->MarkNeedsLoad();
        }
        if (byId == "missing") {
            EXPECT_EQ(shown, reading) << "a line without a recording";
            for (const ConsoleCapture::Line& line : mCapture.Lines())
                EXPECT_TRUE(line.channel == "Cache" || line.text.find("1.wav") == std::string::npos) << line.text;
            manager.StopAll();
            step();
            step();
            PlaybackController::KillAll();
            continue;
        }
        if (!recorded && byId.empty()) {
            reading = shown;
            EXPECT_GE(reading, 4) << "one second at least";
            manager.StopAll();
            step();
            step();
            PlaybackController::KillAll();
            continue;
        }
        // An outranked voice's channel ran in time for an update before it was found unheard, and
        // its line's clock, which follows its voice, counted the update the line began in.
        if (c.crowd == kHeard)
            EXPECT_GE(shown, reading - 1) << "its reading time";
        else
            EXPECT_EQ(shown, reading) << "its reading time";
        int naming = 0;
        int said = 0;
        std::string lines;
        for (const ConsoleCapture::Line& line : mCapture.Lines()) {
            if (line.channel == "Cache" || line.text.find(voice) == std::string::npos)
                continue;
            ++naming;
            lines += line.text + "\n";
            said += line.text.find("(\"" + std::string(voice) + "\") cannot play (") != std::string::npos &&
                            line.text.find("its text shows for its reading time") != std::string::npos
                        ? 1
                        : 0;
        }
        EXPECT_EQ(naming, 1) << lines;
        EXPECT_EQ(said, 1) << lines;
        EXPECT_NE(lines.find(c.reason), std::string::npos) << "the line says why\n" << lines;
        manager.StopAll();
        step();
        step();
        PlaybackController::KillAll();
        effects.clear();
        database->mLanguageResources[1].SetVoiceData(Handle<SoundData>());
    }
}

} // namespace

namespace {

// The click that picks a choice may be the one that skips: a skip asked of a run that waits for
// the player's choice is for no line, and the chosen item's first line shows.
TEST_F(DialogRunTest, ASkipAskedWhileARunOffersChoicesSkipsNoLineOfTheChosenItem)
{
    DialogManager& manager = DialogManager::Get();
    for (const char* call : {"DialogAdvanceCurrentLine(run)", "DialogAdvanceCurrentLine()"}) {
        SCOPED_TRACE(call);
        const int32_t id = manager.RunDialog(mHarbour, String("Harbour"), String());
        ASSERT_TRUE(StepToChoices(id));
        ASSERT_EQ(Run("run = " + std::to_string(id) + " " + call), "");
        Choose(id, "Boats");
        std::string first;
        for (int frame = 0; frame < 10 && first.empty(); ++frame) {
            Step(0.1f);
            first = ShowingText();
        }
        EXPECT_EQ(first, "Boats?");
        manager.StopAll();
        Step();
        Step();
        Subtitle::ResetAll();
    }
}

} // namespace
