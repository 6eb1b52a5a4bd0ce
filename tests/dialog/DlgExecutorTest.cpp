// The executor: starting runs (at a node, a child or a name), the frame's requests and updates,
// stopping and retiring now or later, synchronous runs, and the searches with their finder.
#include "app/FrameClock.h"
#include "DlgRunFixtures.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/IdleManager.h"
#include "dialog/graph/DlgManager.h"
#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/graph_runtime/DlgVisitorNodeFinderCrit.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// An executor that notes its hooks and can refuse to start.
class NotingExecutor : public DlgExecutor {
public:
    // Writes to the same log as the cued nodes' updates and stops, so one Taken() shows hooks and
    // node calls in the order they happened: "u1", "u2", "u3", then "retired ...".
    void OnInstanceStarted(Ptr<DlgInstance> instance) override
    {
        RunLog().push_back("started " + std::to_string(instance->miUniqueID));
    }
    void OnInstanceRetired(Ptr<DlgInstance> instance) override
    {
        RunLog().push_back("retired " + std::to_string(instance->miUniqueID));
    }
    // Asked before a run is made: while it answers false, StartInstance gives -1 and the
    // executor's count of runs stays as it was.
    bool CanStart(DlgVisibilityConditionsOwnerInstance*, DlgStatePropKeyOwner*, DlgContext*) override
    {
        return mbAllow;
    }
    bool mbAllow = true;
};

// Counts visits to children alone. The count is the base class's mVisitCount, so a test can read
// it through the plain visitor pointer that AddVisitor returns.
class ExecutorCountingVisitor : public DlgContextVisitor {
public:
    void VisitChildInstance(Ptr<DlgChildInstance>) override { ++mVisitCount; }
};

class ExecutorCountingVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> Create() override { return Ptr<DlgContextVisitor>(new ExecutorCountingVisitor()); }
};

// Drives a local executor by hand, so a test decides when requests are processed and when runs are
// updated. Nodes are the cued ones, whose results come from Cues(), until a test calls
// UseOwnInstances().
class DlgExecutorTest : public DlgRunTest {
protected:
    // The runtime's own instances instead of the cued ones.
    void UseOwnInstances() { DlgNode::SetInstanceMakerForTest(nullptr); }
    // Each call makes a separate context, and so a separate run id, but all of them share the
    // dialog and mProps: a died-off mark put in mProps by a test holds for every context made
    // here.
    Ptr<DlgContext> NewContext(int mode = DlgContext::eModeRun)
    {
        return Ptr<DlgContext>(new DlgContext(mhDlg, mode, &mGenerator, &mProps));
    }
    // A jump to the named node.
    DlgNodeJump* AddJump(uint64_t id, const char* target)
    {
        // The target is held by name, so the tests that run jumps name their nodes first and then
        // call RebuildNodeIndex().
        auto* jump = Add<DlgNodeJump>(id);
        jump->mJumpToName = Symbol(target);
        return jump;
    }
    static DlgNodeCriteria Only(int typeID)
    {
        DlgNodeCriteria criteria;
        criteria.AddClassID(typeID);
        return criteria;
    }
    // Keeps order and repeats, which lets a test see that a node was found on several passes, as
    // in {1, 1, 1, 1, 1}.
    static std::vector<uint64_t> Lows(const DCArray<DlgObjID>& ids)
    {
        std::vector<uint64_t> out;
        for (int i = 0; i < ids.GetSize(); ++i)
            out.push_back(ids[i].Low());
        return out;
    }

    NotingExecutor mExecutor;
};

TEST_F(DlgExecutorTest, StartingAnswersTheRunsIdOrMinusOne)
{
    // The four refusals are a context without a dialog, an unknown node, a CanStart that says no
    // and an unknown name. Each must answer -1; after the first three the executor must still hold
    // no run.
    Add(1);
    Ptr<DlgContext> context = NewContext();
    DlgContext noGraph;
    EXPECT_EQ(mExecutor.StartInstance(&noGraph, FixtureID(1), false), -1);
    EXPECT_EQ(mExecutor.StartInstance(context.Get(), FixtureID(2), false), -1) << "no such node";
    mExecutor.mbAllow = false;
    EXPECT_EQ(mExecutor.StartInstance(context.Get(), FixtureID(1), false), -1);
    EXPECT_EQ(mExecutor.GetInstanceCount(), 0);
    mExecutor.mbAllow = true;
    EXPECT_EQ(mExecutor.StartInstanceByNodeName(context.Get(), String("nameless"), false), -1);

    // The waiting result is what keeps a run of node 1 alive once it is updated. The first start
    // passes false and so is not updated at all, while the later start by name passes true and has
    // its first update inside the call.
    Cues()[1].results = {DlgNodeInstance::eResultWaiting};
    EXPECT_EQ(mExecutor.StartInstance(context.Get(), FixtureID(1), false), context->miUniqueID);
    Ptr<DlgInstance> run = mExecutor.GetInstance(context->miUniqueID);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->mLastUpdateResult, DlgInstance::eResultNotUpdated);
    EXPECT_EQ(Taken(), std::vector<std::string>{"started " + std::to_string(context->miUniqueID)});

    Ptr<DlgContext> other = NewContext();
    // The node was added without a name, so the index has to be rebuilt after naming it for the
    // start by name to find it.
    mpDlg->FindNode(FixtureID(1))->SetName(String("one"));
    mpDlg->RebuildNodeIndex();
    EXPECT_EQ(mExecutor.StartInstanceByNodeName(other.Get(), String("one"), true), other->miUniqueID);
    EXPECT_EQ(mExecutor.GetInstance(other->miUniqueID)->mLastUpdateResult, DlgInstance::eResultWaiting);
    EXPECT_EQ(mExecutor.GetInstanceCount(), 2);
}

