// Run contexts: what a copy shares, where a new run takes its id and instance set, the warning
// for a set that saves will not hold, counting, visitors, execution counts, the request queue and
// the state-key names.
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgContextVisitor.h"
#include "dialog/graph/DlgManager.h"
#include "foundation/Crc.h"
#include "resources/SaveGame.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Drives DlgContext and its helpers through the fixture's graph, id generator, property set and
// log capture, with one group of rules per test. NewContext() starts a run that numbers itself
// from mGenerator and keeps its state in mProps unless another set is passed, and a context built
// from that run's pointer works on the same state. Many checks read public fields directly,
// reference counts among them, so one more Ptr held in a test changes the expected numbers. The
// queue and state-key tests at the end use tables and create no context.
class CountingVisitor : public DlgContextVisitor {
public:
    void VisitInstance(Ptr<DlgInstance>) override { ++mVisitCount; }
    void VisitNodeInstance(Ptr<DlgNodeInstance>) override { ++mVisitCount; }
};

class CountingVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> Create() override { return Ptr<DlgContextVisitor>(new CountingVisitor()); }
};

class DlgContextTest : public DlgRunTest {};

TEST_F(DlgContextTest, ACopySharesTheRunAndCountsItsSharedParts)
{
    Ptr<DlgContext> run = NewContext();
    CountingVisitorFactory factory;
    Ptr<DlgContextVisitor> visitor = run->AddVisitor(factory);
    {
        // The copy lives only inside this block, so the checks after it can see both shared parts
        // fall from two holders back to one.
        Ptr<DlgContext> copy(new DlgContext(run.Get()));
        EXPECT_EQ(copy->miUniqueID, run->miUniqueID);
        EXPECT_EQ(copy->mpInstanceProps, &mProps);
        EXPECT_EQ(copy->mExecutionMode, DlgContext::eModeRun);
        EXPECT_EQ(copy->GetDlg(), mpDlg);
        EXPECT_EQ(copy->GetSharedProps(), run->GetSharedProps());
        EXPECT_EQ(copy->GetRequests(), run->GetRequests());
        EXPECT_EQ(run->mpSharedProps->mCount, 2);
        EXPECT_EQ(run->mpRequests->mCount, 2);
        ASSERT_EQ(copy->mVisitors.size(), 1u);
        EXPECT_EQ(*copy->mVisitors.begin(), visitor) << "the same visitor object, not a copy";
        EXPECT_FALSE(copy->mbVisitorsRun);
    }
    EXPECT_EQ(run->mpSharedProps->mCount, 1);
    EXPECT_EQ(run->mpRequests->mCount, 1);
}

TEST_F(DlgContextTest, ANewRunTakesItsIdAndInstanceSet)
{
    // A chosen start makes the id predictable: the run takes 41, builds its name from it and
    // leaves 42 for the next one.
    mGenerator.miNextUniqueID = 41;
    Ptr<DlgContext> own = NewContext();
    EXPECT_EQ(own->miUniqueID, 41);
    EXPECT_EQ(own->GetName(), String("DlgContext41"));
    EXPECT_EQ(mGenerator.miNextUniqueID, 42);

    // Without a generator or a set: the manager's numbering and the save game's dialog state.
    Ptr<DlgContext> first(new DlgContext(mhDlg, DlgContext::eModeRun, nullptr, nullptr));
    // Only the step between the two ids is checked, because this test does not set where the
    // manager's numbering stands.
    Ptr<DlgContext> second(new DlgContext(mhDlg, DlgContext::eModeRun, nullptr, nullptr));
    EXPECT_EQ(second->miUniqueID, first->miUniqueID + 1);
    PropertySet* state = SaveGame::GetRuntimeProperties(String("all_dlg_state.prop")).GetObject();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(first->mpInstanceProps, state);
    // An unflagged set would have printed a warning when either context was made, so an empty log
    // shows that the flag is set.
    EXPECT_TRUE(Lines().empty()) << "the save game's set is flagged as runtime props";
}

TEST_F(DlgContextTest, AnUnflaggedInstanceSetWarnsOncePerContext)
{
    // Without eRuntimeSet on this set the warning is due. It is declared before the contexts that
    // point at it, so it is destroyed after them.
    PropertySet plain;
    Ptr<DlgContext> run = NewContext(&plain);
    // Copying must stay silent: two contexts now use the unflagged set, yet one line is expected.
    Ptr<DlgContext> copy(new DlgContext(run.Get()));
    const std::vector<std::string> expected{
        "Warning, DlgContext created with instance properties not flagged as runtime props.  Dialog using this "
        "context will not affect save games."};
    EXPECT_EQ(Lines(), expected);
    ASSERT_EQ(mCapture.Lines().size(), 1u);
    EXPECT_EQ(mCapture.Lines()[0].channel, std::string());
    // The run goes ahead on the set all the same.
    run->RecordExecution(FixtureID(1));
    // The count was recorded through run and is read through copy, which works because both use
    // the same instance set.
    EXPECT_EQ(copy->GetExecutionCount(FixtureID(1)), 1);
}

