// Condition instances (rule, time on a driven clock, input and its registry, sets) and the
// visibility of nodes and children (rule, dying off, downstream types).
#include "app/FrameClock.h"
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgNodeChoices.h"
#include "dialog/graph/DlgNodeExchange.h"

#include <memory>
#include <vector>

namespace {

using namespace dlgtest;

// Evaluates condition instances alone and in sets, then the visibility of nodes, on a clock the
// tests move by hand. Instances come from CreateInstance or from a DlgConditionSetInstance, which
// activates them itself; a time or input instance is false while inactive. Rules read game-logic
// keys that the tests write between evaluations, and input states sit in a static registry under
// the instance's id. The time scale is global, so the destructor puts it back to 1.
class DlgConditionInstanceTest : public DlgRunTest {
protected:
    DlgConditionInstanceTest()
    {
        // From here on time moves when a test adds to FakeNanoseconds, where 1000000000 is one
        // second.
        UseFakeClock();
    }
    ~DlgConditionInstanceTest() override { FrameClock::SetTimeScale(1.0f); }
};

TEST_F(DlgConditionInstanceTest, TimeCountsScaledSecondsOnlyWhileEvaluated)
{
    struct Case {
        const char* name;
        float seconds;
        int durationClass;
        float scale;
        int firstTrueAt;  // the evaluation, a second after the last, that first holds; -1 never
    };
    // At scale 0.5 each step adds half a second, so 2.0 is reached at evaluation 4. At scale 0
    // nothing adds up. Zero seconds hold at evaluation 0, because no elapsed time is already
    // enough, but the indefinite class stays false even with zero seconds.
    const Case cases[] = {
        {"two seconds at scale 1", 2.0f, DlgConditionTime::eTimed, 1.0f, 2},
        {"two seconds at scale 0.5 take four", 2.0f, DlgConditionTime::eTimed, 0.5f, 4},
        {"scale 0 never", 2.0f, DlgConditionTime::eTimed, 0.0f, -1},
        {"indefinitely never", 0.0f, DlgConditionTime::eIndefinitely, 1.0f, -1},
        {"no time at the first evaluation", 0.0f, DlgConditionTime::eTimed, 1.0f, 0},
    };
    for (const Case& c : cases) {
        FrameClock::SetTimeScale(c.scale);
        DlgConditionTime condition;
        condition.mSeconds = c.seconds;
        condition.mDurationClass = c.durationClass;
        std::unique_ptr<DlgConditionInstance> instance(condition.CreateInstance());
        ASSERT_NE(instance, nullptr);
        // Tested before SetActive, which matters most for the zero-second case: it would hold at
        // once if activity were not checked.
        EXPECT_FALSE(instance->Evaluate(nullptr)) << c.name << ": inactive until activated";
        instance->SetActive(true);
        int firstTrue = -1;
        // The clock moves after the evaluation, so evaluation n sees n seconds. Seven evaluations,
        // 0 to 6, leave room beyond the latest expected one, 4.
        for (int second = 0; second <= 6 && firstTrue < 0; ++second) {
            if (instance->Evaluate(nullptr))
                firstTrue = second;
            FakeNanoseconds() += 1000000000;
        }
        EXPECT_EQ(firstTrue, c.firstTrueAt) << c.name;
    }
}

TEST_F(DlgConditionInstanceTest, TimeBetweenEvaluationsIsScaledWhenItIsAdded)
{
    DlgConditionTime condition;
    condition.mSeconds = 3.0f;
    std::unique_ptr<DlgConditionInstance> instance(condition.CreateInstance());
    instance->SetActive(true);
    // Ten seconds pass without an evaluation, then count at the scale of that moment.
    FakeNanoseconds() += 10000000000ull;
    FrameClock::SetTimeScale(0.25f);
    EXPECT_FALSE(instance->Evaluate(nullptr));
    // Ten seconds at 0.25 add 2.5, still short of 3. The scale in force while the time passed does
    // not count.
    EXPECT_FLOAT_EQ(static_cast<DlgConditionInstanceTime&>(*instance).mElapsedSeconds, 2.5f);
    FakeNanoseconds() += 2000000000ull;
    // Two more seconds add 0.5, which brings the sum to exactly 3.0, and reaching the duration is
    // enough.
    EXPECT_TRUE(instance->Evaluate(nullptr));
    // Activating again starts the clock afresh.
    instance->SetActive(true);
    // The fake clock has not moved since the activation, so a false result means the 3.0 seconds
    // were dropped.
    EXPECT_FALSE(instance->Evaluate(nullptr));
}

TEST_F(DlgConditionInstanceTest, InputStatesLiveAsLongAsTheirInstances)
{
    DlgConditionInput condition;
    // An id that no instance has gives null; setting a state does not create an entry.
    EXPECT_EQ(DlgConditionInstanceInput::SetInputState(-5, true), nullptr);
    // Declared outside the block, so the ids can be tried again after their instances are gone.
    int32_t first = -1, second = -1;
    {
        DlgConditionSet set;
        set.AddCondition(new DlgConditionInput());
        set.AddCondition(new DlgConditionTime());
        set.AddCondition(new DlgConditionInput());
        // Declared after the set, so the instances are destroyed before the conditions they were
        // made from.
        DlgConditionSetInstance instances(&set);
        ASSERT_EQ(instances.mConditionInstances.GetSize(), 3);
        auto* a = dynamic_cast<DlgConditionInstanceInput*>(instances.mConditionInstances[0]);
        auto* b = dynamic_cast<DlgConditionInstanceInput*>(instances.mConditionInstances[2]);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        first = a->miUniqueID;
        second = b->miUniqueID;
        // Ids grow in the order the instances are made.
        EXPECT_GT(second, first);

        int32_t uid = 0;
        EXPECT_TRUE(instances.GetInputUID(uid));
        // With two input instances the last one's id is returned, and the warning below is logged.
        EXPECT_EQ(uid, second);
        EXPECT_EQ(Lines(), std::vector<std::string>{"Warning, DlgConditionSetInstance has > 1 input instances..."});

        // A new input state starts out false.
        EXPECT_FALSE(b->Evaluate(nullptr));
        bool* stored = DlgConditionInstanceInput::SetInputState(second, true);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(*stored);
        EXPECT_TRUE(b->Evaluate(nullptr));
        // Activity is tested apart from the stored state, which is still true here.
        b->SetActive(false);
        EXPECT_FALSE(b->Evaluate(nullptr)) << "inactive";

        DCArray<int32_t> ids;
        DlgConditionInstanceInput::CollectInputUIDs(ids, false);
        ASSERT_GE(ids.GetSize(), 1);
        // At this point first is stored as false and second as true. The ids come in rising order,
        // so first at the end means the higher second was left out.
        EXPECT_EQ(ids[ids.GetSize() - 1], first);
        for (int i = 1; i < ids.GetSize(); ++i)
            EXPECT_LT(ids[i - 1], ids[i]);
        DlgConditionInstanceInput::CollectInputUIDs(ids, true);
        // The array still held the previous call's ids; a size of 1 shows that it is refilled and
        // not appended to.
        EXPECT_EQ(ids.GetSize(), 1);

        // Removing an entry reports whether there was one. The instance itself lives on and
        // evaluates to false without it.
        EXPECT_TRUE(DlgConditionInstanceInput::RemoveInputState(first));
        EXPECT_FALSE(DlgConditionInstanceInput::RemoveInputState(first));
        EXPECT_FALSE(a->Evaluate(nullptr)) << "no entry: false";
    }
    // The end of the block destroyed the instances, and their registry entries went with them.
    EXPECT_EQ(DlgConditionInstanceInput::SetInputState(second, true), nullptr);
    EXPECT_FALSE(DlgConditionInstanceInput::RemoveInputState(second));
}

TEST_F(DlgConditionInstanceTest, SetsHoldWhenAllHoldAndStopAtTheFirstFalse)
{
    {
        // A null set has no conditions to fail, so it holds. The missing input id is written as -1
        // and does not leave uid at 0.
        DlgConditionSetInstance empty(nullptr);
        EXPECT_TRUE(empty.EvaluateConditions(nullptr));
        int32_t uid = 0;
        EXPECT_FALSE(empty.GetInputUID(uid));
        EXPECT_EQ(uid, -1);
    }
    DlgConditionSet set;
    auto* ruled = new DlgConditionRule();
    RuleOnGameLogic(ruled->mRule, "Door Open");
    set.AddCondition(ruled);
    set.AddCondition(new DlgConditionTime());
    // Zero seconds let the time condition hold at its first evaluation. With the default of one
    // second, the second EvaluateConditions below would fail.
    static_cast<DlgConditionTime*>(set.GetCondition(1))->mSeconds = 0.0f;
    DlgConditionSetInstance instances(&set);
    auto& time = static_cast<DlgConditionInstanceTime&>(*instances.mConditionInstances[1]);
    EXPECT_TRUE(time.mbActive) << "the set activates each condition";

    GameLogic().SetKeyValue(Symbol("Door Open"), false);
    // An evaluated time instance takes over the current clock value, so this field shows whether
    // it was asked. The clock moves 1000 ns next, so that an evaluation would leave a different
    // number.
    const uint64_t before = time.mLastCycleCount;
    FakeNanoseconds() += 1000;
    EXPECT_FALSE(instances.EvaluateConditions(nullptr));
    EXPECT_EQ(time.mLastCycleCount, before) << "the time condition was not asked";
    GameLogic().SetKeyValue(Symbol("Door Open"), true);
    EXPECT_TRUE(instances.EvaluateConditions(nullptr));
    EXPECT_NE(time.mLastCycleCount, before) << "the time condition was asked";

    // A rule instance over a condition of another kind is false.
    DlgConditionTime other;
    DlgConditionInstanceRule misbound(&other);
    EXPECT_FALSE(misbound.Evaluate(nullptr));
}

// A rule on a game-logic key the game never made holds neither for true nor for false: the first
// evaluation that finds one says so, once a graph; a key that is there and false says nothing.
TEST_F(DlgConditionInstanceTest, ARuleOnAKeyTheGameNeverMadeIsSaidOnceAGraph)
{
    DlgConditionSet made;
    made.AddCondition(new DlgConditionRule());
    RuleOnGameLogic(static_cast<DlgConditionRule*>(made.GetCondition(0))->mRule, "Made");
    DlgConditionSet never;
    never.AddCondition(new DlgConditionRule());
    RuleOnGameLogic(static_cast<DlgConditionRule*>(never.GetCondition(0))->mRule, "Never Made");
    DlgConditionSetInstance madeInstances(&made);
    DlgConditionSetInstance neverInstances(&never);
    Ptr<DlgContext> run = NewContext();
    // This key exists and is false, unlike "Never Made", which no line of the test writes.
    GameLogic().SetKeyValue(Symbol("Made"), false);
    mCapture.Clear();
    EXPECT_FALSE(madeInstances.EvaluateConditions(run.Get()));
    EXPECT_TRUE(Lines().empty());
    // Three evaluations in the same run, while a single line is expected afterwards.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(neverInstances.EvaluateConditions(run.Get()));
    EXPECT_EQ(Lines(), std::vector<std::string>{"Dialog graph \"run.dlog\": a condition tests a game-logic key the game "
                                                "never made, which is neither true nor false, so it never holds. A "
                                                "game makes its keys at its start: PropertyCreate(GameLogicGet(), "
                                                "\"Key\", \"bool\", false)"});
}

TEST_F(DlgConditionInstanceTest, AConditionThatIsGoneIsFalse)
{
    auto* rule = new DlgConditionRule();
    auto* time = new DlgConditionTime();
    // Zero seconds and the activation below would make this instance hold if its condition still
    // existed, so the false result can come only from the deletion.
    time->mSeconds = 0.0f;
    std::unique_ptr<DlgConditionInstance> ruleInstance(rule->CreateInstance());
    std::unique_ptr<DlgConditionInstance> timeInstance(time->CreateInstance());
    timeInstance->SetActive(true);
    delete rule;
    delete time;
    EXPECT_FALSE(ruleInstance->Evaluate(nullptr));
    EXPECT_FALSE(timeInstance->Evaluate(nullptr));
}

TEST_F(DlgConditionInstanceTest, VisibilityFollowsRuleDyingOffAndDownstreamTypes)
{
    DlgNodeTypeBits::Fill();
    DlgNode* node = Add(1);
    Ptr<DlgContext> run = NewContext();
    Ptr<DlgNodeInstance> instance(node->CreateInstance(run.Get()));
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->IsVisible(node, run.Get()));

