// Linked into every test program that reaches engine code: a test that puts a double in a seam
// takes it out before it ends. Left there, the double would stand in, in whatever test runs next,
// for a fill that the engine's start-up dropped.
#include "foundation/SeamCatalog.h"

#include <gtest/gtest.h>

namespace {

class SeamDoubleGuard : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const char* seam : SeamCatalog::GetSeamsHoldingATestsDouble())
            ADD_FAILURE() << "the test left its double in the seam " << seam;
    }
};

const bool sGuarding = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamDoubleGuard);
    return true;
}();

}  // namespace
