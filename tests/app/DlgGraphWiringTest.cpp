// The dialog graphs as the running engine wires them to the rules, the language code and the
// acting commands: a stored graph's logic node acts on the game logic when its rule holds, a
// choice whose visibility rule does not hold is not offered, visibility rules are stored as the
// game's files have them, a line's acting commands are checked, and a graph's own lines are the
// text of its choices and of its text export.
#include "app/FrameClock.h"
#include "GameLogicItems.h"
#include "SteppedFrames.h"

#include "../../tools/zarnres/DemoDlgParts.h"

#include "chore/Rule.h"
#include "dialog/graph/Dlg.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph/DlgNodeWait.h"
#include "dialog/graph/DlgSimpleNodes.h"
#include "dialog/graph/DlgTextWriter.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/PropertySet.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDatabase = 7;

uint32_t RecordID(uint32_t number)
{
    return MakeLanguageResID(0, kDatabase, number);
}

DlgObjID FixedID(const char* name)
{
    return DlgObjID(Symbol(String("town graph ") + name));
}

class DlgGraphWiringTest : public SteppedScriptFixture {
protected:
    void SetUp() override
    {
        SteppedScriptFixture::SetUp();
        if (IsSkipped())
            return;
        // A game that uses dialog graphs says so in its preferences, which start-up reads.
        GameEngine::GetPrefs()->SetValue("Enable Dialog System 2.0", true);
        GameEngine::Shutdown();
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        FrameClock::InitFrameClock();
    }
    void TearDown() override
    {
        DlgManager::Get()->StopAll(true);
        SteppedScriptFixture::TearDown();
    }
    // A choice that waits for its pick, shows the record and goes on to first.
    static DlgChild* AddChoice(DlgNodeChoices& choices, const char* name, uint32_t record, DlgNode& first)
    {
        const std::string picked = std::string(name) + " picked";
        if (!demodlg::AddChoice(choices, FixedID(name), FixedID(picked.c_str()), RecordID(record), first))
            return nullptr;
        return choices.mChoices.GetChild(choices.mChoices.GetNumChildren() - 1);
    }

    // "town.dlog": start, a logic node (while "Guide Here" holds it sets "Met Guide") and the
    // choices "door", "window" and "wall", where it waits; the window is offered while "Window
    // Open" holds, the wall has a visibility rule with nothing in it. Its lines are in its own
    // database; a line outside the chain holds acting commands, one of which does not parse.
    // Stored in the game data by the graph's own writer; without french, its lines are english
    // only.
    static void WriteTown(bool french = true, const char* name = "town.dlog")
    {
        Dlg dlg;
        dlg.mDlgObjID = FixedID("graph");
        dlg.mName = String(name);
        constexpr demodlg::Line kLines[] = {
            {5, "GUIDE", "The door", "La porte", nullptr},
            {6, "GUIDE", "The window", "La fenetre", nullptr},
            {7, "GUIDE", "The wall", "Le mur", nullptr},
            {8, "GUIDE", "Look. {look at cam} {look}", "Regarde. {look at cam} {look}", nullptr},
        };
        demodlg::FillLines(dlg.mLangDB, kDatabase, kLines);
        for (auto& [id, record] : dlg.mLangDB.mLanguageResources) {
            if (!french)
                record.RemoveLocal(demodlg::LanguageInfo("french"));
        }
        DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("folder"));
        ASSERT_NE(folder, nullptr);
        DlgChild* head = folder->CreateChild(FixedID("chain"), false);
        ASSERT_NE(head, nullptr);