    // Fatal, because the next line dereferences the rule.
    ASSERT_NE(node->mVisCond.GetRule(), nullptr);
    RuleOnGameLogic(*node->mVisCond.GetRule(), "Lamp Lit");
    GameLogic().SetKeyValue(Symbol("Lamp Lit"), false);
    EXPECT_FALSE(instance->IsVisible(node, run.Get()));
    GameLogic().SetKeyValue(Symbol("Lamp Lit"), true);
    EXPECT_TRUE(instance->IsVisible(node, run.Get()));

    // Dying off: marked by one instance, read back by a new one over the same set.
    node->mVisCond.mbDiesOff = true;
    // The flag alone hides nothing; the node stays visible until an instance marks it.
    EXPECT_TRUE(instance->IsVisible(node, run.Get()));
    instance->MarkDiedOff(node, run.Get());
    EXPECT_TRUE(instance->mbDiedOff);
    Ptr<DlgNodeInstance> later(node->CreateInstance(run.Get()));
    // A new instance does not know of the mark until IsVisible reads it from the set and stores it
    // in mbDiedOff, so the order of these three checks matters.
    EXPECT_FALSE(later->mbDiedOff);
    EXPECT_FALSE(later->IsVisible(node, run.Get()));
    EXPECT_TRUE(later->mbDiedOff);
    node->mVisCond.mbDiesOff = false;
    EXPECT_TRUE(later->IsVisible(node, run.Get())) << "the mark counts only while the node dies off";

