#include "foundation/Periodic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Ticker : Periodic {
    Ticker(std::string* log, char name) : log(log), name(name) {}
    Ticker(std::string* log, char name, Stage stage) : Periodic(stage), log(log), name(name) {}
    void PeriodicCall() override
    {
        *log += name;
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
    c.victim = b;
    Periodic::CallAll();
    EXPECT_EQ(log, "ca");
    EXPECT_EQ(Periodic::GetList().count, 2);
}

// Each stage is called at its own point of the frame, and only there; a copy joins its original's
// stage, and a call may destroy the object due next in its stage as in the pass.
TEST(Periodic, EachStageCallsItsOwnObjectsAlone)
{
    std::string log;
    Ticker pass(&log, 'p');
    Ticker dialogs(&log, 'd', Periodic::eAfterScripts);
    Ticker cameras(&log, 'n', Periodic::eAfterAnimation);
    auto* walkers = new Ticker(&log, 'w', Periodic::eAfterMovies);
    auto* second = new Ticker(*walkers);
    second->name = 'v';
    const struct {
        Periodic::Stage stage;
        const char* expected;
    } stages[] = {
        {Periodic::eAfterScripts, "d"},
        {Periodic::eAfterAnimation, "n"},
        {Periodic::ePass, "p"},
        {Periodic::eAfterMovies, "vw"},
    };
    for (const auto& s : stages) {
        log.clear();
        Periodic::CallAll(s.stage);
        EXPECT_EQ(log, s.expected) << s.stage;
    }
    log.clear();
    Periodic::CallAll();
    EXPECT_EQ(log, "p");
    EXPECT_EQ(Periodic::GetList().count, 1);

    second->victim = walkers;
    log.clear();
    Periodic::CallAll(Periodic::eAfterMovies);
    EXPECT_EQ(log, "v");
    delete second;
    log.clear();
    Periodic::CallAll(Periodic::eAfterMovies);
    EXPECT_EQ(log, "");
}
