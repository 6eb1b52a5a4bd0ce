// The choices node at run time: what it offers, when an offer is taken and where the run's jump
// leads with pre- and post-choice children; picking a choice from a script.
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgVisibilityConditions.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgChoicesNodeInstance.h"
#include "foundation/Set.h"
#include "language/graph/LanguageDialogMeta.h"
#include "language/graph/LanguageResProxy.h"
#include "script/ScriptManager.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

class DlgChoicesNodeInstanceTest : public DlgRunTest {
protected:
    DlgChoicesNodeInstanceTest() { DlgNode::SetInstanceMakerForTest(nullptr); }
    ~DlgChoicesNodeInstanceTest() override
    {
        for (int32_t id : mRunIDs)
            DlgNodeInstanceChoices::ClearAllChoices(id);
    }

    // Start (b+1) -> Choices (b+2) -> Wait (b+3, until a choice is taken); each choice's chain is
    // one exit.
    DlgNodeChoices* Build(uint64_t b)
    {
        mBase = b;
        auto* start = Add<DlgNodeStart>(b + 1);
        auto* choices = Add<DlgNodeChoices>(b + 2);
        auto* wait = Add<DlgNodeWait>(b + 3);
        auto* forever = new DlgConditionTime();
        forever->mDurationClass = DlgConditionTime::eIndefinitely;
        wait->AddCondition(forever);
        Chain({start, choices, wait});
        return choices;
    }
    // A child of the set whose chain is one exit node of that id (none for 0).
    template <class Set>
    DlgChild* AddChild(Set& set, uint64_t childID, uint64_t chainID, bool withInput = false)
    {
        DlgChild* child = set.CreateChild(FixtureID(mBase + childID), false);
        if (chainID != 0) {
            Add<DlgNodeExit>(mBase + chainID)->mFlags.Set(DlgNode::kChainHead);
            child->SetLink(FixtureID(mBase + chainID));
        }
        if (auto* choice = dynamic_cast<DlgChoice*>(child); choice != nullptr && withInput)
            choice->AddInputCondition(true);
        return child;
    }
    // The chain from the start node (b+1) is the first of the graph's default folder.
    bool HangFromDefaultFolder()
    {
        DlgFolder* folder = mpDlg->AddFolder(Symbol("Default"), FixtureID(90));
        if (folder == nullptr)
            return false;
        mpDlg->mDefFolderID = FixtureID(90);
        folder->CreateChild(FixtureID(91), false)->SetLink(FixtureID(mBase + 1));
        mpDlg->FindNode(FixtureID(mBase + 1))->mFlags.Set(DlgNode::kChainHead);
        return true;
    }
    // The first result of a script command, "<none>" without one.
    static std::string RunScript(const char* command)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(command));
        return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string("<none>");
    }
    Ptr<DlgInstance> Run()
    {
        Ptr<DlgInstance> run = Start(mBase + 1);
        mRunIDs.push_back(run->miUniqueID);
        run->Update();
        return run;
    }
    int CountOffers(DlgContext* run)
    {
        DCArray<Ptr<DlgChoiceInstance>> offers;
        DlgNodeInstanceChoices::GetActiveChoices(run, offers);
        return offers.GetSize();
    }

    // The jump target's offset from the base after one pass of the bookkeeping; 0 without one.
    uint64_t TakenTarget(DlgContext* run)
    {
        DlgNodeInstanceChoices::UpdateChoices(run);
        DlgObjID target;
        if (run->GetRequests()->GetCount() != 1 ||
            !run->GetRequests()->Front()->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 1))
            return 0;
        for (uint64_t offset = 1; offset < 100; ++offset)
            if (target == FixtureID(mBase + offset))
                return offset;
        return 0;
    }

    std::vector<int32_t> mRunIDs;
    uint64_t mBase = 0;
};

