// The flow node instances: what each kind reports in each execution mode, how often it counts and
// which requests it posts; jumps by name and to a parent; logic, script, idle and wait work; the
// gate of the kinds that do lasting work; nodes that are gone.
#include "DlgRunFixtures.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/IdleManager.h"
#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgFolder.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "script/ScriptManager.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// A visitor that notes every node instance it is shown.
class SeenVisitor : public DlgContextVisitor {
public:
    // The count is a member of the base class, so tests can read it through the base pointer that
    // AddVisitor returns. Which instance was shown does not matter here, only how many times.
    void VisitNodeInstance(Ptr<DlgNodeInstance>) override { ++mVisitCount; }
};

// A context takes a factory instead of a visitor, so one factory can serve several contexts and
// each gets a new visitor whose count starts fresh.
class SeenVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> Create() override { return Ptr<DlgContextVisitor>(new SeenVisitor()); }
};

// Runs with the runtime's own instances.
class DlgFlowNodeInstancesTest : public DlgRunTest {
protected:
    DlgFlowNodeInstancesTest()
    {
        // The base fixture's constructor has already run, so this null is the setting that counts,
        // and CreateInstance builds the real kinds. The cast to DlgNodeInstanceWait further down
        // depends on it.
        DlgNode::SetInstanceMakerForTest(nullptr);
    }
    // The idle groups belong to a global manager and would otherwise stay for the next test. This
    // body runs before the base fixture is torn down, so the cache and properties still exist
    // while the groups go.
    ~DlgFlowNodeInstancesTest() override { IdleManager::Get().RemoveAllGroups(); }

    Ptr<DlgContext> NewContext(int mode)
    {
        // Every context made here shares the fixture's mProps, so state kept there carries over
        // from one context to the next. Tests that expect fresh counts clear the keys first.
        return Ptr<DlgContext>(new DlgContext(mhDlg, mode, &mGenerator, &mProps));
    }
    Ptr<DlgNodeInstance> Make(DlgNode* node, DlgContext* context)
    {
        // The raw pointer goes straight into a Ptr, so callers can write Make(...)->Update() on a
        // temporary: the instance lives until the end of that expression and is then released.
        return Ptr<DlgNodeInstance>(node->CreateInstance(context));
    }
    // The requests of the context's queue as "kind/priority".
    static std::vector<std::string> Requests(DlgContext& context)
    {
        std::vector<std::string> out;
        // Reads the queue without taking anything out, so it can be called before other checks on
        // the same requests. A request of kind 2 with priority 1000 becomes "2/1000".
        for (const DlgRequest& request : context.GetRequests()->GetRequests())
            out.push_back(std::to_string(request.mKind) + "/" + std::to_string(request.mPriority));
        return out;
    }
    // A chore of the cache to play as an idle.
    Handle<Chore> CachedChore(const char* name, float length = 2.0f)
    {
        auto* chore = dlgtest::NewOf<Chore>();
        chore->SetLength(length);
        // Putting the chore in the cache under its name lets a handle resolve without a file. A
        // name that was never added, such as "missing.chore" below, gives a handle that does not
        // load.
        return Handle<Chore>(mCache->AddCachedObject<Chore>(String(name), chore));
    }
};

