// The scripted dialogs as the running engine wires them to the rules, the acting commands and the
// script threads: a stored item's rule decides on the game logic whether it plays and acts on it
// when it does, an item none of whose exchanges may play is never played nor offered, rules are
// stored as the game's files have them and go with an item copied into another resource, a
// line's acting commands are checked, a thread that waits for a run wakes when the run ends, and
// loading a saved game takes down the lines that were showing.
#include "app/host/EngineRestart.h"
#include "GameLogicItems.h"
#include "SteppedFrames.h"

#include "dialog/DialogResourceFixtures.h"

#include "app/StepProbe.h"
#include "chore/Rule.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "dialog/scripted/DialogUI.h"
#include "language/scripted/LanguageDatabase.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

class DialogWiringTest : public SteppedScriptFixture {
protected:
    void TearDown() override
    {
        LanguageDatabase::ReleaseGameLangDB();
        DialogManager::Get().ClearAllDialogs();
        SteppedScriptFixture::TearDown();
    }
    static void Frames(int count) { SteppedFrames::Run(count, 500); }
    // The game's language database, holding these records (spoken by "GULL").
    static void UseGameRecords(std::initializer_list<std::pair<int32_t, const char*>> records)
    {
        auto* database = static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->New());
        for (const auto& [id, text] : records) {
            LanguageResource& record = database->mLanguageResources[id];
            record.SetId(id);
            record.SetPrefix(String("GULL"));
            record.SetText(String(text));
        }
        ObjCacheMgr::Get()->AddCachedObject(String("english.langdb"), database);
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
    }
    // The harbour with rules: "Gull" plays while "Gulls Allowed" holds and sets "Gull Seen";
    // "Locked" has one exchange, which never may play; "Plain" holds a rule with nothing in it.
    // Stored in the game data by the resource's own writer.
    static void WriteTown()
    {
        DialogResource resource;
        resource.mResourceName = "Town.dlg";
        dlgresfix::BuildHarbour(resource);
        Ptr<DialogItem> gull = resource.FindSoloItem(String("Gull"), false);
        ASSERT_NE(gull, nullptr);
        Rule* rule = gull->GetRule();
        ASSERT_NE(rule, nullptr);
        AddGameLogicItem(rule->mConditions, "Gulls Allowed", true);
        AddGameLogicItem(rule->mActions, "Gull Seen", true);

        uint32_t uid = 900;
        Ptr<DialogItem> locked = dlgresfix::Named(resource.AddNewSoloItem(), "Locked", uid);
        Ptr<DialogExchange> shut = dlgresfix::AddExchange(*locked, 50, uid);
        Rule* never = shut->GetRule();
        ASSERT_NE(never, nullptr);
        AddGameLogicItem(never->mConditions, "Never", true);
        // The same item is offered in the harbour's first branch beside "Boats" and "Nets".
        Ptr<DialogBranch> start = resource.FindDialog(String("Harbour"))->GetStartBranch();
        Ptr<DialogItem> shutChoice = dlgresfix::Named(start->AddNewItem(), "Shut", uid);
        Rule* neverChoice = dlgresfix::AddExchange(*shutChoice, 70, uid)->GetRule();
        ASSERT_NE(neverChoice, nullptr);
        AddGameLogicItem(neverChoice->mConditions, "Never", true);
        Ptr<DialogItem> plain = dlgresfix::Named(resource.AddNewSoloItem(), "Plain", uid);
        dlgresfix::AddExchange(*plain, 60, uid);
        ASSERT_NE(plain->GetRule(), nullptr);

        String path = GameEngine::Get()->GetGameDataPath();
        path.Append("Town.dlg");
        ASSERT_TRUE(resource.SaveToFile(path));
        resource.DeleteAllElements();
    }
};

TEST_F(DialogWiringTest, AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt)
{
    WriteTown();
    GameLogic().SetKeyValue(Symbol("Gulls Allowed"), false);
    GameLogic().SetKeyValue(Symbol("Gull Seen"), false);
    GameLogic().SetKeyValue(Symbol("Never"), false);
    Run("begun = ''\n"
        "function OnItem(id) begun = begun .. DialogGetInstanceActiveDlgName(id) .. ' ' end\n"
        "DialogUISetItemBeginCallback('OnItem')");
    Run("DialogRun('Town.dlg', 'Gull')");
    Frames(20);
    EXPECT_EQ(Run("begun"), "") << "the rule does not hold";

    GameLogic().SetKeyValue(Symbol("Gulls Allowed"), true);
    Run("ended = false\n"
        "ThreadStart(function() DialogWait(DialogRun('Town.dlg', 'Gull')) ended = true end)");
    Frames(20);
    EXPECT_NE(Run("begun"), "");
    bool seen = false;
    EXPECT_TRUE(GameLogic().GetKeyValue(Symbol("Gull Seen"), seen) && seen);
    EXPECT_TRUE(console.Contains("Executed Rule: \"town.dlg:Gull\""));
    EXPECT_EQ(Run("ended"), "true");
}

