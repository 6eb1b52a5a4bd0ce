/*
 * Checks that objects derived from Periodic are called from newest to oldest, and that one may be
 * destroyed by another's call during the walk.
 */
#include "foundation/Periodic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Ticker : Periodic {
    Ticker(std::string* log, char name) : log(log), name(name) {}
    void PeriodicCall() override
    {
        *log += name;
        // The name is logged before the delete, so the log shows which objects were reached.
        if (victim != nullptr) {
            delete victim;
            victim = nullptr;
        }
    }
    std::string* log;
    char name;
    Ticker* victim = nullptr;
};

}  // namespace

TEST(Periodic, CalledNewestFirstAndOnlyWhileTheyExist)
{
    std::string log;
    Ticker a(&log, 'a');
    auto* b = new Ticker(&log, 'b');
    Ticker c(&log, 'c');
    Periodic::CallAll();
    EXPECT_EQ(log, "cba");
    delete b;
    log.clear();
    Periodic::CallAll();
    EXPECT_EQ(log, "ca");
}

TEST(Periodic, ACallMayDestroyTheObjectDueNext)
{
    std::string log;
    Ticker a(&log, 'a');
    auto* b = new Ticker(&log, 'b');
    Ticker c(&log, 'c');
    // c is newest and runs first, deleting b, which was next; the walk must go on to a.
    c.victim = b;
    Periodic::CallAll();
    EXPECT_EQ(log, "ca");
    EXPECT_EQ(Periodic::GetList().count, 2);
}