        auto* start = new DlgNodeStart();
        auto* logic = new DlgNodeLogic();
        AddGameLogicItem(logic->mRule.mConditions, "Guide Here", true);
        AddGameLogicItem(logic->mRule.mActions, "Met Guide", true);
        auto* choices = new DlgNodeChoices();
        // The run waits at the choices until one is picked.
        auto* wait = new DlgNodeWait();
        ASSERT_TRUE(demodlg::WaitForPick(*wait, FixedID("wait forever")));
        auto* exit = new DlgNodeExit();
        auto* doorExit = new DlgNodeExit();
        auto* windowExit = new DlgNodeExit();
        auto* wallExit = new DlgNodeExit();
        auto* aside = new DlgNodeExchange();
        aside->AddLine()->mLangResProxy.SetID(RecordID(8));
        std::vector<DlgNode*> nodes = {start, logic, choices, wait, exit, doorExit, windowExit, wallExit, aside};
        const char* names[] = {"start",     "logic",       "choices",   "wait", "exit",
                               "door exit", "window exit", "wall exit", "aside"};
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->mDlgObjID = FixedID(names[i]);
        demodlg::Hang(*head, *start);
        for (size_t i = 1; i < 5; ++i)
            demodlg::Link(*nodes[i - 1], *nodes[i]);
        ASSERT_NE(AddChoice(*choices, "door", 5, *doorExit), nullptr);
        DlgChild* window = AddChoice(*choices, "window", 6, *windowExit);
        ASSERT_NE(window, nullptr);
        Rule* shown = window->mVisCond.GetRule();
        ASSERT_NE(shown, nullptr);
        AddGameLogicItem(shown->mConditions, "Window Open", true);
        DlgChild* wall = AddChoice(*choices, "wall", 7, *wallExit);
        ASSERT_NE(wall, nullptr);
        ASSERT_NE(wall->mVisCond.GetRule(), nullptr);
        for (DlgNode* node : nodes)
            ASSERT_TRUE(dlg.AppendNode(node));
        dlg.IndexFolderChildren(folder);

        WriteGameFile(name, dlg);
    }
    // The texts of the run's choices, joined by commas.
    static std::string Choices(const char* run)
    {
        return Run(std::string("local texts = {}\n"
                               "for i = 1, DlgGetNumChoices(") + run + ") do table.insert(texts, DlgGetChoiceText(" +
                   run + ", i)) end\n"
                         "return table.concat(texts, ',')");
    }
};

TEST_F(DlgGraphWiringTest, AStoredGraphsRulesActAndChooseWhatIsOffered)
{
    WriteTown();
    Run("LocalizationSetEnabled('english', true)");
    GameLogic().SetKeyValue(Symbol("Guide Here"), true);
    GameLogic().SetKeyValue(Symbol("Met Guide"), false);
    GameLogic().SetKeyValue(Symbol("Window Open"), false);
    Run("first = DlgRun('town.dlog')");
    SteppedFrames::Run(80, 100);
    bool met = false;
    EXPECT_TRUE(GameLogic().GetKeyValue(Symbol("Met Guide"), met) && met);
    EXPECT_EQ(Choices("first"), "The door,The wall");
    Run("DlgStop(first)");

    GameLogic().SetKeyValue(Symbol("Window Open"), true);
    Run("second = DlgRun('town.dlog')");
    SteppedFrames::Run(80, 100);
    EXPECT_EQ(Choices("second"), "The door,The window,The wall");
}

// A graph run before the localization that holds its texts is open shows every line and choice as
// "": the run says so once, with the call that opens it; run with it open, it says nothing.
TEST_F(DlgGraphWiringTest, ARunWhoseTextsAreNotOpenSaysWhichCallOpensThem)
{
    WriteTown();
    GameLogic().SetKeyValue(Symbol("Window Open"), false);
    console.Clear();
    Run("first = DlgRun('town.dlog')");
    SteppedFrames::Run(80, 100);
    EXPECT_EQ(Choices("first"), ",");
    EXPECT_EQ(console.Count("DlgRun: the lines and choices of town.dlog are kept for the localization \"english\", "
                            "which is not open: they read \"\" until LocalizationSetEnabled(\"english\", true) "
                            "opens it."),
              1u);
    Run("DlgStop(first)");

    console.Clear();
    Run("LocalizationSetEnabled('english', true) second = DlgRun('town.dlog')");
    SteppedFrames::Run(80, 100);
    EXPECT_EQ(Choices("second"), "The door,The wall");
    EXPECT_EQ(console.Count("DlgRun:"), 0u);
}