// The jump a taken choice posts: its target and pending nodes, for each set-up of the children
// around the choice.
TEST_F(DlgChoicesNodeInstanceTest, TakenChoiceJumpsThroughVisiblePreAndPostChains)
{
    struct Case {
        const char* name;
        uint64_t preChain;   // 0: no pre-choice child, 1: one with an empty chain
        uint64_t postChain;  // 0: no post-choice child
        uint64_t target;
        std::vector<uint64_t> pending;
    };
    const Case cases[] = {
        {"choice alone", 0, 0, 20, {}},
        {"pre-choice with an empty chain", 1, 0, 20, {}},
        {"pre-choice", 30, 0, 30, {20}},
        {"post-choice", 0, 40, 20, {40}},
        {"both", 30, 40, 30, {20, 40}},
    };
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        DlgNodeChoices* choices = Build(base);
        AddChild(choices->mChoices, 10, 20);
        if (c.preChain != 0)
            AddChild(choices->mPreChoice, 11, c.preChain == 1 ? 0 : c.preChain);
        if (c.postChain != 0)
            AddChild(choices->mPostChoice, 12, c.postChain);

        Ptr<DlgInstance> run = Run();
        ASSERT_EQ(CountOffers(run.Get()), 1);
        DlgNodeInstanceChoices::UpdateChoices(run.Get());
        EXPECT_EQ(CountOffers(run.Get()), 0);
        ASSERT_EQ(run->GetRequests()->GetCount(), 1);
        DlgRequest* request = run->GetRequests()->Front();
        EXPECT_EQ(request->mKind, DlgRequest::eJump);
        EXPECT_EQ(request->mPriority, 500);
        DlgObjID target;
        ASSERT_TRUE(request->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 1));
        EXPECT_EQ(target, FixtureID(base + c.target));
        DCArray<DlgObjID> pending;
        const bool hasPending = request->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kPendingNodesKey), pending, 1);
        EXPECT_EQ(hasPending, !c.pending.empty());
        ASSERT_EQ(pending.GetSize(), int(c.pending.size()));
        for (size_t i = 0; i < c.pending.size(); ++i)
            EXPECT_EQ(pending[int(i)], FixtureID(base + c.pending[i]));
    }
}
// A taken choice whose model has gone (the choice, its node or the whole graph) posts nothing, and
// its node's offers go all the same.
TEST_F(DlgChoicesNodeInstanceTest, ATakenChoiceThatIsGonePostsNothing)
{
    const struct {
        const char* name;
        int gone;  // 0 the choice, 1 its node, 2 every node of the graph
    } cases[] = {{"choice removed", 0}, {"node removed", 1}, {"graph emptied", 2}};
    uint64_t base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        DlgNodeChoices* choices = Build(base);
        AddChild(choices->mChoices, 10, 20);
        AddChild(choices->mChoices, 11, 21);
        Ptr<DlgInstance> run = Run();
        ASSERT_EQ(CountOffers(run.Get()), 2);
        if (c.gone == 0) {
            ASSERT_TRUE(choices->mChoices.RemoveChild(FixtureID(base + 10)));
            ASSERT_TRUE(choices->mChoices.RemoveChild(FixtureID(base + 11)));
        } else if (c.gone == 1) {
            ASSERT_TRUE(mpDlg->RemoveNode(FixtureID(base + 2)));
        } else {
            mpDlg->Clear();
        }
        DlgNodeInstanceChoices::UpdateChoices(run.Get());
        EXPECT_EQ(run->GetRequests()->GetCount(), 0);
        EXPECT_EQ(CountOffers(run.Get()), 0);
    }
}

// Choices that hold in the same pass each post a jump, the first in list order at the front; an
// input choice waits for its input; reaching the node again replaces the earlier offer.
TEST_F(DlgChoicesNodeInstanceTest, EveryHoldingChoicePostsAndTheNodesOffersGo)
{
    DlgNodeChoices* choices = Build(0);
    AddChild(choices->mChoices, 10, 20);
    AddChild(choices->mChoices, 11, 21);
    AddChild(choices->mChoices, 12, 22, true);
    Ptr<DlgInstance> run = Run();
    ASSERT_EQ(CountOffers(run.Get()), 3);
    EXPECT_TRUE(DlgNodeInstanceChoices::IsWaitingForInput(run->miUniqueID));

    Ptr<DlgNodeInstance> again(choices->CreateInstance(run.Get()));
    EXPECT_EQ(again->Update(), 3);
    EXPECT_EQ(CountOffers(run.Get()), 3) << "the earlier offer was withdrawn first";

    DlgNodeInstanceChoices::UpdateChoices(run.Get());
    EXPECT_EQ(CountOffers(run.Get()), 0);
    ASSERT_EQ(run->GetRequests()->GetCount(), 2) << "the input choice posts nothing";
    DlgObjID target;
    ASSERT_TRUE(run->GetRequests()->Front()->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 1));
    EXPECT_EQ(target, FixtureID(20));
    DlgNodeInstanceChoices::ClearAllChoices(run.Get());
    EXPECT_FALSE(DlgNodeInstanceChoices::IsWaitingForInput(run->miUniqueID));
}