TEST_F(DlgExecutorTest, UpdatesRetireEndedRunsAfterAllWereUpdated)
{
    Add(1);
    Add(2);
    Add(3);
    // Only node 2 is cued to wait. Nodes 1 and 3 have no cue and finish in their first update,
    // which leaves a run that goes on between two that end.
    Cues()[2].results = {DlgNodeInstance::eResultWaiting};
    Ptr<DlgContext> contexts[] = {NewContext(), NewContext(), NewContext()};
    for (int i = 0; i < 3; ++i)
        mExecutor.StartInstance(contexts[i].Get(), FixtureID(uint64_t(i + 1)), false);
    Taken();
    const std::string a = std::to_string(contexts[0]->miUniqueID);
    const std::string b = std::to_string(contexts[1]->miUniqueID);
    const std::string c = std::to_string(contexts[2]->miUniqueID);

    mExecutor.UpdateInstances();
    // Run 1 ends first but is retired only after nodes 2 and 3 had their update, so retiring does
    // not disturb the pass over the runs.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"u1", "u2", "u3", "retired " + a, "retired " + c}));
    EXPECT_EQ(mExecutor.GetInstanceCount(), 1);

    // Stopped for later: the node stops now, the run leaves at the next update, once.
    mExecutor.StopInstance(contexts[1]->miUniqueID, false);
    // An id that no run has is ignored: it adds nothing to the log and takes no run away.
    mExecutor.StopInstance(12345, false);
    EXPECT_EQ(Taken(), std::vector<std::string>{"stop 2"});
    EXPECT_EQ(mExecutor.GetInstanceCount(), 1);
    mExecutor.UpdateInstances();
    EXPECT_EQ(Taken(), std::vector<std::string>{"retired " + b}) << "a stopped run has nothing to update";
    // A second update shows that the stopped run was taken out for good and its retired hook is
    // not called again.
    mExecutor.UpdateInstances();
    EXPECT_TRUE(Taken().empty());
}

TEST_F(DlgExecutorTest, AStopForLaterOfARunThatEndsInTheSameFrameRetiresItOnce)
{
    // Without a cue this node would finish in its first update, so the coming frame has two
    // reasons to drop the run: the stop and its end. One "retired" entry is expected, and no "u1",
    // since a stopped node is not updated.
    Add(1);
    Ptr<DlgContext> context = NewContext();
    mExecutor.StartInstance(context.Get(), FixtureID(1), false);
    mExecutor.StopInstance(context->miUniqueID, false);
    Taken();
    mExecutor.UpdateInstances();
    EXPECT_EQ(Taken(), std::vector<std::string>{"retired " + std::to_string(context->miUniqueID)});
}

// The run id is the context's id, so two starts with one context give two runs that cannot be told
// apart by id. Lookups and stops then take the run started first; the second is reached only when
// the first is gone.
TEST_F(DlgExecutorTest, RunsOfOneContextShareItsIdAndTheFirstAnswers)
{
    Add(1);
    Add(2);
    Cues()[1].results = {DlgNodeInstance::eResultWaiting};
    Cues()[2].results = {DlgNodeInstance::eResultWaiting};
    Ptr<DlgContext> context = NewContext();
    mExecutor.StartInstance(context.Get(), FixtureID(1), true);
    mExecutor.StartInstance(context.Get(), FixtureID(2), true);
    Ptr<DlgInstance> first = mExecutor.GetInstance(context->miUniqueID);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mpCurrent->GetNode()->mDlgObjID, FixtureID(1));
    // Passing true stops the node and retires the run within the call, so no UpdateInstances() is
    // needed before the count drops. Only the first of the two runs is affected.
    mExecutor.StopInstance(context->miUniqueID, true);
    EXPECT_EQ(mExecutor.GetInstanceCount(), 1);
    EXPECT_EQ(mExecutor.GetInstance(context->miUniqueID)->mpCurrent->GetNode()->mDlgObjID, FixtureID(2));
    mExecutor.RetireAll();
    EXPECT_EQ(mExecutor.GetInstanceCount(), 0);
    // Retiring all does not stop the nodes.
    EXPECT_EQ(Taken(), (std::vector<std::string>{"started " + std::to_string(context->miUniqueID), "u1",
                                                 "started " + std::to_string(context->miUniqueID), "u2", "stop 1",
                                                 "retired " + std::to_string(context->miUniqueID),
                                                 "retired " + std::to_string(context->miUniqueID)}));
}

