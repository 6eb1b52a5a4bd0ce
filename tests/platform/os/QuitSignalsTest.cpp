#include "ChildProcess.h"

#include "os/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t gHookCalls = 0;
void CountHook() { gHookCalls = gHookCalls + 1; }

}  // namespace

TEST(QuitSignals, TheFirstSignalIsARequestAndRunsTheHook)
{
    for (int signal : {SIGINT, SIGTERM}) {
        gHookCalls = 0;
        ASSERT_TRUE(os::InstallQuitSignals(CountHook));
        EXPECT_EQ(os::GetQuitSignal(), 0);
        std::raise(signal);
        EXPECT_EQ(os::GetQuitSignal(), signal);
        EXPECT_EQ(gHookCalls, 1);
        os::RemoveQuitSignals();
        EXPECT_EQ(os::GetQuitSignal(), 0);
    }
}

TEST(QuitSignals, ASecondSignalSoonAfterEndsTheProcessAtOnce)
{
    struct Case {
        int first, second, exitCode;
    } cases[] = {
        {SIGTERM, SIGTERM, 143},
        {SIGTERM, SIGINT, 130},
        {SIGINT, SIGINT, 130},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InChild([&] {
                      os::InstallQuitSignals(nullptr);
                      std::raise(c.first);
                      if (os::GetQuitSignal() != c.first)
                          return 1;
                      std::raise(c.second);
                      return 2;  // never reached
                  }),
                  c.exitCode);
    }
    // A request the program has taken (and cleared) leaves the next signal a first one again.
    EXPECT_EQ(InChild([] {
                  os::InstallQuitSignals(nullptr);
                  std::raise(SIGTERM);
                  os::ClearQuitSignal();
                  std::raise(SIGTERM);
                  return os::GetQuitSignal() == SIGTERM ? 0 : 1;
              }),
              0);
    // Without the handlers the signal ends the process as usual.
    EXPECT_EQ(InChild([] {
                  os::InstallQuitSignals(nullptr);
                  os::RemoveQuitSignals();
                  std::raise(SIGTERM);
                  return 0;
              }),
              128 + SIGTERM);
}