// Opening a second language adds it to the first: a graph kept in english still reads in english
// with french open too, and the open set the preferences keep reads so at the next start.
TEST_F(DlgGraphWiringTest, ASecondLanguageAddsToTheFirst)
{
    WriteTown(false, "english.dlog");
    GameLogic().SetKeyValue(Symbol("Window Open"), false);
    Run("LocalizationSetEnabled('english', true) LocalizationSetEnabled('french', true)");
    EXPECT_EQ(Run("return table.concat(LocalizationGetAll(), ',')"), "english,french");
    console.Clear();
    Run("first = DlgRun('english.dlog')");
    SteppedFrames::Run(80, 100);
    EXPECT_EQ(Choices("first"), "The door,The wall");
    EXPECT_EQ(console.Count("DlgRun:"), 0u);
    Run("DlgStop(first)");

    // The next start: the player's preferences hold both.
    DlgManager::Get()->StopAll(true);
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    FrameClock::InitFrameClock();
    EXPECT_EQ(Run("return table.concat(LocalizationGetAll(), ',')"), "english,french");
    GameLogic().SetKeyValue(Symbol("Window Open"), false);
    Run("again = DlgRun('english.dlog')");
    SteppedFrames::Run(80, 100);
    EXPECT_EQ(Choices("again"), "The door,The wall");
    Run("DlgStop(again)");

    EXPECT_EQ(console.Count("DlgRun:"), 0u);
}

// A choice may ask for a node type further down its chain: "talk" leads to a line and is offered,
// "leave" leads straight out and is not. The game's file holds the type as its bit in the word,
// which the dialog system's start-up gives meaning.
TEST_F(DlgGraphWiringTest, AChoiceThatAsksForALineFurtherOnIsOfferedOnlyWhenOneFollows)
{
    Dlg dlg;
    dlg.mDlgObjID = FixedID("quay");
    dlg.mName = String("quay.dlog");
    constexpr demodlg::Line kLines[] = {
        {1, "GUIDE", "Talk", "Parler", nullptr},
        {2, "GUIDE", "Leave", "Partir", nullptr},
        {3, "GUIDE", "Hello.", "Bonjour.", nullptr},
    };
    demodlg::FillLines(dlg.mLangDB, kDatabase, kLines);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("quay folder"));
    ASSERT_NE(folder, nullptr);
    DlgChild* head = folder->CreateChild(FixedID("quay chain"), false);
    ASSERT_NE(head, nullptr);
    auto* start = new DlgNodeStart();
    auto* choices = new DlgNodeChoices();
    auto* wait = new DlgNodeWait();
    ASSERT_TRUE(demodlg::WaitForPick(*wait, FixedID("quay wait forever")));
    auto* exit = new DlgNodeExit();
    auto* line = new DlgNodeExchange();
    line->AddLine()->mLangResProxy.SetID(RecordID(3));
    auto* talkExit = new DlgNodeExit();
    auto* leaveExit = new DlgNodeExit();
    DlgNode* nodes[] = {start, choices, wait, exit, line, talkExit, leaveExit};
    const char* names[] = {"quay start", "quay choices", "quay wait", "quay exit", "quay line", "talk exit", "leave exit"};
    for (size_t i = 0; i < std::size(nodes); ++i)
        nodes[i]->mDlgObjID = FixedID(names[i]);
    demodlg::Hang(*head, *start);
    demodlg::Link(*start, *choices);
    demodlg::Link(*choices, *wait);
    demodlg::Link(*wait, *exit);
    demodlg::Link(*line, *talkExit);
    DlgChild* talk = AddChoice(*choices, "talk", 1, *line);
    DlgChild* leave = AddChoice(*choices, "leave", 2, *leaveExit);
    ASSERT_NE(talk, nullptr);
    ASSERT_NE(leave, nullptr);
    const int32_t lineBit = int32_t(1u << (line->GetTypeID() - 1));
    talk->mVisCond.mDownstreamVisCond.mNodeTypeFlags.Set(lineBit);
    leave->mVisCond.mDownstreamVisCond.mNodeTypeFlags.Set(lineBit);
    ASSERT_TRUE(demodlg::AppendAll(dlg, nodes));
    dlg.IndexFolderChildren(folder);
    WriteGameFile("quay.dlog", dlg);

    Run("LocalizationSetEnabled('english', true)");
    Run("quay = DlgRun('quay.dlog')");
    SteppedFrames::Run(20, 100);
    EXPECT_EQ(Choices("quay"), "Talk");
}