    // A mark in a parent of the instance set is found too.
    PropertySet child;
    child.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    // The child set has no mark of its own, so the hidden result below has to come from mProps,
    // its parent.
    child.AddParent(mProps.GetHandleToSelf(), false);
    node->mVisCond.mbDiesOff = true;
    Ptr<DlgContext> inherited = NewContext(&child);
    Ptr<DlgNodeInstance> third(node->CreateInstance(inherited.Get()));
    EXPECT_FALSE(third->IsVisible(node, inherited.Get()));
    // Detached while both sets still exist, since child is a local and mProps belongs to the
    // fixture.
    child.DetachFromParents();
    node->mVisCond.mbDiesOff = false;

    // Downstream types: asked only with a non-zero mask, answered by the manager's search, which
    // walks the graph with the runtime's own instances.
    DlgNode::SetInstanceMakerForTest(nullptr);
    // 4 is the class id of the exchange, which is added as node 3 further down.
    node->mVisCond.mDownstreamVisCond.SetNodeType(4, true);
    EXPECT_FALSE(instance->IsVisible(node, run.Get())) << "nothing follows the node";
    DlgNode* text = Add(2);
    node->mNext.SetID(text->mDlgObjID);
    EXPECT_FALSE(instance->IsVisible(node, run.Get())) << "what follows is no exchange";
    DlgNode* exchange = Add<DlgNodeExchange>(3);
    // The chain is now 1, 2, 3, so the search has to go past the text node to find the exchange.
    text->mNext.SetID(exchange->mDlgObjID);
    EXPECT_TRUE(instance->IsVisible(node, run.Get())) << "an exchange follows further on";
    node->mVisCond.mDownstreamVisCond.SetNodeType(4, false);
    // Nothing follows the node any more, so it can be visible only because the mask is empty.
    node->mNext.SetID(DlgObjID::GetNull());
    EXPECT_TRUE(instance->IsVisible(node, run.Get())) << "no types asked for";

