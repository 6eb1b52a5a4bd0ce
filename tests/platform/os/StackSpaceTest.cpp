#include "os/StackSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <pthread.h>

namespace {

// The space left from inside a frame that holds a large local.
__attribute__((noinline)) size_t LeftBelowABigFrame()
{
    volatile char big[64 * 1024];
    big[0] = 1;
    return os::GetStackSpaceLeft() + big[0] - 1;
}

TEST(StackSpace, ShrinksAsFramesNestAndNeverExceedsTheThreadsStack)
{
    const size_t here = os::GetStackSpaceLeft();
    ASSERT_NE(here, SIZE_MAX);
    EXPECT_GT(here, size_t(64 * 1024));
    EXPECT_LT(LeftBelowABigFrame() + 64 * 1024, here + 1);

    // A thread with a small stack of its own sees less than that stack.
    static size_t sOnThread = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void*) -> void* {
        sOnThread = os::GetStackSpaceLeft();
        return nullptr;
    }, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_GT(sOnThread, size_t(512 * 1024));
    EXPECT_LT(sOnThread, size_t(1 << 20));
}

}  // namespace