// As the game's files have them: a visibility rule carries its own flag bits (0x2 off, 0x4 on)
// and one with nothing in it is not stored at all.
TEST_F(DlgGraphWiringTest, VisibilityRulesAreStoredWithTheirFlagsAndOnlyWhenTheyHoldSomething)
{
    WriteTown();
    Handle<Dlg> town(String("town.dlog"));
    ASSERT_NE(town.GetObject(), nullptr);
    auto* choices = dynamic_cast<DlgNodeChoices*>(town->FindNode(FixedID("choices")));
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->mChoices.GetNumChildren(), 3);
    DlgChild* window = choices->mChoices.GetChild(1);
    DlgChild* wall = choices->mChoices.GetChild(2);
    ASSERT_TRUE(window->mVisCond.HasRule(false));
    EXPECT_EQ(window->mVisCond.mpRule->mFlags.mFlags, 0x5);
    EXPECT_FALSE(wall->mVisCond.HasRule(false));
}

TEST_F(DlgGraphWiringTest, ALinesCheckNamesTheActingCommandsThatDoNotParse)
{
    WriteTown();
    Run("LocalizationSetEnabled('english', true)");
    Handle<Dlg> town(String("town.dlog"));
    ASSERT_NE(town.GetObject(), nullptr);
    auto* aside = dynamic_cast<DlgNodeExchange*>(town->FindNode(FixedID("aside")));
    ASSERT_NE(aside, nullptr);
    DlgLineCollection& lines = aside->GetLineCollection();
    ASSERT_EQ(lines.GetNumLines(), 1);
    DlgLine* line = &lines.mLines.begin()->second;
    String report;
    EXPECT_FALSE(line->CheckActingCommands(report));
    EXPECT_EQ(std::string(report.c_str()), "The following acting commands failed to parse:\n\n- look\n");
}

// The text export shows each choice's display line by its record and text; the database names
// the graph it belongs to.
TEST_F(DlgGraphWiringTest, AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt)
{
    WriteTown();
    Run("LocalizationSetEnabled('english', true)");
    Handle<Dlg> town(String("town.dlog"));
    ASSERT_NE(town.GetObject(), nullptr);
    EXPECT_EQ(std::string(town->mLangDB.GetOwnerDlgName().c_str()), "town.dlog");

    struct Text : DlgTextWriter {
        void Write(const String& piece, PropertySet&) override { mText += piece.c_str(); }
        std::string mText;
    } text;
    Dlg::ObjectOperation enter;
    enter.mID = eMetaOp_Op32;
    enter.mpUserData = &text;
    Dlg::ObjectOperation leave;
    leave.mID = eMetaOp_Op33;
    leave.mpUserData = &text;
    for (const Ptr<DlgFolder>& folder : town->mDlgFolders)
        town->ForEachObject(folder->mDlgObjID, enter, leave);
    EXPECT_NE(text.mText.find("Display:<<id:" + std::to_string(RecordID(6)) + ">> The window\n"), std::string::npos)
        << text.mText;
}

// A line whose record only a graph on disk holds shows its text: the graph is loaded for it.
TEST_F(DlgGraphWiringTest, ALineOfAGraphOnDiskShowsItsText)
{
    WriteTown();
    Run("LocalizationSetEnabled('english', true)");
    // As at a start with the graph among the game's files.
    LanguageDB::ForgetGraphNames();
    LanguageResProxy line;
    line.SetID(RecordID(7));
    EXPECT_EQ(std::string(line.GetText().c_str()), "The wall");
    Handle<Dlg> town(String("town.dlog"));
    EXPECT_TRUE(town.IsLoaded());
}

