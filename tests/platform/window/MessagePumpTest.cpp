/*
 * SDL events are pushed into the queue, the pump turns them into messages, and the tests check
 * which messages come out, in what order and what dispatching them does. Peek or Drain takes
 * messages out, and Dispatch hands one to its window's handler, recorded in received. When the
 * handler returns false, the window's default action follows. Create and Destroy go straight to
 * the handler without passing through the queue.
 */
#include "platform/window/VideoFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace platform;
using Id = MessageId;

TEST_F(WindowTest, CreateAndDestroyAreSentWhileTheyHappen)
{
    Window other;
    std::vector<Id> seen;
    ASSERT_TRUE(other.Create(WindowDesc{}, [&](Window& w, const Message& m) {
        seen.push_back(m.id);
        // The handler runs inside Create, and the window already has its id by then.
        EXPECT_EQ(m.windowId, w.GetId());
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<Id>{Id::Create}));
    uint32_t id = other.GetId();
    other.Destroy();
    EXPECT_EQ(seen, (std::vector<Id>{Id::Create, Id::Destroy}));
    // The id stops resolving once the window is destroyed, so a lookup gives null and not a dead
    // window.
    EXPECT_EQ(Window::FromId(id), nullptr);
    other.Destroy();  // a second call does nothing
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WindowTest, DispatchHandsTheMessageToItsWindow)
{
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    EXPECT_TRUE(MessagePump::Dispatch(m));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, Id::KeyDown);
    EXPECT_EQ(received[0].virtualKey, 'B');
}

TEST_F(WindowTest, AnUnhandledCloseDestroysTheWindow)
{
    handles = [](const Message&) { return false; };
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    MessagePump::Dispatch(m);
    EXPECT_EQ(Ids(received), (std::vector<Id>{Id::Close, Id::Destroy}));
    EXPECT_FALSE(window.Exists());
}

TEST_F(WindowTest, AHandledCloseLeavesTheWindowAlone)
{
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    MessagePump::Dispatch(m);
    EXPECT_TRUE(window.Exists());
}

TEST_F(WindowTest, UnhandledAltF4ClosesTheWindow)
{
    // A chain of defaults: the unhandled key becomes a Close, and the unhandled Close destroys the
    // window.
    handles = [](const Message&) { return false; };
    PushKey(true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    MessagePump::Dispatch(m);
    EXPECT_EQ(Ids(received), (std::vector<Id>{Id::SysKeyDown, Id::Close, Id::Destroy}));
}

TEST_F(WindowTest, MessagesForADestroyedWindowAreNotDispatched)
{
    PushKey(true, SDL_SCANCODE_B, SDLK_b);
    window.Destroy();
    // Drops what Destroy itself sent, so anything received later would come from the dispatch.
    received.clear();
    Message m;
    // The key press is still taken from the queue after its window has gone; it is Dispatch that
    // finds nobody to give it to.
    ASSERT_TRUE(pump.Peek(m));
    EXPECT_FALSE(MessagePump::Dispatch(m));
    EXPECT_TRUE(received.empty());
}

TEST_F(WindowTest, APostedQuitComesAfterTheMessagesAlreadyWaiting)
{
    PushKey(true, SDL_SCANCODE_A, SDLK_a);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // two messages from one event
    ASSERT_TRUE(MessagePump::PostQuit(1));
    PushKey(false, SDL_SCANCODE_A, SDLK_a);
    auto ms = Drain();
    // Quit keeps its place in the queue: both messages of the focus event come before it, and the
    // key release posted after it is still delivered.
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::KeyDown, Id::ActivateApp, Id::Activate, Id::Quit, Id::KeyUp}));
    EXPECT_EQ(ms[3].exitCode, 1);
    EXPECT_EQ(ms[3].windowId, 0u);
    // Quit belongs to no window, its windowId being 0, so there is nothing to dispatch it to.
    EXPECT_FALSE(MessagePump::Dispatch(ms[3]));
}

TEST_F(WindowTest, PeekOnAnEmptyQueueReturnsAtOnce)
{
    Message m;
    EXPECT_FALSE(pump.Peek(m));
}

TEST_F(WindowTest, WaitTimesOutWhenOnlyEventsWithoutMessagesArrive)
{
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PushType(SDL_APP_DIDENTERBACKGROUND);
    // Events that make no message must not end the wait early, or the caller would wake to an
    // empty queue.
    EXPECT_FALSE(pump.Wait(30));
    Message m;
    EXPECT_FALSE(pump.Peek(m));
}

TEST_F(WindowTest, WaitReturnsWhenAMessageArrivesAndLeavesItQueued)
{
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MessagePump::PostQuit(7);
    });
    // The long limit is just an upper bound; the wait ends when the other thread posts, after
    // about 20 ms.
    bool woke = pump.Wait(120000);
    // Joined before the assertion, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process.
    poster.join();
    ASSERT_TRUE(woke);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    EXPECT_EQ(m.id, Id::Quit);
    EXPECT_EQ(m.exitCode, 7);
}

TEST_F(WindowTest, WaitSeesAPendingExitSizeMove)
{
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 5, 5);
    Message m;
    ASSERT_TRUE(pump.Peek(m));
    EXPECT_EQ(m.id, Id::Move);
    // One move event yields two messages. The second is still owed after the first Peek, and a
    // wait of 0 ms has to report it though no new event arrives.
    EXPECT_TRUE(pump.Wait(0));
    ASSERT_TRUE(pump.Peek(m));
    EXPECT_EQ(m.id, Id::ExitSizeMove);
}

TEST_F(WindowTest, ShowingAWindowWithoutAWindowManagerActivatesIt)
{
    if (!VideoSystem::IsHeadless())
        GTEST_SKIP() << "a window manager decides activation here";
    EXPECT_FALSE(window.IsActive());
    window.Show(true);
    EXPECT_TRUE(window.IsVisible());
    auto ms = Drain();
    EXPECT_EQ(Ids(ms), (std::vector<Id>{Id::ActivateApp, Id::Activate}));
    EXPECT_TRUE(window.IsActive());
    window.Show(false);
    EXPECT_FALSE(window.IsVisible());
    // Deactivation comes in the reverse order of activation: the window first, then the
    // application.
    EXPECT_EQ(Ids(Drain()), (std::vector<Id>{Id::Activate, Id::ActivateApp}));
    EXPECT_FALSE(window.IsActive());
}

// A run that ends hides the window and the next run shows it again before anything is pumped:
// the window must end up as the last call left it, or an inactive game waits for a message
// that never comes.
TEST_F(WindowTest, AHideAndAShowBeforeThePumpLeaveTheFocusToTheLastOne)
{
    if (!VideoSystem::IsHeadless())
        GTEST_SKIP() << "a window manager decides activation here";
    struct Case {
        bool shownFirst;
        bool last;
    };
    // The first case is shown, hidden, shown and must end active; the second is hidden, shown,
    // hidden and must end inactive.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        window.Show(c.shownFirst);
        // Settles the starting state, so the two calls below are the only changes waiting when the
        // pump next runs.
        Drain();
        ASSERT_EQ(window.IsActive(), c.shownFirst);
        window.Show(!c.shownFirst);
        window.Show(c.last);
        Drain();
        EXPECT_EQ(window.IsActive(), c.last) << "shown first: " << c.shownFirst;
        EXPECT_EQ(window.IsVisible(), c.last);
    }
}