// A time condition holds the offer until its seconds have gone by on the run's clock.
TEST_F(DlgChoicesNodeInstanceTest, TimedChoiceIsTakenOnceItsTimeHasGone)
{
    struct Case {
        const char* name;
        float seconds;
        int durationClass;
        int takenAtFrame;  // frames are a second apart; -1: never within five
    };
    const Case cases[] = {
        {"two seconds", 2.0f, DlgConditionTime::eTimed, 2},
        {"half a second", 0.5f, DlgConditionTime::eTimed, 1},
        {"no time", 0.0f, DlgConditionTime::eTimed, 0},
        {"indefinitely", 0.0f, DlgConditionTime::eIndefinitely, -1},
    };
    UseFakeClock();
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        DlgNodeChoices* choices = Build(base);
        auto* choice = dynamic_cast<DlgChoice*>(AddChild(choices->mChoices, 10, 20));
        ASSERT_NE(choice, nullptr);
        auto* time = new DlgConditionTime();
        time->mSeconds = c.seconds;
        time->mDurationClass = c.durationClass;
        choice->AddCondition(time);

        Ptr<DlgInstance> run = Run();
        ASSERT_EQ(CountOffers(run.Get()), 1);
        int taken = -1;
        for (int frame = 0; frame < 5 && taken < 0; ++frame) {
            if (TakenTarget(run.Get()) == 20)
                taken = frame;
            FakeNanoseconds() += 1000000000;
        }
        EXPECT_EQ(taken, c.takenAtFrame);
        EXPECT_EQ(CountOffers(run.Get()), taken >= 0 ? 0 : 1);
    }
}

// A pre-choice that dies off leads the first jump only, and hides no other node's pre-choice.
TEST_F(DlgChoicesNodeInstanceTest, DiedOffPreChoiceHidesOnlyItself)
{
    for (uint64_t base : {100u, 200u}) {
        DlgNodeChoices* choices = Build(base);
        AddChild(choices->mChoices, 10, 20);
        AddChild(choices->mPreChoice, 11, 30)->mVisCond.mbDiesOff = true;
    }
    const struct {
        const char* name;
        uint64_t base;
        uint64_t target;
    } steps[] = {
        {"first pass through the pre-choice", 100, 30},
        {"the pre-choice has died off", 100, 20},
        {"the other node's pre-choice still leads", 200, 30},
        {"which has now died off too", 200, 20},
    };
    for (const auto& step : steps) {
        mBase = step.base;
        Ptr<DlgInstance> run = Run();
        EXPECT_EQ(TakenTarget(run.Get()), step.target) << step.name;
    }
}

// The text a script reads for a choice: its display text when that names a record, else the first
// line of the first exchange its chain reaches, without markup; "" with neither.
TEST_F(DlgChoicesNodeInstanceTest, ScriptReadsDisplayOrFirstLineText)
{
    FillLines(mpDlg->mLangDB);
    Handle<PropertySet> prefs = CachedSet("prefs.prop");
    prefs.GetHandleObjectInfo()->SetNonPurgable(true);
    prefs.GetObject()->SetKeyValue(Symbol("Open Localizations"), Set<String>{String("english")});
    Handle<PropertySet> presentation = CachedSet("module_dlg_choice_presentation.prop");
    presentation.GetObject()->SetKeyValue(Symbol(DlgChild::kDisplayTextKey), LanguageResProxy());
    struct Case {
        const char* name;
        uint32_t display;  // 0: no display text
        uint32_t line;     // the chain's exchange line; 0: the chain is an exit
        const char* text;
    };
    const Case cases[] = {
        {"display text", RecordID(1), RecordID(2), "Hello"},
        {"first line, markup stripped", 0, RecordID(2), "Hi there"},
        {"display text without a record", RecordID(9), RecordID(1), "Hello"},
        {"neither", 0, 0, ""},
    };
    ASSERT_TRUE(ScriptManager::CreateState());
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        DlgNodeChoices* choices = Build(base);
        DlgChild* choice = AddChild(choices->mChoices, 10, c.line != 0 ? 0 : 20);
        if (c.line != 0) {
            auto* exchange = Add<DlgNodeExchange>(base + 20);
            exchange->mFlags.Set(DlgNode::kChainHead);
            exchange->AddLine()->mLangResProxy.SetID(c.line);
            choice->SetLink(exchange->mDlgObjID);
        }
        if (c.display != 0)
            choice->mDlgObjectProps.GetProps(1)->SetKeyValue(Symbol(DlgChild::kDisplayTextKey),
                                                              LanguageResProxy(c.display));
        Ptr<DlgInstance> run = Run();
        ASSERT_EQ(CountOffers(run.Get()), 1);
        const std::string command = "return DlgGetChoiceText(" + std::to_string(run->miUniqueID) + ", 1)";
        EXPECT_EQ(RunScript(command.c_str()), c.text);
    }
    ScriptManager::Shutdown();
    prefs.Reset();
}