// Parts that jump round to each other with nothing said would keep a run going for ever: the run
// ends with one line naming the graph and the part it came round to, whatever it passed on its way
// into the round. A round that says a line, or that a condition may leave (a game-logic key the
// game sets), goes on.
TEST_F(DlgGraphWiringTest, ARunThatGoesRoundWithNothingSaidEndsWithALine)
{
    Dlg dlg;
    dlg.mDlgObjID = FixedID("round");
    dlg.mName = String("round.dlog");
    constexpr demodlg::Line kLines[] = {{1, "GUIDE", "Still here.", "Toujours la.", nullptr}};
    demodlg::FillLines(dlg.mLangDB, kDatabase, kLines);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("round folder"));
    ASSERT_NE(folder, nullptr);
    std::vector<DlgNode*> nodes;
    int made = 0;
    auto add = [&](DlgNode* node) {
        node->mDlgObjID = FixedID(("round node " + std::to_string(++made)).c_str());
        nodes.push_back(node);
        return node;
    };
    auto jump = [&](const char* to) {
        auto* node = new DlgNodeJump();
        node->mJumpTargetClass = DlgNodeJump::eToName;
        node->mJumpToName = Symbol(to);
        return add(node);
    };
    // Each part: a chain of the folder that begins at a start node of the part's name.
    auto part = [&](const char* name, std::vector<DlgNode*> chain) {
        DlgChild* head = folder->CreateChild(FixedID((std::string("round part ") + name).c_str()), false);
        ASSERT_NE(head, nullptr);
        auto* start = new DlgNodeStart();
        start->SetName(Symbol(name));
        add(start);
        demodlg::Hang(*head, *start);
        DlgNode* last = start;
        for (DlgNode* node : chain) {
            demodlg::Link(*last, *node);
            last = node;
        }
    };
    // A: on to B; B: sets a key and back to A.
    part("A", {jump("B")});
    auto* set = new DlgNodeLogic();
    AddGameLogicItem(set->mRule.mActions, "Went Round", true);
    part("B", {add(set), jump("A")});
    // Poll: out once the door is open, else round again.
    DlgNode* out = jump("Out");
    Rule* open = out->mVisCond.GetRule();
    ASSERT_NE(open, nullptr);
    AddGameLogicItem(open->mConditions, "Door Open", true);
    part("Poll", {out, jump("Poll")});
    part("Out", {add(new DlgNodeExit())});
    // Chatter: says its line each time round.
    auto* line = new DlgNodeExchange();
    line->AddLine()->mLangResProxy.SetID(RecordID(1));
    part("Chatter", {add(line), jump("Chatter")});
    // Lead: a condition on the way in, then into the round of A and B, which no condition leaves.
    DlgNode* leadOut = jump("Out");
    AddGameLogicItem(leadOut->mVisCond.GetRule()->mConditions, "Door Open", true);
    part("Lead", {leadOut, jump("A")});
    for (DlgNode* node : nodes)
        ASSERT_TRUE(dlg.AppendNode(node));
    dlg.IndexFolderChildren(folder);
    WriteGameFile("round.dlog", dlg);

    Run("LocalizationSetEnabled('english', true)");
    GameLogic().SetKeyValue(Symbol("Door Open"), false);
    Run("round = DlgRun('round.dlog')");
    Run("poll = DlgRun('round.dlog', 'Poll')");
    Run("chatter = DlgRun('round.dlog', 'Chatter')");
    Run("lead = DlgRun('round.dlog', 'Lead')");
    SteppedFrames::Run(60, 100);
    EXPECT_EQ(Run("return DlgIsRunning(round), DlgIsRunning(poll), DlgIsRunning(chatter), DlgIsRunning(lead)"),
              "false,true,true,false");
    EXPECT_EQ(console.Count("Dialog graph \"round.dlog\": the run goes round to part 2 again with nothing said or "
                            "offered; it ends"),
              1u);
    EXPECT_EQ(console.Count("Dialog graph \"round.dlog\": the run goes round to part 1 again"), 1u);
    EXPECT_EQ(console.Count("goes round"), 2u);
    GameLogic().SetKeyValue(Symbol("Door Open"), true);
    SteppedFrames::Run(5, 100);
    EXPECT_EQ(Run("return DlgIsRunning(poll)"), "false");
    EXPECT_EQ(console.Count("goes round"), 2u);
    Run("DlgStop(chatter)");
}

}  // namespace