TEST_F(DlgExecutorTest, RequestsAreObeyedAtTheStartOfTheNextFrame)
{
    UseOwnInstances();
    auto* wait = Add<DlgNodeWait>(1);
    // No input is given in this test, so the wait would hold the run for good; the run can only
    // end through the exit's request.
    wait->AddCondition(new DlgConditionInput());
    auto* exit = Add<DlgNodeExit>(2);
    Chain({exit, wait});
    Ptr<DlgContext> context = NewContext();
    mExecutor.StartInstance(context.Get(), FixtureID(2), true);
    EXPECT_EQ(mExecutor.GetInstance(context->miUniqueID)->mLastUpdateResult, DlgInstance::eResultWaiting);
    // The update made by the start has only queued the exit's request. The first call obeys it and
    // answers true; the second finds nothing left and answers false. The run itself leaves the
    // executor in the update that follows.
    EXPECT_TRUE(mExecutor.ProcessRequests());
    EXPECT_FALSE(mExecutor.ProcessRequests());
    mExecutor.UpdateInstances();
    EXPECT_EQ(mExecutor.GetInstanceCount(), 0) << "the exit ended the run before the wait";
}

TEST_F(DlgExecutorTest, StartingAtAChildShowsTheChildMarksItAndRunsItsChain)
{
    UseOwnInstances();
    auto* choices = Add<DlgNodeChoices>(1);
    DlgChild* choice = choices->mPreChoice.CreateChild(FixtureID(50), false);
    ASSERT_NE(choice, nullptr);
    auto* head = Add<DlgNodeText>(2);
    auto* wait = Add<DlgNodeWait>(3);
    wait->AddCondition(new DlgConditionInput());
    Chain({head, wait});
    // The choice leads to the text, which finishes at once, and then to the wait, which holds the
    // run so that its current node can be checked.
    choice->mLink.SetID(head->mDlgObjID);
    choice->mVisCond.mbDiesOff = true;
    // Starting at a child looks it up by its id, so the index is rebuilt after the choice is
    // created.
    mpDlg->RebuildChildIndex();

    ExecutorCountingVisitorFactory factory;
    Ptr<DlgContext> context = NewContext();
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(factory);
    // The node exists but has no child 99. The visit count of 1 further down also shows that this
    // failed start visited no child.
    EXPECT_EQ(mExecutor.StartInstanceAtChild(context.Get(), FixtureID(1), FixtureID(99), true), -1);
    EXPECT_EQ(mExecutor.StartInstanceAtChild(context.Get(), FixtureID(1), FixtureID(50), true), context->miUniqueID);
    EXPECT_EQ(visitor->mVisitCount, 1);
    bool diedOff = false;
    // Because the choice dies off, starting at it must leave a true mark in mProps under the
    // choice's state key, just as the tests below set that mark by hand to hide a node.
    EXPECT_TRUE(mProps.GetKeyValue(choice->GetStateKey(256), diedOff, 0));
    EXPECT_TRUE(diedOff);
    EXPECT_EQ(context->GetExecutionCount(head->mDlgObjID), 1);
    EXPECT_EQ(mExecutor.GetInstance(context->miUniqueID)->mpCurrent->GetNode(), wait);
}

TEST_F(DlgExecutorTest, RunToEndStopsAfterFiveUpdatesAndLeavesTheOuterQueueAsItWas)
{
    UseOwnInstances();
    // Six jumps, each to the next; a text at the end.
    const char* names[] = {"j1", "j2", "j3", "j4", "j5", "j6", "end"};
    for (int i = 0; i < 6; ++i) {
        // Node 1 is "j1" and jumps to "j2", and so on until node 6, "j6", which jumps to "end".
        // Every step therefore needs a request to be obeyed before the next node can run.
        AddJump(uint64_t(i + 1), names[i + 1])->SetName(String(names[i]));
    }
    Add<DlgNodeText>(7)->SetName(String("end"));
    mpDlg->RebuildNodeIndex();

    Ptr<DlgContext> context = NewContext();
    // A request already waiting in the context when the inner run begins, as when a run is started
    // from within another. The jumps of the inner run raise requests too, and these must neither
    // obey, replace nor drop this one.
    DlgRequest* pending = context->GetRequests()->Add(DlgRequest::eJump, 500);
    pending->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), FixtureID(7));
    mExecutor.RunToEnd(context.Get(), FixtureID(1), DlgObjID::GetNull());
    // Each update gets one jump further, so five updates execute nodes 1 to 5 once each; node 6 is
    // never reached and its count stays 0.
    for (uint64_t id = 1; id <= 6; ++id)
        EXPECT_EQ(context->GetExecutionCount(FixtureID(id)), id <= 5 ? 1 : 0) << id;
    EXPECT_EQ(mExecutor.GetInstanceCount(), 0);
    ASSERT_EQ(context->GetRequests()->GetCount(), 1);
    DlgObjID target;
    EXPECT_TRUE(context->GetRequests()->Front()->mArgs.GetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), target, 0));
    EXPECT_EQ(target, FixtureID(7)) << "the outer jump keeps its target";
}

