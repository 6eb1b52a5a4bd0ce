// Conditional and sequence nodes: the case a conditional runs, the elements a sequence plays over
// many visits (in order, shuffled, with play counts and fixed places), their place kept in the
// instance set through a save game, and nested chains whose requests reach the top-level run.
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgBranchNodes.h"
#include "dialog/graph_runtime/DlgExecutor.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "dialog/graph_runtime/DlgOrganizerNodeInstances.h"
#include "foundation/Random.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;
using Element = DlgNodeSequence::Element;

// The runtime's own conditional and sequence instances; every other node cued.
DlgNodeInstance* CreateOrganizerOrCued(DlgNode& node, DlgContext* parent)
{
    // Nested and following nodes stay cued, so their updates land in the log that Taken() returns;
    // from it the tests see what a real conditional or sequence chose to run.
    if (node.GetTypeID() == DlgNodeConditional::kTypeID || node.GetTypeID() == DlgNodeSequence::kTypeID)
        return CreateDlgNodeInstance(node, parent);
    return CreateCuedInstance(node, parent);
}

// Draws from a list in turn, over and over.
std::vector<int32_t>& Draws()
{
    // ListedDraw is a plain function without state of its own, so the list and the position live
    // in statics that a test sets before use.
    static std::vector<int32_t> sDraws;
    return sDraws;
}
size_t& DrawAt()
{
    static size_t sAt = 0;
    return sAt;
}
int32_t ListedDraw()
{
    const std::vector<int32_t>& draws = Draws();
    // The list must hold at least one draw, or the remainder divides by zero. With six draws, the
    // seventh call gives the first again.
    return draws[DrawAt()++ % draws.size()];
}

// The state set outlives the single runs: each visit starts a new run over it, so whatever a
// sequence remembers from one visit to the next must be in that set.
class DlgOrganizerTest : public DlgRunTest {
protected:
    DlgOrganizerTest()
    {
        DlgNode::SetInstanceMakerForTest(&CreateOrganizerOrCued);
        mpState = std::make_unique<PropertySet>();
        mpState->mPropertyFlags.Set(PropertySet::eRuntimeSet);
    }
    // The random source is global, so a listed source left in place would reach tests that run
    // later.
    ~DlgOrganizerTest() override { Random::SetSourceForTest(nullptr); }

    // A child whose chain is one cued node of the given id (0: an empty chain).
    template <class Set>
    DlgChild* AddChild(Set& set, uint64_t chainNode)
    {
        DlgChild* child = set.CreateChild(DlgObjID::GetNull(), true);
        if (chainNode != 0) {
            Add(chainNode);
            child->SetLink(FixtureID(chainNode));
        }
        return child;
    }
    // The child's died-off mark set in the current state, with its conditions asking for one.
    void Hide(DlgChild* child)
    {
        child->mVisCond.mbDiesOff = true;
        child->RegisterStateKey(child->mDlgObjID, DlgVisibilityConditionsOwnerInstance::kDiedOffKeyIndex,
                                String(DlgVisibilityConditionsOwnerInstance::kDiedOffKeySuffix));
        mpState->SetKeyValue(child->GetStateKey(DlgVisibilityConditionsOwnerInstance::kDiedOffKeyIndex), true);
    }
    // A whole run from the node over the current state; the nodes it updated.
    std::vector<std::string> Visit(uint64_t id)
    {
        Taken();
        Ptr<DlgInstance> run = Start(id, mpState.get());
        // After ten updates the loop gives up, so a run that never ends shows as a wrong list and
        // not as a hang.
        for (int i = 0; i < 10 && run->Update() != DlgInstance::eResultDone; ++i) {
        }
        return Taken();
    }
    // The state written out and read back as a save game would.
    void SaveAndRestore()
    {
        const Bytes bytes = Write(*mpState);
        auto back = std::make_unique<PropertySet>();
        // On failure the ASSERT returns before the move, so the old state stays in use.
        ASSERT_TRUE(Read(bytes, *back));
        back->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        mpState = std::move(back);
    }
    // The first node each of n visits played, saved and restored between visits.
    std::vector<std::string> Plays(uint64_t id, int n)
    {
        std::vector<std::string> plays;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> updates = Visit(id);
            // For a sequence whose next node is 50, "u50" as the first update means that no
            // element played; "-" means that no node was updated at all.
            plays.push_back(updates.empty() ? std::string("-") : updates.front());
            SaveAndRestore();
        }
        return plays;
    }
    DlgNodeSequence* AddSequence(uint64_t id, const std::vector<uint64_t>& chains)
    {
        auto* sequence = Add<DlgNodeSequence>(id);
        for (uint64_t chain : chains)
            AddChild(sequence->mElements, chain);
        return sequence;
    }
    Element* ElementAt(DlgNodeSequence* sequence, int i)
    {
        return static_cast<Element*>(sequence->mElements.GetChild(i));
    }

    std::unique_ptr<PropertySet> mpState;
};