// A part whose choices are all hidden by their conditions has nothing that could be picked, and a
// run that then waited for a pick would wait for ever with nothing said: it ends, with one line
// naming the part. A condition on a key the game never made (false whichever value it asks for)
// is said once a graph, naming the part and what it hid. A part that offers a choice waits.
TEST_F(DlgGraphWiringTest, APartWithNothingToOfferEndsAndAMissingKeySaysSo)
{
    Dlg dlg;
    dlg.mDlgObjID = FixedID("gate");
    dlg.mName = String("gate.dlog");
    constexpr demodlg::Line kLines[] = {
        {1, "GUIDE", "The gate", "La grille", nullptr},
        {2, "GUIDE", "The fence", "La cloture", nullptr},
    };
    demodlg::FillLines(dlg.mLangDB, kDatabase, kLines);
    DlgFolder* folder = dlg.AddFolder(Symbol("Default"), FixedID("gate folder"));
    ASSERT_NE(folder, nullptr);
    DlgChild* head = folder->CreateChild(FixedID("gate chain"), false);
    ASSERT_NE(head, nullptr);
    auto* start = new DlgNodeStart();
    auto* choices = new DlgNodeChoices();
    auto* wait = new DlgNodeWait();
    ASSERT_TRUE(demodlg::WaitForPick(*wait, FixedID("gate wait")));
    std::vector<DlgNode*> nodes = {start, choices, wait, new DlgNodeExit(), new DlgNodeExit(), new DlgNodeExit()};
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->mDlgObjID = FixedID(("gate node " + std::to_string(i)).c_str());
    demodlg::Hang(*head, *start);
    for (size_t i = 1; i < 4; ++i)
        demodlg::Link(*nodes[i - 1], *nodes[i]);
    DlgChild* gate = AddChoice(*choices, "gate", 1, *nodes[4]);
    DlgChild* fence = AddChoice(*choices, "fence", 2, *nodes[5]);
    ASSERT_TRUE(gate != nullptr && fence != nullptr);
    AddGameLogicItem(gate->mVisCond.GetRule()->mConditions, "Gate Open", true);
    AddGameLogicItem(fence->mVisCond.GetRule()->mConditions, "Fence Down", true);
    for (DlgNode* node : nodes)
        ASSERT_TRUE(dlg.AppendNode(node));
    dlg.IndexFolderChildren(folder);
    WriteGameFile("gate.dlog", dlg);
    Run("LocalizationSetEnabled('english', true)");

    const std::string nothing = "Dialog graph \"gate.dlog\": part 1 has no choice to offer (the condition of each is "
                                "false), so nothing can be picked; the run ends";
    const std::string missing = "Dialog graph \"gate.dlog\": a condition in part 1, on \"The gate\", tests a game-logic key the "
                                "game never made";
    struct Case {
        const char* name;
        bool gateKey;      // made, false
        bool fenceKey;     // made, with fenceDown
        bool fenceDown;
        const char* running;
        const char* offered;
        size_t nothingLines;
        size_t missingLines;
    };
    const Case cases[] = {
        {"both hidden", true, true, false, "false", "", 1, 0},
        {"a key never made", false, true, false, "false", "", 1, 1},
        {"the same again: said once a graph", false, true, false, "false", "", 1, 0},
        {"one offered", false, true, true, "true", "The fence", 0, 0},
    };
    for (const Case& c : cases) {
        GameLogic().RemoveKey(Symbol("Gate Open"));
        GameLogic().RemoveKey(Symbol("Fence Down"));
        if (c.gateKey)
            GameLogic().SetKeyValue(Symbol("Gate Open"), false);
        if (c.fenceKey)
            GameLogic().SetKeyValue(Symbol("Fence Down"), c.fenceDown);
        console.Clear();
        Run("gate = DlgRun('gate.dlog')");
        SteppedFrames::Run(30, 100);
        EXPECT_EQ(Run("return DlgIsRunning(gate)"), c.running) << c.name;
        EXPECT_EQ(Choices("gate"), c.offered) << c.name;
        EXPECT_EQ(console.Count(nothing.c_str()), c.nothingLines) << c.name;
        EXPECT_EQ(console.Count(missing.c_str()), c.missingLines) << c.name;
        Run("DlgStop(gate)");
    }
}