// The loop never ends by itself, so the walk is bounded by RunToEnd's five updates. Each update is
// one pass over the three nodes, and a node met on several passes is listed once for each.
TEST_F(DlgExecutorTest, AFinderListsEachVisitOfANode)
{
    UseOwnInstances();
    // A chain that loops back through a jump: 1 -> 2 -> jump to 1.
    auto* first = Add<DlgNodeText>(1);
    first->SetName(String("first"));
    auto* second = Add<DlgNodeNotes>(2);
    auto* back = AddJump(3, "first");
    Chain({first, second, back});
    mpDlg->RebuildNodeIndex();

    Ptr<DlgContext> context = NewContext();
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(DlgVisitorNodeFinderCritFactory::Get());
    auto* finder = static_cast<DlgVisitorNodeFinderCrit*>(visitor.Get());
    // Stopping at the first match is asked for, yet the text is found five times: a text node does
    // not end the walk on that request. The logic nodes of the next test do.
    EXPECT_TRUE(finder->mbStopOnFound);
    finder->mCriteria = Only(DlgNodeText::kTypeID);
    // Pass-through walks the nodes without recording them, which is why this context still counts
    // 0 executions of node 1 further down.
    context->mExecutionMode = DlgContext::eModePassThrough;
    mExecutor.RunToEnd(context.Get(), FixtureID(1), DlgObjID::GetNull());
    // Five passes of three nodes, and the run itself.
    EXPECT_EQ(finder->mVisitCount, 16);
    EXPECT_EQ(Lows(finder->mFoundIDs), (std::vector<uint64_t>{1, 1, 1, 1, 1}));

    DCArray<DlgObjID> all;
    // The notes node is met once in each of the five passes, so the answer is 5 although the
    // dialog has a single such node.
    EXPECT_EQ(mExecutor.FindAllNodes(all, NewContext().Get(), Only(DlgNodeNotes::kTypeID), FixtureID(1),
                                     DlgObjID::GetNull(), false),
              5);
    EXPECT_EQ(mExecutor.FindFirstNode(NewContext().Get(), Only(DlgNodeNotes::kTypeID), FixtureID(1)), second);
    EXPECT_EQ(mExecutor.FindFirstNode(NewContext().Get(), Only(DlgNodeNotes::kTypeID), String("first")), second);
    EXPECT_EQ(mExecutor.FindFirstNode(NewContext().Get(), Only(DlgNodeExit::kTypeID), FixtureID(1)), nullptr);
    EXPECT_EQ(context->GetExecutionCount(FixtureID(1)), 0) << "searches record nothing unless asked";
    // The last argument asks for recording, so this search, unlike the earlier ones, leaves
    // execution counts in the context it is given.
    EXPECT_EQ(mExecutor.FindFirstNode(context.Get(), Only(DlgNodeNotes::kTypeID), FixtureID(1), true), second);
    EXPECT_GT(context->GetExecutionCount(FixtureID(1)), 0);
}

TEST_F(DlgExecutorTest, AFirstMatchOfAKindThatHonoursStopsEndsTheSearchThere)
{
    UseOwnInstances();
    auto* logic = Add<DlgNodeLogic>(1);
    auto* after = Add<DlgNodeLogic>(2);
    Chain({logic, after});
    Ptr<DlgContext> context = NewContext();
    Ptr<DlgContextVisitor> visitor = context->AddVisitor(DlgVisitorNodeFinderCritFactory::Get());
    auto* finder = static_cast<DlgVisitorNodeFinderCrit*>(visitor.Get());
    finder->mCriteria = Only(DlgNodeLogic::kTypeID);
    // The recording mode matters here: the count of 0 for node 2 then proves that the walk stopped
    // at node 1, where plain pass-through would leave 0 even for nodes it had walked.
    context->mExecutionMode = DlgContext::eModePassThroughRecord;
    mExecutor.RunToEnd(context.Get(), FixtureID(1), DlgObjID::GetNull());
    EXPECT_EQ(Lows(finder->mFoundIDs), std::vector<uint64_t>{1});
    EXPECT_EQ(context->GetExecutionCount(FixtureID(2)), 0);
    // An invisible start node is passed over.
    logic->mVisCond.mbDiesOff = true;
    // Setting the mark in mProps, with mbDiesOff on, makes the node count as already died off. The
    // search starts at it all the same and follows its link to the second logic node.
    mProps.SetKeyValue(logic->GetStateKey(256), true);
    EXPECT_EQ(mExecutor.FindFirstNode(NewContext().Get(), Only(DlgNodeLogic::kTypeID), FixtureID(1)), after);
}

