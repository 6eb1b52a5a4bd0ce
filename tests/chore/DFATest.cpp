/*
 * Exercises the string automaton by use and through its type description. States are added first,
 * then transitions between them, and a walk follows a list of inputs from a named state. Each
 * State is itself a map from input to the next state's name, so a copy has to carry those entries
 * along with its fields.
 */
#include "chore/DFA.h"

#include <gtest/gtest.h>

namespace {

using State = DFA<String>::State<String>;

TEST(DFATest, ANewAutomatonIsEmptyAndWalksItsTransitions)
{
    DFA<String> dfa;
    EXPECT_TRUE(dfa.mStates.empty());
    EXPECT_TRUE(dfa.mStartState.Empty());
    EXPECT_TRUE(dfa.mCurrentState.Empty());
    EXPECT_EQ(dfa.mStateCount, 0);
    EXPECT_EQ(dfa.mTransitionCount, 0);
    EXPECT_EQ(dfa.mWalkCount, 0);

    dfa.AddState("start", 0, 0);
    dfa.AddState("look", 1, 42);
    EXPECT_TRUE(dfa.AddTransition("start", "look", "look"));
    // The source state exists, so the refusal comes from the target, which was not added as a
    // state.
    EXPECT_FALSE(dfa.AddTransition("start", "run", "nowhere"));
    const String words[] = {String("look")};
    State* reached = dfa.Walk("start", words, 1);
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->mFlag, 1);
    EXPECT_EQ(reached->mValue, 42u);
    const String unknown[] = {String("jump")};
    EXPECT_EQ(dfa.Walk("start", unknown, 1), nullptr);
}

TEST(DFATest, AStateIsMadeAndCopiedThroughItsDescription)
{
    MetaClassDescription* type = GetMetaClassDescription<State>();
    EXPECT_EQ(type->mFlags & ~uint32_t(MetaFlag_Initialized), 0u);
    EXPECT_EQ(type->mpFirstMember, nullptr);
    auto* made = static_cast<State*>(type->New());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->empty());
    EXPECT_TRUE(made->mName.Empty());
    EXPECT_EQ(made->mFlag, 0);
    EXPECT_EQ(made->mValue, 0u);

    made->mName = "walk";
    made->mFlag = 3;
    made->mValue = 7;
    (*made)[String("stop")] = String("idle");
    alignas(State) unsigned char storage[sizeof(State)];
    ASSERT_TRUE(type->CopyConstruct(storage, made));
    auto* copy = reinterpret_cast<State*>(storage);
    EXPECT_EQ(copy->mName, String("walk"));
    EXPECT_EQ(copy->mFlag, 3);
    EXPECT_EQ(copy->mValue, 7u);
    ASSERT_NE(copy->FindValue(String("stop")), nullptr);
    EXPECT_EQ(*copy->FindValue(String("stop")), String("idle"));
    // The copy lives in a stack buffer, so it is only destroyed in place; the one from New goes
    // back through Delete.
    type->Destroy(copy);
    type->Delete(made);
}

} // namespace
