// Runs of a graph frame by frame over node instances that finish, wait, end and post requests on
// cue: invisible nodes passed over in the same frame, jumps with pending nodes, an end beating a
// lower jump, died-off nodes across runs and saves, damaged graphs that loop.
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgVisibilityConditions.h"

#include <set>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using Log = std::vector<std::string>;

// Steps a DlgInstance through small chains of cued nodes and compares the log of what happened,
// where "u4" is an update of node 4 and "stop 1" a stop of node 1. A test adds and links nodes,
// sets cues, starts a run at an id and calls Update, which gives 2 while the run goes on and 1
// once it has ended. Queued requests wait until ProcessJumpRequest is called between updates.
// Taken hands over the entries since its last call, so each comparison depends on the one before.
class DlgInstanceTest : public DlgRunTest {
protected:
    // The node's visibility rule fails: it asks for a key the game logic does not hold.
    void Hide(DlgNode* node)
    {
        Rule* rule = node->mVisCond.GetRule();
        ASSERT_NE(rule, nullptr);
        // A key the game made and left false: one it never made would be said on the console.
        GameLogic().SetKeyValue(Symbol("Never Set"), false);
        // Drops what the console has said so far, because the loop tests count the lines of the
        // run alone and expect exactly one.
        mCapture.Clear();
        RuleOnGameLogic(*rule, "Never Set");
    }
    // The results are given out update by update: 2 stays on the node, 3 finishes it and 4 ends
    // the whole run. A node without a cue finishes in its first update.
    void Cue(uint64_t id, std::vector<int> results) { Cues()[id].results = std::move(results); }
};

TEST_F(DlgInstanceTest, InvisibleNodesArePassedOverInTheSameFrame)
{
    DlgNode* nodes[] = {Add(1), Add(2), Add(3), Add(4), Add(5)};
    Chain({nodes[0], nodes[1], nodes[2], nodes[3], nodes[4]});
    Hide(nodes[1]);
    Hide(nodes[2]);
    // Node 4 holds the run for two updates and finishes in the third, where node 5 starts and
    // finishes as well. The updates therefore return 2, 2 and 1.
    Cue(4, {2, 2, 3});

    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->mLastUpdateResult, DlgInstance::eResultNotUpdated);
    EXPECT_EQ(run->Update(), 2);
    EXPECT_EQ(Taken(), (Log{"u1", "u4"}));
    EXPECT_EQ(run->mLastUpdateResult, 2);
    EXPECT_EQ(run->Update(), 2);
    EXPECT_EQ(Taken(), (Log{"u4"}));
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u4", "u5"}));
    EXPECT_EQ(run->mLastUpdateResult, 1);
    EXPECT_EQ(run->mpCurrent, nullptr);
    // An ended run stays ended: it reports 1 again and touches no node.
    EXPECT_EQ(run->Update(), 1);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(DlgInstanceTest, AnInvisibleStartNodeIsPassedOverToo)
{
    DlgNode* nodes[] = {Add(1), Add(2)};
    Chain({nodes[0], nodes[1]});
    // The first node gets the same visibility check as later ones, so the log opens with node 2.
    Hide(nodes[0]);
    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u2"}));
}