// A script starts the graph, reads how many choices it offers, picks one and sees the run end;
// numbers that name nothing answer -1, "" or false.
TEST_F(DlgChoicesNodeInstanceTest, ScriptRunsTheGraphAndPicksAChoice)
{
    DlgNodeChoices* choices = Build(0);
    AddChild(choices->mChoices, 10, 20, true);
    AddChild(choices->mChoices, 11, 21, true);
    AddChild(choices->mChoices, 12, 0, true);  // leads nowhere that acts: not offered
    ASSERT_TRUE(HangFromDefaultFolder());
    auto run = &RunScript;
    DlgManager& manager = *DlgManager::Get();
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_EQ(run("return type(DlgRun)"), "function");
    EXPECT_EQ(run("return DlgRun('missing.dlog')"), "-1");
    EXPECT_EQ(run("return DlgGetNumChoices(12345)"), "-1");
    const std::string id = run("dlgRunID = DlgRun('run.dlog') return dlgRunID");
    ASSERT_NE(id, "-1") << (Lines().empty() ? std::string() : Lines().back());
    mRunIDs.push_back(std::stoi(id));
    manager.PeriodicUpdate();
    EXPECT_EQ(run("return DlgGetNumChoices(dlgRunID)"), "2");
    EXPECT_EQ(run("return tostring(DlgSelectChoice(dlgRunID, 3))"), "false");
    EXPECT_EQ(run("return DlgGetChoiceText(dlgRunID, 0)"), "");
    EXPECT_EQ(run("return tostring(DlgSelectChoice(dlgRunID, 2))"), "true");
    EXPECT_EQ(run("return tostring(DlgIsRunning(dlgRunID))"), "true");
    // Taken and jumped to the second chain's exit, whose end request ends the run a frame later.
    for (int frame = 0; frame < 3; ++frame)
        manager.PeriodicUpdate();
    EXPECT_EQ(run("return tostring(DlgIsRunning(dlgRunID))"), "false");
    EXPECT_EQ(run("return DlgGetNumChoices(dlgRunID)"), "-1");
    EXPECT_EQ(mpDlg->FindNode(FixtureID(21)) != nullptr, true);
    EXPECT_FALSE(DlgNodeInstanceChoices::IsWaitingForInput(std::stoi(id))) << "forgotten when the run retires";
    ScriptManager::Shutdown();
}