TEST_F(DlgContextTest, TheLastReleaseDeletesAndAnUncountedContextSurvivesVisits)
{
    // Reports its own destruction through a flag that lives outside the object, so the flag can
    // still be read once the context is gone.
    struct Tracked : DlgContext {
        explicit Tracked(bool& gone) : mGone(gone) {}
        ~Tracked() override { mGone = true; }
        bool& mGone;
    };
    bool gone = false;
    {
        Ptr<DlgContext> one(new Tracked(gone));
        Ptr<DlgContext> two = one;
        // Drops one of two holders. The object must survive until two leaves the block.
        one = nullptr;
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);

    // A context on the stack, never counted, runs its visitors without being freed by them.
    Ptr<DlgContext> run = NewContext();
    CountingVisitorFactory factory;
    // The visitor has to be added before stacked is built, since a copy takes over the visitors
    // its source has at that moment.
    run->AddVisitor(factory);
    DlgContext stacked(run.Get());
    stacked.RunVisitorsOnce();
    EXPECT_TRUE(stacked.mbVisitorsRun);
    // A counted context is deleted when its count falls to 0. This one starts at 0 and must end
    // there without a delete, which would be fatal for an object on the stack.
    EXPECT_EQ(stacked.mRefCount, 0);
}

TEST_F(DlgContextTest, VisitorsSeeEachContextOnceAndAnEmptySetStillMarksTheRun)
{
    Ptr<DlgContext> bare = NewContext();
    bare->RunVisitorsOnce();
    EXPECT_TRUE(bare->mbVisitorsRun);

    Add(1);
    Ptr<DlgContext> run = NewContext();
    CountingVisitorFactory factory;
    Ptr<DlgContextVisitor> visitor = run->AddVisitor(factory);
    Ptr<DlgInstance> instance(new DlgInstance(run.Get(), FixtureID(1)));
    // Starting the first node sets mpCurrent, which is dereferenced below.
    instance->StartFirstNode();
    instance->RunVisitorsOnce();
    instance->RunVisitorsOnce();
    instance->mpCurrent->RunVisitorsOnce();
    // The instance counts once, because its second call finds the visitors already run, and its
    // current node counts once: 1 + 1 = 2.
    EXPECT_EQ(visitor->mVisitCount, 2);
    EXPECT_EQ(visitor->mRefCount, 4) << "held by the test and the sets of the context, the run and its node";
}

TEST_F(DlgContextTest, ExecutionCountsLiveInTheInstanceSet)
{
    Ptr<DlgContext> run = NewContext();
    EXPECT_EQ(run->GetExecutionCount(FixtureID(5)), 0);
    DlgContext::ExecutionCountMap* counts = run->GetExecutionCountMap();
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->empty()) << "asking adds no entry";
    run->RecordExecution(FixtureID(5));
    run->RecordExecution(FixtureID(5));
    run->RecordExecution(FixtureID(6));
    EXPECT_EQ(run->GetExecutionCount(FixtureID(5)), 2);
    EXPECT_TRUE(mProps.ExistKey(Symbol("id_execution_count_map"), false));
    // Works on the map itself and needs no context. Only the entry for 5 is cleared, so the single
    // execution of 6 stays.
    DlgContext::ResetExecutionCount(counts, FixtureID(5));
    EXPECT_EQ(run->GetExecutionCount(FixtureID(5)), 0);
    EXPECT_EQ(run->GetExecutionCount(FixtureID(6)), 1);

    // A set that inherits the map from a parent counts into the parent's.
    PropertySet child;
    // The flag keeps NewContext from warning about this set.
    child.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    child.AddParent(mProps.GetHandleToSelf(), false);
    Ptr<DlgContext> inherited = NewContext(&child);
    // The 1 was recorded in mProps under id 6, so it can only be found through the parent.
    EXPECT_EQ(inherited->GetExecutionCount(FixtureID(6)), 1);
    EXPECT_FALSE(child.ExistKey(Symbol("id_execution_count_map"), false));
    // The child is a local while its parent belongs to the fixture, so the link is undone while
    // both sets still exist.
    child.DetachFromParents();
}