TEST_F(DialogWiringTest, AnItemWhoseExchangesMayNotPlayIsNotPlayed)
{
    WriteTown();
    GameLogic().SetKeyValue(Symbol("Never"), false);
    Run("begun = 0\n"
        "function OnItem(id) begun = begun + 1 end\n"
        "DialogUISetItemBeginCallback('OnItem')");
    Run("DialogRun('Town.dlg', 'Locked')");
    Frames(20);
    EXPECT_EQ(Run("begun"), "0");
    Run("DialogRun('Town.dlg', 'Plain')");
    Frames(20);
    EXPECT_EQ(Run("begun"), "1");
}

TEST_F(DialogWiringTest, AChoiceWhoseExchangesMayNotPlayIsNotOffered)
{
    WriteTown();
    GameLogic().SetKeyValue(Symbol("Never"), false);
    Run("run = DialogRun('Town.dlg', 'Harbour')");
    Frames(20);
    EXPECT_EQ(Run("local names = {}\n"
                  "for i = 1, DialogGetNumChoices(run) do table.insert(names, DialogGetChoiceName(run, i)) end\n"
                  "return table.concat(names, ',')"),
              "Boats,Nets");
}

// A thread woken early from its wait for a run sleeps again; the run's end does not wake it.
TEST_F(DialogWiringTest, AThreadWokenFromAWaitForARunIsNotWokenAgainByItsEnd)
{
    WriteTown();
    Run("stage = 'start'\n"
        "run = DialogRun('Town.dlg', 'Harbour')\n"
        "waiter = ThreadStart(function()\n"
        "  DialogWait(run)\n"
        "  stage = 'woken early'\n"
        "  ThreadSleep(GetCurrentThread())\n"
        "  Yield()\n"
        "  stage = 'woken again'\n"
        "end)");
    Frames(4);
    Run("ThreadWake(waiter)");
    Frames(2);
    ASSERT_EQ(Run("stage"), "woken early");
    Run("DialogStop(run)");
    Frames(4);
    EXPECT_EQ(Run("DialogIsRunning(run)"), "false");
    EXPECT_EQ(Run("stage"), "woken early");
}

// As the game's files have them: an element's rule carries the element flag (0x4) and one with
// nothing in it is not stored at all.
TEST_F(DialogWiringTest, ElementRulesAreStoredWithTheirFlagAndOnlyWhenTheyHoldSomething)
{
    WriteTown();
    Handle<DialogResource> town(String("Town.dlg"));
    ASSERT_NE(town.GetObject(), nullptr);
    Ptr<DialogItem> gull = town->FindSoloItem(String("Gull"), false);
    Ptr<DialogItem> plain = town->FindSoloItem(String("Plain"), false);
    ASSERT_TRUE(gull != nullptr && plain != nullptr);
    ASSERT_TRUE(gull->HasRule());
    EXPECT_EQ(gull->mpRule->mFlags.mFlags, 0x4);
    EXPECT_FALSE(plain->HasRule());
}

TEST_F(DialogWiringTest, AnItemCopiedIntoAnotherResourceKeepsItsRule)
{
    WriteTown();
    Handle<DialogResource> town(String("Town.dlg"));
    ASSERT_NE(town.GetObject(), nullptr);
    DialogResource other;
    other.mResourceName = "Other.dlg";
    Ptr<DialogItem> copy = other.ImportSoloItem(town->FindSoloItem(String("Gull"), false).Get());
    ASSERT_NE(copy, nullptr);
    GameLogic().SetKeyValue(Symbol("Gulls Allowed"), false);
    EXPECT_FALSE(copy->IsAvailable());
    GameLogic().SetKeyValue(Symbol("Gulls Allowed"), true);
    EXPECT_TRUE(copy->IsAvailable());
    other.DeleteAllElements();
}