// A pick is taken at once: the choices read straight after it are the ones the choice led to, and
// a second pick before the dialogs' next update is refused, as a second click on a menu that went.
TEST_F(DlgChoicesNodeInstanceTest, APickShowsTheNextChoicesAtOnceAndASecondPickWaitsForTheUpdate)
{
    DlgNodeChoices* first = Build(0);
    // The first choice leads to a second menu of three choices, which waits in turn.
    auto* second = Add<DlgNodeChoices>(50);
    auto* wait = Add<DlgNodeWait>(51);
    auto* forever = new DlgConditionTime();
    forever->mDurationClass = DlgConditionTime::eIndefinitely;
    wait->AddCondition(forever);
    Chain({second, wait});
    second->mFlags.Set(DlgNode::kChainHead);
    DlgChild* toSecond = first->mChoices.CreateChild(FixtureID(10), false);
    toSecond->SetLink(FixtureID(50));
    static_cast<DlgChoice*>(toSecond)->AddInputCondition(true);
    AddChild(first->mChoices, 11, 21, true);
    AddChild(second->mChoices, 60, 70, true);
    AddChild(second->mChoices, 61, 71, true);
    AddChild(second->mChoices, 62, 72, true);
    ASSERT_TRUE(HangFromDefaultFolder());
    ASSERT_TRUE(ScriptManager::CreateState());
    DlgManager& manager = *DlgManager::Get();
    const std::string id = RunScript("dlgRunID = DlgRun('run.dlog') return dlgRunID");
    ASSERT_NE(id, "-1");
    mRunIDs.push_back(std::stoi(id));
    manager.PeriodicUpdate();
    const struct {
        const char* mpChunk;
        const char* mpResult;
    } steps[] = {
        {"return DlgGetNumChoices(dlgRunID)", "2"},
        {"return tostring(DlgSelectChoice(dlgRunID, 1))", "true"},
        {"return DlgGetNumChoices(dlgRunID)", "3"},  // the second menu, before any update
        {"return tostring(DlgSelectChoice(dlgRunID, 2))", "false"},
        {"return DlgGetNumChoices(dlgRunID)", "3"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(RunScript(step.mpChunk), step.mpResult) << step.mpChunk;
    manager.PeriodicUpdate();
    EXPECT_EQ(RunScript("return DlgGetNumChoices(dlgRunID)"), "3");
    EXPECT_EQ(RunScript("return tostring(DlgSelectChoice(dlgRunID, 2))"), "true") << "a new update, a new pick";
    EXPECT_EQ(RunScript("return DlgGetNumChoices(dlgRunID)"), "0");
    ScriptManager::Shutdown();
}

// A run or choice number that no 32-bit integer holds (NaN too) names nothing, and says so.
TEST_F(DlgChoicesNodeInstanceTest, NumbersNoIntegerHoldsNameNoRunAndSaySo)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    const struct {
        const char* chunk;
        const char* result;
        const char* function;
    } cases[] = {
        {"return tostring(DlgIsRunning(1e20))", "false", "DlgIsRunning"},
        {"return tostring(DlgIsRunning(-1e20))", "false", "DlgIsRunning"},
        {"DlgStop(0/0) return 'stopped nothing'", "stopped nothing", "DlgStop"},
        {"return DlgGetNumChoices(1/0)", "-1", "DlgGetNumChoices"},
        {"return DlgGetChoiceText(1, 2^40)", "", "DlgGetChoiceText"},
        {"return tostring(DlgSelectChoice(0/0, 1))", "false", "DlgSelectChoice"},
    };
    for (const auto& c : cases) {
        const size_t before = Lines().size();
        EXPECT_EQ(RunScript(c.chunk), c.result) << c.chunk;
        const std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), before + 1) << c.chunk;
        EXPECT_NE(lines.back().find(c.function), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("is not a 32-bit integer"), std::string::npos) << lines.back();
    }
    ScriptManager::Shutdown();
}

// Scripts start runs whether or not the system is switched on; the manager's shutdown retires
// them all the same, before the object cache their handles live in goes.
TEST_F(DlgChoicesNodeInstanceTest, ShutdownRetiresARunAScriptStartedWithTheSystemOff)
{
    DlgNodeChoices* choices = Build(0);
    AddChild(choices->mChoices, 10, 20, true);
    ASSERT_TRUE(HangFromDefaultFolder());
    DlgManager& manager = *DlgManager::Get();
    ASSERT_FALSE(manager.mbEnabled);
    ASSERT_TRUE(ScriptManager::CreateState());
    const std::string id = RunScript("return DlgRun('run.dlog')");
    ASSERT_NE(id, "-1");
    mRunIDs.push_back(std::stoi(id));
    manager.PeriodicUpdate();
    ASSERT_TRUE(DlgNodeInstanceChoices::IsWaitingForInput(std::stoi(id)));
    manager.Shutdown();
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    EXPECT_FALSE(DlgNodeInstanceChoices::IsWaitingForInput(std::stoi(id)));
    ScriptManager::Shutdown();
}

} // namespace