TEST_F(DlgContextTest, RequestsQueueByPriorityAndArrival)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> adds;  // kind, priority
        std::vector<int> kinds;                 // front to back
    };
    // In the fourth row, kinds 1 and 2 arrive as 1, 2. Kind 3 at 1000 goes behind its equal 1 but
    // before 2, and kind 4 at 500 goes behind 2, which gives 1, 3, 2, 4.
    const Case cases[] = {
        {"empty", {}, {}},
        {"equal priorities keep arrival", {{1, 500}, {2, 500}, {3, 500}}, {1, 2, 3}},
        {"higher goes in front of all lower", {{1, 500}, {2, 100}, {3, 1000}}, {3, 1, 2}},
        {"behind its equals, before the lower", {{1, 1000}, {2, 500}, {3, 1000}, {4, 500}}, {1, 3, 2, 4}},
        {"lowest to the tail", {{1, 5}, {2, -5}}, {1, 2}},
    };
    for (const Case& c : cases) {
        DlgRequestQueue queue;
        for (const auto& [kind, priority] : c.adds)
            EXPECT_EQ(queue.Add(kind, priority)->mArgs.GetOwnKeyCount(), 0) << c.name;
        DlgRequestQueue copy;
        // A request already in the target shows that CopyFrom replaces the contents: a surviving 9
        // would break the comparison of kinds.
        copy.Add(9, 9);
        // Gives the front request an argument, so that its absence from the copy means something.
        // The empty case has no front to give it to.
        queue.Front() != nullptr ? (void)queue.Front()->mArgs.SetKeyValue(Symbol("arg"), 1) : (void)0;
        copy.CopyFrom(queue);
        std::vector<int> kinds, copied;
        for (const DlgRequest& r : copy.GetRequests()) {
            copied.push_back(r.mKind);
            EXPECT_EQ(r.mArgs.GetOwnKeyCount(), 0) << c.name << ": arguments are not copied";
        }
        // Draining the queue empties it, so the copy has to be taken before. The kind is read
        // before PopFront removes the request that front points at.
        while (DlgRequest* front = queue.Front()) {
            kinds.push_back(front->mKind);
            EXPECT_TRUE(queue.PopFront());
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(copied, c.kinds) << c.name;
        EXPECT_FALSE(queue.PopFront()) << c.name;
    }
}

TEST_F(DlgContextTest, StateKeysContinueTheIdsCrcOverTheSuffix)
{
    // Worked out once from CRC-64/ECMA-182 over the lower-cased suffix, started from the id.
    struct Case {
        uint64_t id;
        const char* suffix;
        uint64_t key;
    };
    const Case cases[] = {
        {0x1122334455667788ull, "vis died off", 0x4f21e5ee256a65baull},
        {0x1122334455667788ull, "VIS Died Off", 0x4f21e5ee256a65baull},
        {0x1122334455667788ull, "", 0x1122334455667788ull},
        {0xfedcba9876543210ull, "vis died off", 0x33903df2703a9983ull},
        {0xfedcba9876543210ull, "VIS Died Off", 0x33903df2703a9983ull},
        {0xfedcba9876543210ull, "", 0xfedcba9876543210ull},
    };
    for (const Case& c : cases) {
        DlgStatePropKeyOwner keys;
        keys.RegisterStateKey(FixtureID(c.id), 256, String(c.suffix));
        // A second registration of the same index must not replace the first. If it did, the key
        // would follow "another" and miss the expected value.
        keys.RegisterStateKey(FixtureID(c.id), 256, String("another"));
        EXPECT_EQ(keys.GetStateKey(256).mCrc64, c.key) << c.suffix;
        // An index that was never registered gives the zero symbol.
        EXPECT_EQ(keys.GetStateKey(3).mCrc64, 0u);
        EXPECT_EQ(keys.mStateKeys.size(), 1u) << "asking for an unregistered index adds none";
    }

    // RemoveStateKeys drops exactly the registered keys.
    DlgStatePropKeyOwner keys;
    keys.RegisterStateKey(FixtureID(1), 256, String("vis died off"));
    keys.RegisterStateKey(FixtureID(1), 1, String("elem"));
    mProps.SetKeyValue(keys.GetStateKey(256), true);
    mProps.SetKeyValue(keys.GetStateKey(1), 3);
    mProps.SetKeyValue(Symbol("other"), 4);
    keys.RemoveStateKeys(mProps);
    // A key counts as removed when its entry is gone or is only marked for removal, since an entry
    // may still be present while its removal is pending.
    const auto removed = [&](Symbol key) {
        PropertySet::KeyInfo* info = mProps.GetKeyInfo(key, false, false);
        return info == nullptr || info->IsRemovalPending();
    };
    EXPECT_TRUE(removed(keys.GetStateKey(256)));
    EXPECT_TRUE(removed(keys.GetStateKey(1)));
    EXPECT_FALSE(removed(Symbol("other")));
}

} // namespace