TEST_F(DialogWiringTest, ALinesCheckNamesTheActingCommandsThatDoNotParse)
{
    WriteTown();
    UseGameRecords({{30, "Caw. {look at cam} {look}"}});
    Handle<DialogResource> town(String("Town.dlg"));
    ASSERT_NE(town.GetObject(), nullptr);
    Ptr<DialogExchange> exchange = town->FindSoloItem(String("Gull"), false)->GetExchange(0);
    ASSERT_NE(exchange, nullptr);
    Ptr<DialogLine> line = exchange->GetLine(0);
    ASSERT_NE(line, nullptr);
    String report;
    EXPECT_FALSE(line->CheckActingCommands(report));
    EXPECT_EQ(std::string(report.c_str()),
              "The following acting commands failed to parse:\n"
              "-----------------------------------------------------\n"
              "- look\n");
}

TEST_F(DialogWiringTest, LoadingASavedGameTakesDownTheLinesThatWereShowing)
{
    WriteTown();
    // As after the boot script ran: a save names the script that a restore starts again.
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    ASSERT_EQ(Run("SaveGame('slot')"), "slot.save");
    UseGameRecords({{30, "Caw."}, {31, "Caw caw."}});
    GameLogic().SetKeyValue(Symbol("Gulls Allowed"), true);
    Run("DialogRun('Town.dlg', 'Gull')");
    Frames(2);
    ASSERT_GT(DialogUI::Get().GetNumTimedTexts(), 0);
    Run("LoadGame('slot')");
    Frames(1);
    EXPECT_EQ(DialogUI::Get().GetNumTimedTexts(), 0);
}

// The old scripts go with the restore: a thread that waited for a dialog the restore takes down
// is not woken to run on into it.
TEST_F(DialogWiringTest, LoadingASavedGameEndsTheRunningDialogsWithoutWakingTheScriptsThatWaited)
{
    WriteTown();
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    ASSERT_EQ(Run("SaveGame('slot')"), "slot.save");
    Run("harbour = DialogRun('Town.dlg', 'Harbour')\n"
        "ThreadStart(function() DialogWait(harbour) print('the old script went on') end)");
    Frames(2);
    ASSERT_EQ(Run("DialogIsRunning()"), "true");
    Run("LoadGame('slot')");
    Frames(2);
    EXPECT_EQ(Run("DialogIsRunning()"), "false");
    EXPECT_FALSE(console.Contains("the old script went on"));
}

// A game that ends while a dialog runs ends the dialog with it; a restart starts with none.
TEST_F(DialogWiringTest, AShutdownEndsTheRunningDialogs)
{
    WriteTown();
    Run("DialogRun('Town.dlg', 'Harbour')");
    Frames(2);
    ASSERT_TRUE(DialogManager::Get().IsAnyDialogActive());
    EngineRestart::CancelRestart();
    GameEngine::Shutdown();
    EXPECT_FALSE(DialogManager::Get().IsAnyDialogActive());
}

// An agent the scenes' removal takes down would start a dialog in its last callback: the scripts
// stop acting before the scenes go, so the callback never runs and no dialog starts as the game
// ends, nor runs at the scripts' end.
TEST_F(DialogWiringTest, ADialogAnAgentStartsAsTheGameEndsGoesBeforeTheScripts)
{
    WriteTown();
    Run("Create('gull.prop') SceneCreate('harbour.scene', 'gull.prop') SceneOpen('harbour.scene', '')");
    Frames(2);
    ASSERT_EQ(Run("SceneIsActive('harbour.scene')"), "true");
    Run("AgentAddOnDestroyCallback(AgentCreate('Gull', 'gull.prop'), function() DialogRun('Town.dlg', 'Harbour') end)");
    bool startedAsItEnded = true;
    bool runningAtTheScriptsEnd = true;
    StepProbe::SetForTest([&](const char* step) {
        if (std::string(step) == "DialogRuntimeServices::ClearAllDialogs")
            startedAsItEnded = DialogManager::Get().IsAnyDialogActive();
        if (std::string(step) == "Physics::Shutdown")
            runningAtTheScriptsEnd = DialogManager::Get().IsAnyDialogActive();
    });
    EngineRestart::CancelRestart();
    GameEngine::Shutdown();
    StepProbe::SetForTest(nullptr);
    EXPECT_FALSE(startedAsItEnded);
    EXPECT_FALSE(runningAtTheScriptsEnd);
}

}  // namespace