TEST_F(DlgInstanceTest, EndingANodeEndsTheRunWithPendingNodesLeft)
{
    DlgNode* nodes[] = {Add(1), Add(2), Add(5), Add(6)};
    Chain({nodes[0], nodes[1]});
    // With 3 the run would go on to node 2 and then to the pending nodes; 4 cuts off both.
    Cue(1, {4});
    Ptr<DlgInstance> run = Start(1);
    run->mPendingNodes = {FixtureID(5), FixtureID(6)};
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1"}));
    EXPECT_EQ(run->mPendingNodes.size(), 2u);
    // Without a current node an update ends at once: only advancing starts pending nodes.
    EXPECT_EQ(run->Update(), 1);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(DlgInstanceTest, AJumpRunsItsTargetsChainThenThePendingNodesInOrder)
{
    // Three chains, 1-2, 10-11 and 20-21, and node 30 alone. The jump leaves 1 for 10, so 2 never
    // runs. After 11 the chain is over and pending node 20 starts; its chain runs through 21
    // before 30 gets its turn.
    DlgNode* nodes[] = {Add(1), Add(2), Add(10), Add(11), Add(20), Add(21), Add(30)};
    Chain({nodes[0], nodes[1]});
    Chain({nodes[2], nodes[3]});
    Chain({nodes[4], nodes[5]});
    NodeCue& cue = Cues()[1];
    // Node 1 posts the jump in its first update and also returns 2, so it is still the current
    // node when the request is handled.
    cue.results = {2};
    cue.postAtUpdate = 0;
    cue.postKind = DlgRequest::eJump;
    cue.postPriority = 500;
    cue.jumpTarget = 10;
    cue.pending = {20, 30};
    cue.hasPending = true;

    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    EXPECT_EQ(Taken(), (Log{"u1"}));
    EXPECT_TRUE(run->ProcessJumpRequest());
    EXPECT_EQ(run->GetRequests()->GetCount(), 0);
    EXPECT_EQ(Taken(), Log{}) << "the dropped node is not stopped";
    // The first call emptied the queue, so there is nothing left to act on.
    EXPECT_FALSE(run->ProcessJumpRequest());
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u10", "u11", "u20", "u21", "u30"}));
}

TEST_F(DlgInstanceTest, AnEndRequestBeatsALowerJumpAndClearsIt)
{
    DlgNode* nodes[] = {Add(1), Add(2), Add(10)};
    Chain({nodes[0], nodes[1]});
    Cue(1, {2});
    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    DlgRequest* jump = run->GetRequests()->Add(DlgRequest::eJump, 500);
    jump->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), FixtureID(10));
    // Added second, but 1000 beats the 500 of the jump. Handling the end also clears the queue, so
    // node 10 is not reached by a later call either.
    run->GetRequests()->Add(DlgRequest::eEnd, 1000);
    EXPECT_TRUE(run->ProcessJumpRequest());
    EXPECT_EQ(run->GetRequests()->GetCount(), 0);
    EXPECT_EQ(run->mpCurrent, nullptr);
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1"}));
}

TEST_F(DlgInstanceTest, RequestsOfOtherKindsAndBadJumpsAreHandledSafely)
{
    DlgNode* nodes[] = {Add(1), Add(2)};
    Chain({nodes[0], nodes[1]});
    Cue(1, {2});
    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    run->GetRequests()->Add(7, 2000);
    EXPECT_FALSE(run->ProcessJumpRequest());
    EXPECT_EQ(run->GetRequests()->GetCount(), 1) << "a request of another kind stays";
    // The leftover request has priority 2000 and would stand above the jump at 500, so it is
    // removed by hand before the next case.
    run->GetRequests()->Clear();

    // A jump to an id the graph lacks leaves the run without a node; its pending ids never run.
    DlgRequest* jump = run->GetRequests()->Add(DlgRequest::eJump, 500);
    jump->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kJumpTargetKey), FixtureID(99));
    DCArray<DlgObjID> pending;
    pending.AppendElement(FixtureID(2));
    jump->mArgs.SetKeyValue(Symbol(DlgRequestQueue::kPendingNodesKey), pending);
    EXPECT_TRUE(run->ProcessJumpRequest());
    EXPECT_EQ(run->Update(), 1);
    // The pending id did move from the request into the run, but without a current node Update
    // ends before it would start one.
    EXPECT_EQ(run->mPendingNodes.size(), 1u);
    EXPECT_EQ(Taken(), (Log{"u1"}));
}

