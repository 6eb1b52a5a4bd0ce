// A joint calls what the wiring put in it; a table of joints is put back whole when a test's
// doubles go; the start-up check names every joint left empty; and a call through an empty joint
// ends the process naming it.
#include "foundation/Joint.h"
#include "foundation/JointTables.h"

#include "foundation/ConsoleCapture.h"
#include "joints/ScopedJoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// A small table made of joints only, one after another, with kNames in the same order as the
// members. Tests read it through the const Get(), while the friend ScopedJoints can reach the
// private sJoints to fill it.
struct TestJoints {
    Joint<int(int a, int b)> Add;
    Joint<void(std::string& text)> Mark;

    static const TestJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"Add", "Mark"};

private:
    template <class>
    friend class ::ScopedJoints;
    static TestJoints sJoints;
    static const JointTable kTable;
};

TestJoints TestJoints::sJoints;
const JointTable TestJoints::kTable{"TestJoints", &sJoints, sizeof(TestJoints), TestJoints::kNames};
// Stops the build when a joint is added without a name, or a name without a joint: two names must
// mean exactly two slots.
static_assert(sizeof(TestJoints) == std::size(TestJoints::kNames) * sizeof(JointTable::Slot));

int Add(int a, int b) { return a + b; }

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(Joint, AFilledJointCallsItsFunctionWithTheArgumentsAndAnswersItsResult)
{
    ScopedJoints<TestJoints> joints;
    joints->Add = &Add;
    joints->Mark = [](std::string& text) { text += "marked"; };
    EXPECT_EQ(TestJoints::Get().Add(2, 3), 5);
    std::string text = "now ";
    TestJoints::Get().Mark(text);
    EXPECT_EQ(text, "now marked");
}

TEST(Joint, ATestsDoublesGoWithItsScopeAndTheTableIsWhatItWas)
{
    {
        ScopedJoints<TestJoints> outer;
        outer->Add = &Add;
        {
            ScopedJoints<TestJoints> inner;
            inner->Add = [](int, int) { return -1; };
            inner->Mark = [](std::string&) {};
            EXPECT_EQ(TestJoints::Get().Add(1, 1), -1);
        }
        // Add is back to the outer double, so 1 + 1 gives 2 and not -1. Mark was filled only in
        // the inner scope and must be empty again.
        EXPECT_EQ(TestJoints::Get().Add(1, 1), 2);
        EXPECT_FALSE(TestJoints::Get().Mark.IsFilled());
    }
    EXPECT_FALSE(TestJoints::Get().Add.IsFilled());
}

TEST(JointTables, TheStartUpCheckNamesEachEmptyJointAndRefusesToRun)
{
    ScopedJoints<TestJoints> joints;
    joints->Add = &Add;
    // The capture has to exist before the check runs, or the message would not land in it.
    ConsoleCapture console;
    EXPECT_FALSE(JointTables::CheckStartUp());
    const std::vector<std::string> empty = JointTables::GetEmptyJoints();
    // Looks for single names and does not compare the whole list, because other tables in the
    // program, such as TestRows below, can have empty joints at this point too.
    EXPECT_TRUE(Contains(empty, "TestJoints.Mark"));
    EXPECT_FALSE(Contains(empty, "TestJoints.Add"));
    EXPECT_TRUE(console.Contains("Start-up left the joint TestJoints.Mark empty"));

    joints->Mark = [](std::string&) {};
    EXPECT_FALSE(Contains(JointTables::GetEmptyJoints(), "TestJoints.Mark"));
}

TEST(JointTables, AJointIsNamedByItsTableAndMember)
{
    EXPECT_EQ(JointTables::NameOf(&TestJoints::Get().Add), "TestJoints.Add");
    EXPECT_EQ(JointTables::NameOf(&TestJoints::Get().Mark), "TestJoints.Mark");
    const Joint<void()> loose;
    EXPECT_EQ(JointTables::NameOf(&loose), "");
}

TEST(JointDeathTest, ACallThroughAnEmptyJointEndsTheProcessNamingIt)
{
    // The threadsafe style starts the test program afresh for the death test and does not simply
    // carry on from a fork, which is unreliable once other threads run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string text;
    EXPECT_DEATH(TestJoints::Get().Mark(text), "Joint TestJoints.Mark was called but the wiring left it empty");
}

namespace {

// A table whose rows are two functions each, filled when both are there.
struct TestRow {
    void (*mpFirst)() = nullptr;
    void (*mpSecond)() = nullptr;
};

struct TestRows {
    TestRow One;
    TestRow Two;

    static constexpr const char* kNames[] = {"One", "Two"};
    static TestRows sJoints;
    static const JointTable kTable;
};

// A row with just one of its two functions counts as empty. Rows arrive untyped, hence the cast.
bool TestRowFilled(const void* row)
{
    const auto* r = static_cast<const TestRow*>(row);
    return r->mpFirst != nullptr && r->mpSecond != nullptr;
}

TestRows TestRows::sJoints;
// The last two arguments give the row size and the filled check, so that one name covers a whole
// TestRow and not a single slot.
const JointTable TestRows::kTable{"TestRows", &sJoints, sizeof(TestRows), TestRows::kNames, sizeof(TestRow),
                                  &TestRowFilled};

void JointRowFunction() {}

} // namespace

TEST(JointTables, ATableOfRowsIsCheckedRowByRowAsItsTableSays)
{
    // sJoints is written directly here, without ScopedJoints, so the test has to put the saved
    // copy back itself. A failed EXPECT does not leave the function, so the last line is still
    // reached.
    const TestRows saved = TestRows::sJoints;
    TestRows::sJoints.One = {&JointRowFunction, &JointRowFunction};
    TestRows::sJoints.Two = {&JointRowFunction, nullptr};
    std::vector<std::string> empty = JointTables::GetEmptyJoints();
    EXPECT_FALSE(Contains(empty, "TestRows.One"));
    EXPECT_TRUE(Contains(empty, "TestRows.Two"));
    EXPECT_EQ(JointTables::NameOf(&TestRows::sJoints.Two), "TestRows.Two");
    // An address inside a row gives that row's name. With 8-byte pointers a row is 16 bytes and
    // Two.mpSecond lies at offset 24, which falls in the second row.
    EXPECT_EQ(JointTables::NameOf(&TestRows::sJoints.Two.mpSecond), "TestRows.Two");
    TestRows::sJoints.Two.mpSecond = &JointRowFunction;
    EXPECT_FALSE(Contains(JointTables::GetEmptyJoints(), "TestRows.Two"));
    TestRows::sJoints = saved;
}
