/*
 * Checks that work requested during a walk is put off until no walk is open and Drain is called.
 * Walk scopes, Enter and Leave all act on one shared depth, and requests made while it is above
 * zero go into one shared queue. The string done records which requests ran and in what order.
 */
#include "foundation/DeferredRemovals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeferredRemovalsTest : public ::testing::Test {
protected:
    // Queued requests capture the fixture, so none may stay in the shared queue after it is
    // destroyed.
    void TearDown() override { DeferredRemovals::Clear(); }
    std::string done;
};

TEST_F(DeferredRemovalsTest, ARequestWaitsForTheOutermostWalkAndTheDrainServesThemInOrder)
{
    EXPECT_TRUE(DeferredRemovals::Request([this] { done += "a"; }));
    {
        DeferredRemovals::Walk outer;
        {
            DeferredRemovals::Walk inner;
            EXPECT_FALSE(DeferredRemovals::Request([this] { done += "b"; }));
        }
        EXPECT_FALSE(DeferredRemovals::Request([this] { done += "c"; }));
        DeferredRemovals::Drain();  // still inside a walk
        EXPECT_EQ(done, "a");
    }
    // Closing the outermost walk does not run the queue by itself; both requests wait for the
    // explicit Drain.
    EXPECT_EQ(DeferredRemovals::GetQueuedCount(), 2u);
    DeferredRemovals::Drain();
    EXPECT_EQ(done, "abc");
    EXPECT_EQ(DeferredRemovals::GetQueuedCount(), 0u);
}

TEST_F(DeferredRemovalsTest, RequestsMadeWhileADrainedRequestWalksWaitForTheNextDrain)
{
    // A request whose work walks and asks again, for ever: each drain serves one round.
    std::function<void()> again = [this, &again] {
        done += "x";
        // The open walk makes the next request queue up. Without it the request would run at once
        // and recurse without end.
        DeferredRemovals::Walk walk;
        DeferredRemovals::Request(again);
    };
    {
        DeferredRemovals::Walk walk;
        DeferredRemovals::Request(again);
    }
    DeferredRemovals::Drain();
    DeferredRemovals::Drain();
    EXPECT_EQ(done, "xx");
    EXPECT_EQ(DeferredRemovals::GetQueuedCount(), 1u);
    DeferredRemovals::Clear();
    EXPECT_EQ(DeferredRemovals::GetQueuedCount(), 0u);
}

TEST_F(DeferredRemovalsTest, LeavingAScopeMendsAnEntryWhoseEndWasJumpedOver)
{
    {
        DeferredRemovals::Walk walk;
        // The depth is now two higher than the scope left it, so the scope's end must restore the
        // earlier depth, not just subtract one.
        DeferredRemovals::Enter();  // its Leave skipped, as a script error's jump would
        DeferredRemovals::Enter();
    }
    EXPECT_FALSE(DeferredRemovals::IsWalking());
    {
        DeferredRemovals::Mend mend;
        DeferredRemovals::Enter();
    }
    EXPECT_FALSE(DeferredRemovals::IsWalking());
    DeferredRemovals::Leave();  // never below zero
    EXPECT_EQ(DeferredRemovals::GetDepth(), 0);
}

} // namespace