TEST_F(DlgInstanceTest, AStartIdTheGraphLacksEndsAtTheFirstUpdate)
{
    Add(1);
    // An unknown start id still yields a run, only one without a current node.
    Ptr<DlgInstance> run = Start(99);
    EXPECT_EQ(run->mpCurrent, nullptr);
    EXPECT_EQ(run->Update(), 1);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(DlgInstanceTest, ADiedOffNodeStaysHiddenForLaterRunsAndAcrossASave)
{
    DlgNode* once = Add(1);
    DlgNode* after = Add(2);
    Chain({once, after});
    // The node hides after it has run once. The mark lives in the property set and not in the node
    // or the run, which is why the outcome below depends on the set each run is given.
    once->mVisCond.mbDiesOff = true;

    EXPECT_EQ(Start(1)->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1", "u2"}));
    EXPECT_EQ(Start(1)->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u2"})) << "a second run on the same set";

    // The set as a save holds it, read back into a new set.
    PropertySet restored;
    ASSERT_TRUE(Read(Write(mProps), restored));
    restored.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    EXPECT_EQ(Start(1, &restored)->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u2"})) << "after a save and reload";

    // A fresh set has not seen it; a pass-through run leaves no mark.
    PropertySet fresh;
    fresh.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    // Built by hand to get the pass-through mode. Its run updates both nodes as usual, and the
    // normal run after it on the same set still meets node 1.
    Ptr<DlgContext> search(new DlgContext(mhDlg, DlgContext::eModePassThrough, &mGenerator, &fresh));
    Ptr<DlgInstance> passing(new DlgInstance(search.Get(), FixtureID(1)));
    // A run made directly needs its first node before the first update, since Update without a
    // current node ends at once.
    passing->StartFirstNode();
    EXPECT_EQ(passing->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1", "u2"}));
    EXPECT_EQ(Start(1, &fresh)->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1", "u2"}));
}

TEST_F(DlgInstanceTest, ALinkBackToANodeEnteredThisFrameEndsTheFramesWork)
{
    DlgNode* nodes[] = {Add(1), Add(2)};
    Chain({nodes[0], nodes[1]});
    // Closes the loop 1, 2, 1. Both nodes finish at once, so one update could go round forever;
    // instead it stops on coming back to node 1, returns 2, and the next frame starts there.
    nodes[1]->mNext.SetID(FixtureID(1));

    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    EXPECT_EQ(Taken(), (Log{"u1", "u2"}));
    EXPECT_EQ(run->Update(), 2);
    EXPECT_EQ(Taken(), (Log{"u1", "u2"}));
    const Log lines = Lines();
    // Two updates went round the loop, but the message naming the graph appears once and not every
    // frame.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"run.dlog\""), std::string::npos) << lines[0];
}

TEST_F(DlgInstanceTest, ALoopOfInvisibleNodesEndsTheChain)
{
    DlgNode* nodes[] = {Add(1), Add(2), Add(3), Add(9)};
    Chain({nodes[0], nodes[1], nodes[2]});
    // Nodes 2 and 3 now lead only to each other and both are hidden, so waiting a frame would not
    // help. Unlike the visible loop, this chain is given up, and pending node 9 runs in the same
    // update.
    nodes[2]->mNext.SetID(FixtureID(2));
    Hide(nodes[1]);
    Hide(nodes[2]);
    Ptr<DlgInstance> run = Start(1);
    run->mPendingNodes = {FixtureID(9)};
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1", "u9"}));
    const Log lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"run.dlog\""), std::string::npos) << lines[0];
}

TEST_F(DlgInstanceTest, StoppingStopsTheCurrentNodeOnceAndDropsIt)
{
    DlgNode* nodes[] = {Add(1), Add(2)};
    Chain({nodes[0], nodes[1]});
    Cue(1, {2});
    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    // Stopping from outside logs a stop of the node, which a jump away from it does not.
    run->Stop();
    EXPECT_EQ(run->mpCurrent, nullptr);
    EXPECT_EQ(Taken(), (Log{"u1", "stop 1"}));

    // A requested stop ends the run from the node's own update, OnStop once.
    Ptr<DlgInstance> second = Start(1);
    EXPECT_EQ(second->Update(), 2);
    // The node sees the flag at its next update, which logs the stop in place of a second "u1".
    second->mpCurrent->mbStopRequested = true;
    EXPECT_EQ(second->Update(), 1);
    // Letting go of the node before the log is read would show a second stop if dropping it caused
    // one.
    second->mpCurrent = nullptr;
    EXPECT_EQ(Taken(), (Log{"u1", "stop 1"}));
}

TEST_F(DlgInstanceTest, AWaitNodeFinishesOnceItsTimeHasPassed)
{
    // With the fake clock the updates happen at exactly 0, 0.5 and 1 s. The third finishes the
    // wait, so a time equal to mSeconds counts as passed, and node 2 runs in that same update.
    UseFakeClock();
    auto* wait = Add<DlgNodeWait>(1);
    auto* time = new DlgConditionTime();
    time->mSeconds = 1.0f;
    ASSERT_TRUE(wait->AddCondition(time));
    DlgNode* after = Add(2);
    Chain({wait, after});

    Ptr<DlgInstance> run = Start(1);
    EXPECT_EQ(run->Update(), 2);
    FakeNanoseconds() += 500000000;
    EXPECT_EQ(run->Update(), 2);
    FakeNanoseconds() += 500000000;
    EXPECT_EQ(run->Update(), 1);
    EXPECT_EQ(Taken(), (Log{"u1", "u1", "u1", "u2"}));
}

TEST_F(DlgInstanceTest, TheRunsObjectOwnerDeletesWhatIsAttached)
{
    // No node was added, so the run has no current node, but it can hold attached objects all the
    // same.
    Ptr<DlgInstance> run = Start(1);
    // The run takes over the new set, so the test has no delete of its own.
    run->AddObjData(dlgtest::NewOf<PropertySet>(), Symbol("attached"));
    EXPECT_NE(run->FindObjData(Symbol("attached"), GetMetaClassDescription<PropertySet>()), nullptr);
    run = nullptr;  // the sanitizer builds see a leak otherwise
}

} // namespace