    // Without a graph there is nothing downstream.
    DlgContext noGraph;
    DlgDownstreamVisibilityConditions wanted;
    wanted.SetNodeType(4, true);
    EXPECT_FALSE(EvaluateDownstreamVisibility(wanted, &noGraph, node, nullptr));
    // A missing start node fails a non-empty mask just as a missing graph does.
    EXPECT_FALSE(EvaluateDownstreamVisibility(wanted, run.Get(), nullptr, nullptr));
    // An empty mask is satisfied before graph or node is looked at, so null pointers are allowed
    // here.
    EXPECT_TRUE(EvaluateDownstreamVisibility(DlgDownstreamVisibilityConditions(), nullptr, nullptr, nullptr));
}

TEST_F(DlgConditionInstanceTest, VisibilityOfConditionsThatAreGoneIsTrue)
{
    auto* conditions = new DlgVisibilityConditions();
    conditions->mbDiesOff = true;
    DlgVisibilityConditionsOwnerInstance visibility(conditions);
    // Set by hand so that the visibility is false while the conditions exist. The true result
    // after the delete then comes from their absence, the opposite of a condition instance, which
    // is false once its condition is gone.
    visibility.mbDiedOff = true;
    EXPECT_FALSE(visibility.IsVisible(nullptr, nullptr));
    delete conditions;
    EXPECT_TRUE(visibility.IsVisible(nullptr, nullptr));
    DlgVisibilityConditionsOwnerInstance none;
    EXPECT_TRUE(none.IsVisible(nullptr, nullptr));
}

} // namespace