// The number after the node id limits how many choices deep the search goes: 0 covers the chain
// itself, 1 also what hangs below its choices. Node 3 lies one choice down, so it is found at 1
// and not at 0.
TEST_F(DlgExecutorTest, UnexecutedNodesAreFoundThroughVisibleChoices)
{
    UseOwnInstances();
    auto* text = Add<DlgNodeText>(1);
    auto* choices = Add<DlgNodeChoices>(2);
    Chain({text, choices});
    DlgChild* choice = choices->mPostChoice.CreateChild(FixtureID(50), false);
    ASSERT_NE(choice, nullptr);
    auto* below = Add<DlgNodeText>(3);
    choice->mLink.SetID(below->mDlgObjID);
    mpDlg->RebuildChildIndex();
    Ptr<DlgContext> context = NewContext();
    const DlgNodeCriteria texts = Only(DlgNodeText::kTypeID);

    EXPECT_TRUE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), 0, false));
    context->RecordExecution(FixtureID(1));
    EXPECT_FALSE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), 0, false)) << "too shallow";
    EXPECT_TRUE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), 1, false));
    // A negative depth does not mean "no limit": node 3 is still unexecuted here and depth 1 has
    // just found it.
    EXPECT_FALSE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), -1, false));
    choice->mVisCond.mbDiesOff = true;
    mProps.SetKeyValue(choice->GetStateKey(256), true);
    EXPECT_FALSE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), 1, false)) << "died off";
    // With mbDiesOff off the choice is open again although its mark is still set in mProps. The
    // last check therefore fails to find a node because node 3 was executed, not because the way
    // to it is closed.
    choice->mVisCond.mbDiesOff = false;
    context->RecordExecution(FixtureID(3));
    EXPECT_FALSE(mExecutor.HasUnexecutedNode(context.Get(), texts, FixtureID(1), 3, true));
}

// Nodes that require an exchange downstream: 1 (requires) -> 2 -> 3 (requires) -> 4 -> 5.
class DownstreamTest : public DlgExecutorTest {
protected:
    // Nodes 1 and 3 are given the exchange type as their downstream condition; 2, 4 and 5 have
    // none and stay visible whatever follows. No exchange exists yet, so each test adds one with
    // MakeExchange where it needs it.
    DownstreamTest()
    {
        UseOwnInstances();
        DlgNodeTypeBits::Fill();
        mNodes = {Add<DlgNodeText>(1), Add<DlgNodeText>(2), Add<DlgNodeText>(3), Add<DlgNodeText>(4),
                  Add<DlgNodeText>(5)};
        Chain(mNodes);
        for (DlgNode* node : {mNodes[0], mNodes[2]})
            node->mVisCond.mDownstreamVisCond.SetNodeType(DlgNodeExchange::kTypeID, true);
    }
    // Marks the node died off in the test's instance set (its key registered first).
    void MarkDiedOff(DlgNode* node)
    {
        // Made only for what its creation does, which is to register the node's state key; it is
        // released when the function returns. The mark is set after it for that reason.
        Ptr<DlgNodeInstance> instance(node->CreateInstance(NewContext().Get()));
        node->mVisCond.mbDiesOff = true;
        mProps.SetKeyValue(node->GetStateKey(256), true);
    }
    // Asks a fresh instance in a fresh context, so one answer cannot depend on an earlier one. The
    // node is not run.
    bool Visible(DlgNode* node)
    {
        Ptr<DlgContext> context = NewContext();
        Ptr<DlgNodeInstance> instance(node->CreateInstance(context.Get()));
        return instance->IsVisible(node, context.Get());
    }
    // Puts an exchange in the place of a text node.
    void MakeExchange(int index)
    {
        // The index counts from 0 and must be at least 1, since the node before it is relinked.
        // For index 4 the exchange gets id 105, node 4 links to it, and it takes over node 5's
        // link. The text node stays in the dialog and in mNodes but is out of the chain, so the
        // exchange has to be fetched by its id.
        auto* exchange = new DlgNodeExchange();
        exchange->mDlgObjID = FixtureID(uint64_t(index + 1) + 100);
        ASSERT_TRUE(mpDlg->AppendNode(exchange));
        mNodes[size_t(index - 1)]->mNext.SetID(exchange->mDlgObjID);
        exchange->mNext.SetID(mNodes[size_t(index)]->mNext.GetID());
    }
    std::vector<DlgNode*> mNodes;
};