TEST_F(DlgOrganizerTest, AConditionalRunsItsFirstVisibleCase)
{
    struct Case {
        const char* name;
        // The lists hidden and chains run in parallel, one entry for each case of the conditional,
        // and must be equally long, since the loop below indexes both.
        std::vector<bool> hidden;
        std::vector<uint64_t> chains;  // 0: empty chain
        // An empty chain does not hand over to the next case: with chains {0, 22} and both
        // visible, the first case is chosen, nothing nested runs, and 22 stays unplayed.
        std::vector<std::string> updates;
    };
    const Case cases[] = {
        {"first hidden, later ones visible", {true, false, false}, {21, 22, 23}, {"u22", "u50"}},
        {"all visible", {false, false, false}, {21, 22, 23}, {"u21", "u50"}},
        {"none visible", {true, true, true}, {21, 22, 23}, {"u50"}},
        {"the chosen case has no chain", {false, false}, {0, 22}, {"u50"}},
        {"no cases", {}, {}, {"u50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows use the same node ids, so each gets a dialog of its own, under its own name in
        // the cache.
        mpDlg = dlgtest::NewOf<Dlg>();
        mhDlg = Handle<Dlg>(mCache->AddCachedObject(String(c.name) + ".dlog", mpDlg));
        auto* conditional = Add<DlgNodeConditional>(10);
        Add(50);
        conditional->mNext.SetID(FixtureID(50));
        for (size_t i = 0; i < c.chains.size(); ++i) {
            DlgChild* child = AddChild(conditional->mCases, c.chains[i]);
            if (c.hidden[i])
                Hide(child);
        }
        EXPECT_EQ(Visit(10), c.updates);
    }
}

TEST_F(DlgOrganizerTest, TheNodeWaitsForItsNestedChainAndIsCountedOnce)
{
    auto* conditional = Add<DlgNodeConditional>(10);
    AddChild(conditional->mCases, 21);
    Add(50);
    conditional->mNext.SetID(FixtureID(50));
    // Update 1 starts 21, which waits; in update 2 it waits again; update 3 finishes it, but the
    // conditional still reports waiting; update 4 moves on to 50 and is done. So "u21" is logged
    // three times in total.
    Cues()[21].results = {DlgNodeInstance::eResultWaiting, DlgNodeInstance::eResultWaiting,
                          DlgNodeInstance::eResultFinished};
    Ptr<DlgInstance> run = Start(10, mpState.get());
    EXPECT_EQ(run->Update(), DlgInstance::eResultWaiting);
    EXPECT_EQ(Taken(), std::vector<std::string>{"u21"}) << "started and updated once in its frame";
    EXPECT_EQ(run->Update(), DlgInstance::eResultWaiting);
    EXPECT_EQ(run->Update(), DlgInstance::eResultWaiting) << "the nested run is retired in this frame";
    EXPECT_EQ(Taken(), (std::vector<std::string>{"u21", "u21"}));
    EXPECT_EQ(run->Update(), DlgInstance::eResultDone);
    EXPECT_EQ(Taken(), std::vector<std::string>{"u50"});
    EXPECT_EQ(run->GetExecutionCount(FixtureID(10)), 1);

    // A stop reaches the nested chain's node before the run leaves.
    Ptr<DlgInstance> stopped = Start(10, mpState.get());
    stopped->Update();
    Taken();
    stopped->Stop();
    EXPECT_EQ(Taken(), std::vector<std::string>{"stop 21"});
}

TEST_F(DlgOrganizerTest, AJumpPostedInsideANestedChainIsTakenByTheTopLevelRun)
{
    auto* conditional = Add<DlgNodeConditional>(10);
    AddChild(conditional->mCases, 21);
    Add(50);
    Add(60);
    conditional->mNext.SetID(FixtureID(50));
    // Waiting keeps the chain in progress, so the run is still inside the conditional when the
    // posted jump is handled.
    Cues()[21].results = {DlgNodeInstance::eResultWaiting};
    Cues()[21].postAtUpdate = 0;
    Cues()[21].postKind = DlgRequest::eJump;
    Cues()[21].jumpTarget = 60;
    DlgExecutor executor;
    Ptr<DlgContext> context = NewContext(mpState.get());
    ASSERT_NE(executor.StartInstance(context.Get(), FixtureID(10), true), -1);
    EXPECT_EQ(Taken(), std::vector<std::string>{"u21"});
    // The jump is not taken in the update that posts it: it waits for ProcessRequests, and the
    // next UpdateInstances plays 60. The conditional's next node, 50, is passed by, and the run
    // ends after 60, which has no next node.
    EXPECT_TRUE(executor.ProcessRequests());
    executor.UpdateInstances();
    EXPECT_EQ(Taken(), std::vector<std::string>{"u60"}) << "the chain was left with its node";
    EXPECT_EQ(executor.GetInstanceCount(), 0);
}

TEST_F(DlgOrganizerTest, SequencesPlayTheirElementsAcrossVisitsAndSaveGames)
{
    struct Case {
        const char* name;
        int playback;
        int lifetime;
        // These lists may be shorter than the element count: the loop below checks the index, and
        // elements past the end keep their defaults.
        std::vector<int> repeats;    // per element, 0: the default
        std::vector<int> positions;  // per element, 0: the default
        std::vector<bool> hidden;
        // In the "shuffled" row the first pass takes 0, 0, 0 for 31, 32, 33. The second draws
        // 32767, which lands on 33, the element just played, so it draws again: 16384 picks the
        // middle one, 32; 0 picks 31; the list then wraps to its first 0 for 33.
        std::vector<int32_t> draws;
        // The length of this list is also the number of visits made. A single sequence plays its
        // three elements and then gives "u50", as a finished sequence passes straight on to its
        // next node.
        std::vector<std::string> plays;
    };
    const int seq = DlgNodeSequence::eSequential, shuffle = DlgNodeSequence::eShuffle;
    const int loop = DlgNodeSequence::eLooping, once = DlgNodeSequence::eSingleSequence;
    const Case cases[] = {
        {"looping in order", seq, loop, {}, {}, {}, {0}, {"u31", "u32", "u33", "u31", "u32"}},
        {"single sequence", seq, once, {}, {}, {}, {0}, {"u31", "u32", "u33", "u50", "u50"}},
        {"an element played twice", seq, loop, {Element::eTwo, 0}, {}, {}, {0}, {"u31", "u31", "u32", "u33", "u31"}},
        {"an element without a count plays once", seq, loop, {Element::eMaxPlusOne, 0}, {}, {}, {0},
         {"u31", "u32", "u33", "u31"}},
        {"indefinitely", seq, loop, {Element::eIndefinitely, 0}, {}, {}, {0}, {"u31", "u31", "u31"}},
        {"all hidden", seq, loop, {}, {}, {true, true, true}, {0}, {"u50", "u50"}},
        {"a hidden element is passed over", seq, loop, {}, {}, {false, true, false}, {0}, {"u31", "u33", "u31"}},
        // Draws of 0 take the first left, 32767 the last. The second pass may not open with
        // the first pass's last element, so its first draw is drawn again.
        {"shuffled", shuffle, loop, {}, {}, {}, {0, 0, 0, 32767, 16384, 0},
         {"u31", "u32", "u33", "u32", "u31", "u33"}},
        {"first and last stay in place when shuffled", shuffle, loop, {},
         {Element::eLast, 0, 0, Element::eFirst}, {}, {32767, 0, 0, 32767, 0},
         {"u34", "u33", "u32", "u31", "u34", "u33", "u32", "u31"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mpDlg = dlgtest::NewOf<Dlg>();
        mhDlg = Handle<Dlg>(mCache->AddCachedObject(String(c.name) + ".dlog", mpDlg));
        // The rows share node id 10, so an old state could carry one row's place into the next. It
        // is replaced before Hide writes marks into it.
        mpState = std::make_unique<PropertySet>();
        mpState->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        // There are three elements unless the positions name more: the last row lists four and
        // gets the chains 31 to 34.
        const size_t count = std::max<size_t>(3, c.positions.size());
        std::vector<uint64_t> chains;
        for (size_t i = 0; i < count; ++i)
            chains.push_back(31 + i);
        DlgNodeSequence* sequence = AddSequence(10, chains);
        sequence->mPlaybackMode = c.playback;
        sequence->mLifetimeMode = c.lifetime;
        Add(50);
        sequence->mNext.SetID(FixtureID(50));
        for (size_t i = 0; i < count; ++i) {
            if (i < c.repeats.size() && c.repeats[i] != 0)
                ElementAt(sequence, int(i))->mRepeat = c.repeats[i];
            if (i < c.positions.size() && c.positions[i] != 0)
                ElementAt(sequence, int(i))->mPlayPosition = c.positions[i];
            if (i < c.hidden.size() && c.hidden[i])
                Hide(ElementAt(sequence, int(i)));
        }
        Draws() = c.draws;
        DrawAt() = 0;
        Random::SetSourceForTest(&ListedDraw);
        mCapture.Clear();
        EXPECT_EQ(Plays(10, int(c.plays.size())), c.plays);
        const bool warned = !Lines().empty();
        // A warning is expected in just one row, whose first element has eMaxPlusOne as its count;
        // a log line in another row is a failure too.
        EXPECT_EQ(warned, c.repeats.size() > 0 && c.repeats[0] == Element::eMaxPlusOne);
    }
}

TEST_F(DlgOrganizerTest, AShuffleNeverOpensAPassWithThePreviousPassesLastElement)
{
    DlgNodeSequence* sequence = AddSequence(10, {31, 32, 33, 34});
    sequence->mPlaybackMode = DlgNodeSequence::eShuffle;
    // No listed source is installed here, so the generator itself is used, and the fixed seed
    // makes its order repeatable.
    Random::Seed(7);
    const std::vector<std::string> plays = Plays(10, 40);
    // Forty visits make ten passes of four. A pass must hold four different elements, and its
    // first is compared with the one played before it: plays[4] with plays[3], plays[8] with
    // plays[7].
    for (size_t pass = 0; pass < plays.size() / 4; ++pass) {
        const std::set<std::string> distinct(plays.begin() + long(pass * 4), plays.begin() + long(pass * 4 + 4));
        EXPECT_EQ(distinct.size(), 4u) << "pass " << pass;
        if (pass > 0) {
            EXPECT_NE(plays[pass * 4], plays[pass * 4 - 1]) << "pass " << pass;
        }
    }
}

TEST_F(DlgOrganizerTest, SavedStateThatNoLongerFitsTheNodeIsRebuilt)
{
    DlgNodeSequence* sequence = AddSequence(10, {31, 32, 33});
    EXPECT_EQ(Plays(10, 2), (std::vector<std::string>{"u31", "u32"}));

    // An element added since the save: the pass starts again.
    AddChild(sequence->mElements, 34);
    // With the old three elements the next visit would play 33. The saved state does not fit four,
    // so the pass begins again at 31 and takes in 34.
    EXPECT_EQ(Plays(10, 4), (std::vector<std::string>{"u31", "u32", "u33", "u34"}));

    // Keys of another type read as missing: the place is lost, with a warning, not misread.
    mpState->AddKey(sequence->GetStateKey(DlgNodeInstanceSequence::eKeyElemData), GetMetaClassDescription<int>());
    mpState->AddKey(sequence->GetStateKey(DlgNodeInstanceSequence::eKeyCurElemIndex),
                    GetMetaClassDescription<String>());
    // Cleared after the keys change type, so that lines logged by that change are not counted
    // below.
    mCapture.Clear();
    mpState->SetKeyValue(sequence->GetStateKey(DlgNodeInstanceSequence::eKeyElemData), int32_t(5));
    mpState->SetKeyValue(sequence->GetStateKey(DlgNodeInstanceSequence::eKeyCurElemIndex), String("x"));
    EXPECT_EQ(Plays(10, 2), (std::vector<std::string>{"u31", "u32"}));
    // One warning covers two unreadable keys and two visits: the first visit puts fitting state
    // back, and the second goes on from it with 32.
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(DlgOrganizerTest, PassingThroughShowsTheElementWithoutSpendingIt)
{
    AddSequence(10, {31, 32, 33});
    Ptr<DlgContext> context = NewContext(mpState.get());
    // Three runs over the same state show 31 each time: this mode plays the current element but
    // does not move the stored place.
    context->mExecutionMode = DlgContext::eModePassThrough;
    for (int i = 0; i < 3; ++i) {
        Ptr<DlgInstance> run(new DlgInstance(context.Get(), FixtureID(10)));
        run->StartFirstNode();
        while (run->Update() != DlgInstance::eResultDone) {
        }
    }
    EXPECT_EQ(Taken(), (std::vector<std::string>{"u31", "u31", "u31"}));
    // Normal visits over that state still begin with 31, so passing through used up nothing.
    EXPECT_EQ(Plays(10, 2), (std::vector<std::string>{"u31", "u32"}));
}

// An element instance finds its element however the sequence's elements are moved, and nothing
// once it is removed.
TEST_F(DlgOrganizerTest, AnElementIsFoundAfterTheElementsMove)
{
    DlgNodeSequence* sequence = AddSequence(10, {31, 32, 33});
    Ptr<DlgContext> context = NewContext(mpState.get());
    Ptr<DlgNodeInstance> made(sequence->CreateInstance(context.Get()));
    auto* instance = dynamic_cast<DlgNodeInstanceSequence*>(made.Get());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->mElemInstances.GetSize(), 3);
    DlgNodeInstanceSequence::ElemInstance& first = *instance->mElemInstances[0];
    const DlgObjID id = first.mElemID;
    ASSERT_NE(first.GetElement(), nullptr);
    EXPECT_EQ(first.GetElement()->mDlgObjID, id);
    DCArray<DlgObjID> order;
    // The order names the third and second elements but not the first, which the check below then
    // finds no longer at index 0.
    order.AppendElement(ElementAt(sequence, 2)->mDlgObjID);
    order.AppendElement(ElementAt(sequence, 1)->mDlgObjID);
    sequence->mElements.Reorder(order);
    ASSERT_NE(ElementAt(sequence, 0)->mDlgObjID, id);
    ASSERT_NE(first.GetElement(), nullptr);
    EXPECT_EQ(first.GetElement()->mDlgObjID, id);
    // The element instance still exists after this, with an id that no element has any more;
    // GetElement then gives null, so its callers must be ready for that.
    ASSERT_TRUE(sequence->mElements.RemoveChild(id));
    EXPECT_EQ(first.GetElement(), nullptr);
}

} // namespace