TEST_F(DlgFlowNodeInstancesTest, EachKindReportsCountsAndPostsByMode)
{
    Add<DlgNodeText>(99)->SetName(String("target"));
    auto* jump = Add<DlgNodeJump>(7);
    // The jump stores only the name. Node 99 carries it and must exist before the index is rebuilt
    // below, or the jump would end with 4 instead of posting a request.
    jump->mJumpToName = Symbol("target");
    // The order must match the cases table: nodes[k] is tested against cases[k], and nothing else
    // ties a node to its row.
    DlgNode* nodes[] = {Add<DlgNodeStart>(11), Add<DlgNodeText>(12),  Add<DlgNodeNotes>(14), Add<DlgNodeExit>(5),
                        jump,                  Add<DlgNodeLogic>(8),  Add<DlgNodeScript>(9), Add<DlgNodeIdle>(6),
                        Add<DlgNodeWait>(13)};
    mpDlg->RebuildNodeIndex();
    struct Expect {
        int result;
        int again;  // the result of a second update
        // Read after both updates, so a 1 also proves that the second update did not count again.
        int counted;
        std::vector<std::string> requests;
    };
    struct Case {
        const char* kind;
        Expect modes[3];  // modes 1, 2, 3
    };
    const std::vector<std::string> none;
    // Each row holds modes 1 to 3. For the jump, {2, 2, 1, {"1/500"}} means that both updates
    // return 2, the node is counted once, and one request is queued despite two updates. The jump
    // is the one kind that counts and posts in mode 2 as well; the exit posts in mode 1 only and
    // finishes with 3 in mode 3.
    const Case cases[] = {
        {"start", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"text", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"notes", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"exit", {{2, 2, 1, {"2/1000"}}, {2, 2, 0, none}, {3, 3, 1, none}}},
        {"jump", {{2, 2, 1, {"1/500"}}, {2, 2, 1, {"1/500"}}, {2, 2, 1, {"1/500"}}}},
        {"logic", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"script", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"idle", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
        {"wait", {{3, 3, 1, none}, {3, 3, 0, none}, {3, 3, 1, none}}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        for (int mode = 1; mode <= 3; ++mode) {
            const Expect& expect = cases[k].modes[mode - 1];
            const std::string what = std::string(cases[k].kind) + " in mode " + std::to_string(mode);
            // Without this the count from the previous mode would remain in the shared properties,
            // and mode 3 would read 2 where 1 is expected.
            mProps.ClearKeys(false);
            Ptr<DlgContext> context = NewContext(mode);
            Ptr<DlgNodeInstance> instance = Make(nodes[k], context.Get());
            ASSERT_NE(instance, nullptr) << what;
            EXPECT_EQ(instance->Update(), expect.result) << what;
            // The same instance is updated again to show that its result is stable and that its
            // side effects happen once.
            EXPECT_EQ(instance->Update(), expect.again) << what;
            EXPECT_EQ(context->GetExecutionCount(nodes[k]->mDlgObjID), expect.counted) << what;
            EXPECT_EQ(Requests(*context), expect.requests) << what;
        }
    }
    // The jump's request names its target.
    Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
    // The instance is gone after this statement, but its request stays in the context's queue,
    // where the next check finds it.
    Make(jump, context.Get())->Update();
    DlgObjID target;
    ASSERT_TRUE(context->GetRequests()->Front()->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 0));
    EXPECT_EQ(target, FixtureID(99));
    // Nothing may be logged by any kind in any mode, so this check covers the whole test.
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DlgFlowNodeInstancesTest, JumpsFindTheirTargetOrEndTheRun)
{
    // A top-level chain 1 -> 2 -> choices 3, whose choice heads the chain 4 -> 5.
    DlgFolder* folder = mpDlg->AddFolder(Symbol("top"), FixtureID(200));
    ASSERT_NE(folder, nullptr);
    auto* first = Add<DlgNodeText>(1);
    auto* second = Add<DlgNodeJump>(2);
    auto* choices = Add<DlgNodeChoices>(3);
    Chain({first, second, choices});
    // The back links are what a jump to the parent follows. From node 5 the path is 5 to 4, then
    // to choice 300, and from there to its owner, node 3.
    second->mPrev.SetID(first->mDlgObjID);
    choices->mPrev.SetID(second->mDlgObjID);
    DlgChild* top = folder->CreateChild(FixtureID(201), false);
    ASSERT_NE(top, nullptr);
    top->mLink.SetID(first->mDlgObjID);
    first->mFlags.Set(DlgNode::kChainHead);
    // The head of a chain has no node before it, so its back link names the child that links to
    // it. The flag set above marks the link as leading to a child and not to a node.
    first->mPrev.SetID(top->mDlgObjID);
    DlgChild* choice = choices->mChoices.CreateChild(FixtureID(300), false);
    ASSERT_NE(choice, nullptr);
    auto* head = Add<DlgNodeText>(4);
    auto* inner = Add<DlgNodeJump>(5);
    Chain({head, inner});
    inner->mPrev.SetID(head->mDlgObjID);
    head->mFlags.Set(DlgNode::kChainHead);
    head->mPrev.SetID(choice->mDlgObjID);
    choice->mLink.SetID(head->mDlgObjID);
    // Must come after both children, 201 and 300, are created, since the back links of the chain
    // heads refer to them by ID.
    mpDlg->RebuildChildIndex();
    first->SetName(String("first"));
    mpDlg->RebuildNodeIndex();

    struct Case {
        const char* what;
        DlgNodeJump* node;
        int targetClass;
        const char* name;
        int result;
        uint64_t target;  // 0: no request
        const char* line;
    };
    // A jump that finds its target returns 2 and posts; one that fails returns 4 and posts
    // nothing. An unknown name fails silently, while an empty name and a missing parent each log a
    // line. The top-level chain fails because its walk back ends at child 201, which belongs to
    // the folder and not to a node. An unhandled target class is no failure: it finishes with 3.
    const Case cases[] = {
        {"by name", second, DlgNodeJump::eToName, "first", 2, 1, nullptr},
        {"to the parent of a choice's chain", inner, DlgNodeJump::eToParent, "", 2, 3, nullptr},
        {"an unknown name", second, DlgNodeJump::eToName, "nowhere", 4, 0, nullptr},
        {"an empty name", second, DlgNodeJump::eToName, "", 4, 0,
         "Warning, jumping did not specify target name, terminating..."},
        {"to the parent of a top-level chain", second, DlgNodeJump::eToParent, "", 4, 0,
         "Error attempting to jump to parent of node with id \"\" - parent not found"},
        {"another class", second, 3, "first", 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        // The cases share two nodes, so both fields are set every time; otherwise a case would
        // inherit the class or name of the one before.
        c.node->mJumpTargetClass = c.targetClass;
        c.node->mJumpToName = c.name[0] != '\0' ? Symbol(c.name) : Symbol();
        mCapture.Clear();
        Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
        Ptr<DlgNodeInstance> instance = Make(c.node, context.Get());
        EXPECT_EQ(instance->Update(), c.result) << c.what;
        // The second update must neither log nor post again, which the single request and the
        // exact list of lines below confirm.
        EXPECT_EQ(instance->Update(), c.result) << c.what << ": again";
        DlgRequest* request = context->GetRequests()->Front();
        EXPECT_EQ(request != nullptr, c.target != 0) << c.what;
        // A mismatch has already been reported above, so this only guards against reading a
        // missing request and lets the remaining cases run.
        if (request != nullptr && c.target != 0) {
            DlgObjID target;
            request->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 0);
            EXPECT_EQ(target, FixtureID(c.target)) << c.what;
            EXPECT_EQ(context->GetRequests()->GetCount(), 1) << c.what;
        }
        EXPECT_EQ(Lines(), c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.what;
    }
}

TEST_F(DlgFlowNodeInstancesTest, LogicPerformsItsRuleOnlyWhenItsConditionsHold)
{
    auto* logic = Add<DlgNodeLogic>(8);
    // The rule's condition reads "Door Open" and its action sets "Door Passed", so the second key
    // shows whether the actions ran.
    RuleOnGameLogic(logic->mRule, "Door Open", "Door Passed");
    for (bool holds : {true, false}) {
        GameLogic().SetKeyValue(Symbol("Door Open"), holds);
        // Reset in each round, or the true left by the first round would look like actions that
        // ran in the second.
        GameLogic().SetKeyValue(Symbol("Door Passed"), false);
        mProps.ClearKeys(false);
        Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
        EXPECT_EQ(Make(logic, context.Get())->Update(), 3);
        // Starts at the opposite of the expected value, so a lookup that finds nothing fails the
        // check instead of passing by chance.
        bool passed = !holds;
        GameLogic().GetKeyValue(Symbol("Door Passed"), passed, 1);
        EXPECT_EQ(passed, holds) << "the actions ran only when the conditions held";
        EXPECT_EQ(context->GetExecutionCount(logic->mDlgObjID), 1) << "counted either way";
    }
    // Passing through never performs the rule.
    GameLogic().SetKeyValue(Symbol("Door Open"), true);
    GameLogic().SetKeyValue(Symbol("Door Passed"), false);
    Ptr<DlgContext> pass = NewContext(DlgContext::eModePassThroughRecord);
    // The condition holds here, so only the mode can keep the actions from running.
    EXPECT_EQ(Make(logic, pass.Get())->Update(), 3);
    bool passed = true;
    GameLogic().GetKeyValue(Symbol("Door Passed"), passed, 1);
    EXPECT_FALSE(passed);
}

TEST_F(DlgFlowNodeInstancesTest, ScriptRunsItsTextInRunModeOnly)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    auto* script = Add<DlgNodeScript>(9);
    // The global does not exist before the first run, hence the "or 0". Each run adds one, which
    // makes repeated runs visible.
    script->mScriptText = String("scriptRuns = (scriptRuns or 0) + 1");
    for (int mode : {DlgContext::eModeRun, DlgContext::eModePassThrough, DlgContext::eModePassThroughRecord}) {
        Ptr<DlgContext> context = NewContext(mode);
        Ptr<DlgNodeInstance> instance = Make(script, context.Get());
        EXPECT_EQ(instance->Update(), 3);
        EXPECT_EQ(instance->Update(), 3);
    }
    script->mScriptText = String();
    EXPECT_EQ(Make(script, NewContext(DlgContext::eModeRun).Get())->Update(), 3) << "an empty text runs nothing";
    // Three modes with two updates each make six updates, yet the total must be 1: one run, from
    // the first update in run mode. Results come back as strings, so the comparison is with "1".
    const DCArray<String> runs = ScriptManager::ExecuteCommand(String("return scriptRuns"));
    ASSERT_EQ(runs.GetSize(), 1);
    EXPECT_STREQ(runs[0].c_str(), "1");
    ScriptManager::Shutdown();
}

TEST_F(DlgFlowNodeInstancesTest, WaitAsksForItsInputEachWaitingFrameAndFinishesWhenItsConditionsHold)
{
    auto* wait = Add<DlgNodeWait>(13);
    wait->AddCondition(new DlgConditionInput());
    // Two inputs on one node make the condition set log a warning whenever it is evaluated, which
    // gives the test a way to count evaluations.
    wait->AddCondition(new DlgConditionInput());
    Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
    Ptr<DlgNodeInstance> instance = Make(wait, context.Get());
    auto* conditions = dynamic_cast<DlgNodeInstanceWait*>(instance.Get());
    ASSERT_NE(conditions, nullptr);
    mCapture.Clear();
    EXPECT_EQ(instance->Update(), 2);
    EXPECT_EQ(instance->Update(), 2);
    EXPECT_EQ(Lines().size(), 2u) << "the set's warning about two inputs, once a waiting frame";
    // Inputs are signalled by the unique ID of the condition instance, not of the node. Both are
    // set, since the wait needs all its conditions to hold.
    for (DlgConditionInstance* each : conditions->mConditionInstances)
        DlgConditionInstanceInput::SetInputState(dynamic_cast<DlgConditionInstanceInput*>(each)->miUniqueID, true);
    EXPECT_EQ(instance->Update(), 3);
    EXPECT_EQ(instance->Update(), 3);
    // Two waiting updates and two finished ones still make a single execution.
    EXPECT_EQ(context->GetExecutionCount(wait->mDlgObjID), 1);
}

TEST_F(DlgFlowNodeInstancesTest, GatedKindsShowThemselvesOnlyWhileVisibleAndStopOnRequest)
{
    DlgNode* gated[] = {Add<DlgNodeLogic>(8), Add<DlgNodeScript>(9), Add<DlgNodeIdle>(6), Add<DlgNodeWait>(13)};
    SeenVisitorFactory factory;
    for (DlgNode* node : gated) {
        const std::string what = std::to_string(node->GetTypeID());
        node->mVisCond.mbDiesOff = true;
        Ptr<DlgContext> context = NewContext(DlgContext::eModePassThrough);
        Ptr<DlgContextVisitor> visitor = context->AddVisitor(factory);
        // Died off: updated all the same (the run decides whether a node runs), but unseen.
        Ptr<DlgNodeInstance> hidden = Make(node, context.Get());
        // The instance already exists when the key is set, so this also shows that visibility is
        // judged at the update and not at creation.
        mProps.SetKeyValue(node->GetStateKey(256), true);
        EXPECT_EQ(hidden->Update(), 3) << what;
        EXPECT_EQ(visitor->mVisitCount, 0) << what;
        mProps.ClearKeys(false);
        Ptr<DlgNodeInstance> shown = Make(node, context.Get());
        EXPECT_EQ(shown->Update(), 3) << what;
        // The visitor is the one that saw nothing above, so a total of 1 comes from this instance
        // alone.
        EXPECT_EQ(visitor->mVisitCount, 1) << what;
        // A stop requested before the update ends the instance.
        Ptr<DlgNodeInstance> stopped = Make(node, context.Get());
        stopped->mbStopRequested = true;
        EXPECT_EQ(stopped->Update(), 4) << what;
        // The run state must agree with the returned result, as others may read the state without
        // calling Update.
        EXPECT_EQ(stopped->GetRunState(), 4) << what;
        node->mVisCond.mbDiesOff = false;
    }
    // The other kinds ignore a stop request.
    Ptr<DlgNodeInstance> text = Make(Add<DlgNodeText>(12), NewContext(DlgContext::eModeRun).Get());
    text->mbStopRequested = true;
    EXPECT_EQ(text->Update(), 3);
}

TEST_F(DlgFlowNodeInstancesTest, AnInstanceWhoseNodeIsGoneFinishes)
{
    DlgNode* nodes[] = {Add<DlgNodeStart>(11), Add<DlgNodeText>(12), Add<DlgNodeNotes>(14),
                        Add<DlgNodeExit>(5),   Add<DlgNodeJump>(7),  Add<DlgNodeLogic>(8),
                        Add<DlgNodeScript>(9), Add<DlgNodeIdle>(6),  Add<DlgNodeWait>(13)};
    std::vector<Ptr<DlgNodeInstance>> instances;
    Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
    for (DlgNode* node : nodes)
        instances.push_back(Make(node, context.Get()));
    // Destroys the nodes, so the raw pointers in the array above are dangling from here on and
    // only the instances may be used.
    mpDlg->Clear();
    for (const Ptr<DlgNodeInstance>& instance : instances) {
        EXPECT_EQ(instance->GetNode(), nullptr);
        // Even the exit and the jump finish with 3 here, although they return 2 and post a request
        // while their node exists.
        EXPECT_EQ(instance->Update(), 3);
    }
    EXPECT_EQ(context->GetRequests()->GetCount(), 0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(DlgFlowNodeInstancesTest, IdlesPlayIntoTheGroupOfTheirRun)
{
    auto* idle = Add<DlgNodeIdle>(6);
    idle->mhIdle = CachedChore("wave.chore");
    idle->mIdleSlot = 2;
    Ptr<DlgContext> first = NewContext(DlgContext::eModeRun);
    Ptr<DlgContext> second = NewContext(DlgContext::eModeRun);
    // The instance is released right after the update, yet the idle must go on: the group holds
    // it, not the node instance.
    EXPECT_EQ(Make(idle, first.Get())->Update(), 3);
    // The defaults of slot 2: an eased fade of 0.25 s.
    Ptr<DlgIdleGroup> group = DlgIdleGroup::Get(Symbol(first->GetName().c_str()), false);
    ASSERT_NE(group, nullptr);
    Ptr<IdleInstance> slot = group->FindInstance(2);
    ASSERT_NE(slot, nullptr);
    // Asserted, not just expected, because the next lines index the first element.
    ASSERT_EQ(slot->mFadingIn.GetSize(), 1);
    EXPECT_FLOAT_EQ(slot->mFadingIn[0]->mFadeDuration, 0.25f);
    EXPECT_EQ(slot->mFadingIn[0]->mFadeMode, PlaybackController::eFadeEased);

    // The node's overrides: a cut, into the second run's own group.
    idle->mOverrideOptionTime = DlgNodeIdle::eOverride;
    idle->mOverrideOptionStyle = DlgNodeIdle::eOverride;
    // A fade time of zero makes the idle current at once. The default leaves one entry in
    // mFadingIn; here that list is empty and mpCurrent is set.
    idle->mTransitionTimeOverride = 0.0f;
    EXPECT_EQ(Make(idle, second.Get())->Update(), 3);
    Ptr<DlgIdleGroup> other = DlgIdleGroup::Get(Symbol(second->GetName().c_str()), false);
    ASSERT_NE(other, nullptr);
    // Both contexts run the same dialog, but groups are looked up by the context's name, so
    // parallel runs do not replace each other's idles.
    EXPECT_NE(other, group);
    ASSERT_NE(other->FindInstance(2), nullptr);
    EXPECT_NE(other->FindInstance(2)->mpCurrent, nullptr);
    EXPECT_EQ(other->FindInstance(2)->mFadingIn.GetSize(), 0);

    // A chore that does not load plays nothing; nothing else happens.
    idle->mhIdle = Handle<Chore>(String("missing.chore"));
    Ptr<DlgContext> third = NewContext(DlgContext::eModeRun);
    EXPECT_EQ(Make(idle, third.Get())->Update(), 3);
    Ptr<DlgIdleGroup> empty = DlgIdleGroup::Get(Symbol(third->GetName().c_str()), false);
    // The group exists even though the chore failed to load; it just has nothing active in it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->CountActiveInstances(), 0);
    // Only these two groups are playing the chore; the third never started one.
    group->Clear();
    other->Clear();
}

TEST_F(DlgFlowNodeInstancesTest, AnIdleWithoutAGroupWarns)
{
    ScopedJoints<ChoreJoints> joints;
    // The manager now gets a group that is not a DlgIdleGroup, so the node finds none it can use
    // and takes its warning path.
    joints->MakeIdleGroup = [] { return new IdleGroup(); };  // the plain kind, not the dialogs'
    auto* idle = Add<DlgNodeIdle>(6);
    idle->mhIdle = CachedChore("wave.chore");
    Ptr<DlgContext> context = NewContext(DlgContext::eModeRun);
    // Failing to start an idle does not hold up the run: the node finishes with 3 as usual and the
    // only trace is the one logged line.
    EXPECT_EQ(Make(idle, context.Get())->Update(), 3);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "Warning, Idle Node Instance unable to find idle group.  Not initiating idle..."});
}

} // namespace