TEST_F(DownstreamTest, ANodeIsVisibleWhileAPassThroughFromItStillMeetsTheWantedKind)
{
    EXPECT_FALSE(Visible(mNodes[0])) << "no exchange anywhere";
    EXPECT_TRUE(Visible(mNodes[1])) << "mask 0";
    MakeExchange(4);  // 1 -> 2 -> 3 -> 4 -> exchange -> end
    // Node 1's walk meets node 3, which has a condition of its own and must pass it by a walk from
    // there. Both find the same exchange at the end.
    EXPECT_TRUE(Visible(mNodes[0])) << "through the nested test of node 3";
    EXPECT_TRUE(Visible(mNodes[2]));
    // An exchange the walk passes over (it has died off) does not count.
    DlgNode* exchange = mpDlg->FindNode(FixtureID(105));
    ASSERT_NE(exchange, nullptr);
    MarkDiedOff(exchange);
    EXPECT_FALSE(Visible(mNodes[0]));
    EXPECT_FALSE(Visible(mNodes[2]));
}

TEST_F(DownstreamTest, AnInvisibleNodeIsPassedOverByTheRun)
{
    MakeExchange(4);
    Ptr<DlgContext> context = NewContext();
    MarkDiedOff(mpDlg->FindNode(FixtureID(105)));
    // Starts at node 2, which has no condition. Node 3 fails its own because the only exchange has
    // died off, but its link is still followed: node 4 runs.
    mExecutor.RunToEnd(context.Get(), FixtureID(2), DlgObjID::GetNull());
    EXPECT_EQ(context->GetExecutionCount(FixtureID(2)), 1);
    EXPECT_EQ(context->GetExecutionCount(FixtureID(3)), 0) << "nothing of the kind after it";
    EXPECT_EQ(context->GetExecutionCount(FixtureID(4)), 1);
}

} // namespace

namespace {

// The manager's frame: requests first, then updates; a retired run's idles transition out.
TEST_F(DlgExecutorTest, TheManagerRunsItsRunsEachFrameAndEndsTheIdlesOfThoseItRetires)
{
    UseOwnInstances();
    auto* idle = Add<DlgNodeIdle>(1);
    auto* chore = dlgtest::NewOf<Chore>();
    chore->SetLength(2.0f);
    idle->mhIdle = Handle<Chore>(mCache->AddCachedObject<Chore>(String("loop.chore"), chore));
    idle->mIdleSlot = 2;
    idle->mOverrideOptionTime = DlgNodeIdle::eOverride;
    // Gives the idle no transition time of its own, so it is in place after the first frame. The
    // fade expected at the end must then come from the slot's defaults and not from this value.
    idle->mTransitionTimeOverride = 0.0f;
    auto* exit = Add<DlgNodeExit>(2);
    auto* after = Add<DlgNodeText>(3);
    Chain({idle, exit, after});

    DlgManager& manager = *DlgManager::Get();
    Ptr<DlgContext> context = NewContext();
    ASSERT_EQ(manager.StartInstance(context.Get(), FixtureID(1), false), context->miUniqueID);
    // The start passed false, so this is the run's first update: it starts the idle and goes on to
    // the exit, whose request is queued too late for this frame. The next call processes requests
    // first and ends the run before node 3.
    manager.PeriodicUpdate();
    EXPECT_EQ(manager.GetInstanceCount(), 1) << "waiting at the exit for its request to be obeyed";
    Ptr<DlgIdleGroup> group = DlgIdleGroup::Get(Symbol(context->GetName().c_str()), false);
    ASSERT_NE(group, nullptr);
    Ptr<IdleInstance> slot = group->FindInstance(2);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->mpCurrent, nullptr);
    manager.PeriodicUpdate();
    EXPECT_EQ(manager.GetInstanceCount(), 0);
    EXPECT_EQ(context->GetExecutionCount(FixtureID(3)), 0) << "ended at the exit";
    // The slot is held by its own pointer, so it can still be looked at after the run is retired.
    // Its idle is no longer current but is still fading, not cut off.
    EXPECT_EQ(slot->mpCurrent, nullptr);
    EXPECT_EQ(slot->mFadingOut.GetSize(), 1) << "faded out with the slot's defaults";
    // The manager, the idle groups and the playing controllers are shared by the whole process,
    // unlike mExecutor, so what this test started is cleared here before another test runs.
    group->Clear();
    IdleManager::Get().RemoveAllGroups();
    PlaybackController::KillAll();
}

TEST_F(DlgExecutorTest, StoppingAllStopsEachRunsNode)
{
    Add(1);
    Add(2);
    Cues()[1].results = {DlgNodeInstance::eResultWaiting};
    Cues()[2].results = {DlgNodeInstance::eResultWaiting};
    mExecutor.StartInstance(NewContext().Get(), FixtureID(1), true);
    mExecutor.StartInstance(NewContext().Get(), FixtureID(2), true);
    Taken();
    // Passing false stops every node now, in the order the runs were started, but leaves the runs
    // in the executor. The count stays 2 until the next update takes them out.
    mExecutor.StopAll(false);
    EXPECT_EQ(Taken(), (std::vector<std::string>{"stop 1", "stop 2"}));
    EXPECT_EQ(mExecutor.GetInstanceCount(), 2);
    mExecutor.UpdateInstances();
    EXPECT_EQ(mExecutor.GetInstanceCount(), 0);
}

// Changes made between two frames to a timed wait: to its node, and to one run's own objects
// (done to both runs).
struct TimedWaitChange {
    // Applied once, because both runs wait on the same node. Either function may be empty; the
    // frame loop checks before calling.
    std::function<void(DlgNodeWait&)> node;
    std::function<void(DlgInstance&, DlgNodeInstanceWait&, DlgConditionInstance&)> run;
};

// Twice the nominal rate: a source whose ticks are worth half as much.
uint64_t ReadDoubleTicks()
{
    return FakeNanoseconds() * 2;
}
// Two ticks for each nanosecond at half the worth keep the rate of time the same: one second is
// 2,000,000,000 ticks, times 0.5e-9 gives 1 second. Only the raw tick counts differ from the usual
// fake clock.
constexpr Timer::Sources kDoubleRateClock{ReadDoubleTicks, ReadFakeCounter, ReadFakeFrequency, 0.5e-9};

// The executor's frames of a run that waits on one time condition, against a twin run of the same
// wait updated on its own at the same clock reading: the same result and the same counted time in
// every frame, whatever is edited, paused, stopped or changed about the clock while they wait.
TEST_F(DlgExecutorTest, TimedWaitsBehaveInTheFrameLoopAsWhenUpdatedAlone)
{
    UseOwnInstances();
    const auto seconds = [](float value) {
        return TimedWaitChange{[value](DlgNodeWait& wait) {
                                   static_cast<DlgConditionTime*>(wait.GetCondition(0))->mSeconds = value;
                               },
                               nullptr};
    };
    const auto durationClass = [](int value) {
        return TimedWaitChange{[value](DlgNodeWait& wait) {
                                   static_cast<DlgConditionTime*>(wait.GetCondition(0))->mDurationClass = value;
                               },
                               nullptr};
    };
    // The scale belongs to the frame clock and not to the node. It is set through the node
    // function so that it happens once, before either run is updated.
    const auto scale = [](float value) {
        return TimedWaitChange{[value](DlgNodeWait&) { FrameClock::SetTimeScale(value); }, nullptr};
    };
    const TimedWaitChange none{nullptr, nullptr};
    const TimedWaitChange removed{[](DlgNodeWait& wait) { wait.Clear(); }, nullptr};
    const TimedWaitChange inactive{nullptr, [](DlgInstance&, DlgNodeInstanceWait&, DlgConditionInstance& time) {
                                       time.SetActive(false);
                                   }};
    const TimedWaitChange stop{nullptr, [](DlgInstance&, DlgNodeInstanceWait& wait, DlgConditionInstance&) {
                                   wait.mbStopRequested = true;
                               }};
    const TimedWaitChange end{nullptr, [](DlgInstance& run, DlgNodeInstanceWait&, DlgConditionInstance&) {
                                  run.mbEndRequested = true;
                              }};
    const TimedWaitChange hidden{nullptr, [](DlgInstance&, DlgNodeInstanceWait& wait, DlgConditionInstance&) {
                                     wait.mbVisitorsRun = false;
                                 }};
    // The timer is made anew after the sources are swapped, so that it starts from the new ones.
    // Both runs carry a last tick count taken from the old source and must treat the switch alike.
    const TimedWaitChange otherClock{[](DlgNodeWait&) {
                                         Timer::SetSources(&kDoubleRateClock);
                                         GetTimer() = Timer();
                                     },
                                     nullptr};
    struct Frame {
        uint64_t nanoseconds;  // passed before the change
        TimedWaitChange change;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        // Counted from 0. In "unchanged" the 2.5 second wait has counted 1, 2 and 3 seconds after
        // frames 0, 1 and 2, so it ends in frame 2. In "shortened" 1.5 seconds have passed in
        // frame 1, when the wait becomes 1.25, and it ends there.
        int endsAt;  // the frame in which the run ends; -1 never
    };
    constexpr uint64_t kSecond = 1000000000;
    // Paused time is not counted: 1 second, then nothing for two frames, then 2 and 3 seconds,
    // which ends the wait in frame 4. Indefinite time is: when the wait is timed again, 3.1
    // seconds have passed since its start and it ends in that frame.
    const Case cases[] = {
        {"unchanged", {{kSecond, none}, {kSecond, none}, {kSecond, none}, {kSecond, none}}, 2},
        {"lengthened", {{kSecond, none}, {kSecond, seconds(4.5f)}, {kSecond, none}, {kSecond, none}, {kSecond, none}}, 4},
        {"shortened", {{kSecond, none}, {kSecond / 2, seconds(1.25f)}, {kSecond, none}}, 1},
        {"paused and resumed",
         {{kSecond, none}, {kSecond, scale(0.0f)}, {5 * kSecond, none}, {kSecond, scale(1.0f)}, {kSecond, none}},
         4},
        {"faster", {{kSecond, scale(2.0f)}, {kSecond, none}}, 1},
        {"indefinite for a while",
         {{kSecond, none}, {kSecond, durationClass(DlgConditionTime::eIndefinitely)}, {kSecond, none},
          {kSecond / 10, durationClass(DlgConditionTime::eTimed)}},
         3},
        {"condition removed", {{kSecond, none}, {kSecond, removed}, {10 * kSecond, none}}, -1},
        {"condition inactive", {{kSecond, inactive}, {10 * kSecond, none}}, -1},
        {"stop requested", {{kSecond, none}, {kSecond / 10, stop}, {kSecond, none}}, 1},
        {"end requested", {{kSecond, none}, {kSecond / 10, end}, {kSecond, none}}, 1},
        {"shown again", {{kSecond, hidden}, {kSecond, none}, {kSecond, none}}, 2},
        {"clock source changed",
         {{kSecond, none}, {kSecond / 10, otherClock}, {kSecond / 10, none}, {kSecond, none}, {kSecond, none}},
         3},
    };
    // Raised before each use, so the cases have nodes 101, 102 and so on; a node edited by one
    // case is not used by the next.
    uint64_t id = 100;
    for (const Case& c : cases) {
        UseFakeClock();
        // A case can leave the scale changed, as "faster" leaves it at 2, so each one sets it back
        // before its wait begins.
        FrameClock::SetTimeScale(1.0f);
        auto* wait = Add<DlgNodeWait>(++id);
        auto* condition = new DlgConditionTime();
        condition->mSeconds = 2.5f;
        wait->AddCondition(condition);
        Ptr<DlgContext> context = NewContext();
        ASSERT_EQ(mExecutor.StartInstance(context.Get(), FixtureID(id), true), context->miUniqueID) << c.name;
        const Ptr<DlgInstance> run = mExecutor.GetInstance(context->miUniqueID);
        Ptr<DlgContext> twinContext = NewContext();
        // The twin never enters the executor. Its first node is started and updated once by hand,
        // as the start with true does for the other run, so both begin counting at the same fake
        // time.
        Ptr<DlgInstance> twin(new DlgInstance(twinContext.Get(), FixtureID(id)));
        twin->StartFirstNode();
        twin->Update();
        // Held: they outlive the runs' hold, for the comparison of the frame that ends them.
        const Ptr<DlgNodeInstance> runNode = run->mpCurrent;
        const Ptr<DlgNodeInstance> twinNode = twin->mpCurrent;
        auto* runWait = dynamic_cast<DlgNodeInstanceWait*>(runNode.Get());
        auto* twinWait = dynamic_cast<DlgNodeInstanceWait*>(twinNode.Get());
        ASSERT_TRUE(runWait != nullptr && twinWait != nullptr) << c.name;
        ASSERT_EQ(runWait->mConditionInstances.GetSize(), 1) << c.name;
        // These references point into the instances held above, so they can still be read after
        // the run has ended and let go of its node.
        auto& runTime = static_cast<DlgConditionInstanceTime&>(*runWait->mConditionInstances[0]);
        auto& twinTime = static_cast<DlgConditionInstanceTime&>(*twinWait->mConditionInstances[0]);
        int endedAt = -1;
        // Stops at the frame that ends the run. Some cases list more frames than they need, so
        // that a run ending too late shows up as a wrong frame number.
        for (size_t f = 0; f < c.frames.size() && endedAt < 0; ++f) {
            const Frame& frame = c.frames[f];
            FakeNanoseconds() += frame.nanoseconds;
            if (frame.change.node)
                frame.change.node(*wait);
            if (frame.change.run) {
                frame.change.run(*run, *runWait, runTime);
                frame.change.run(*twin, *twinWait, twinTime);
            }
            {
                // One clock reading for both.
                const DlgConditionInstanceTime::ClockPass pass;
                // The clock pass lasts until the end of this block, so both updates must stay
                // inside it; the next frame makes a new one and reads the clock again.
                mExecutor.UpdateInstances();
                twin->Update();
            }
            const std::string at = std::string(c.name) + ", frame " + std::to_string(f);
            EXPECT_EQ(run->mLastUpdateResult, twin->mLastUpdateResult) << at;
            // Compared exactly, with no tolerance: the same readings put through the same steps
            // must give the same float in both runs.
            EXPECT_EQ(runTime.mElapsedSeconds, twinTime.mElapsedSeconds) << at;
            EXPECT_EQ(runTime.mLastCycleCount, twinTime.mLastCycleCount) << at;
            EXPECT_EQ(run->mpCurrent == nullptr, twin->mpCurrent == nullptr) << at;
            if (run->mLastUpdateResult == DlgInstance::eResultDone)
                endedAt = int(f);
        }
        EXPECT_EQ(endedAt, c.endsAt) << c.name;
        // A run that never ends is still in the executor here, and RetireAll() then takes it out
        // so that the next case's count starts from zero.
        EXPECT_EQ(mExecutor.GetInstanceCount(), endedAt < 0 ? 1 : 0) << c.name;
        mExecutor.RetireAll();
    }
    FrameClock::SetTimeScale(1.0f);
}

} // namespace
