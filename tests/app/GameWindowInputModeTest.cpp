// The game window's input modes: which messages become raw events, the system cursor and the
// mouse capture; and the roll-over that the input step derives from the agent under the cursor.
#include "EngineFixture.h"
#include "InputTestAgents.h"
#include "QueuedEvents.h"
#include "app/window/GameWindow_GameMode.h"
#include "app/input/InputMapper.h"
#include "foundation/Function1.h"

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Each test starts from an active window, an open room, an empty event queue and a cursor at a
// known place. The fixture stops at the first failed assertion, so a test body never runs on a
// half-built setup.
class InputModes : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip raised in the base SetUp only returns from that function, so this one has to stop
        // by itself before it touches the engine.
        if (IsSkipped())
            return;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(Application::Initialize());
        window = GameEngine::GetGameWindow();
        ASSERT_TRUE(room.Open());
        window->Show(true);  // without a window manager, showing gives the window the focus
        // Focus changes reach the window through the pump, so it runs before the window is asked
        // whether it is active.
        Application::PumpMessages();
        ASSERT_TRUE(window->GetSystemWindow().IsActive());
        client = window->GetSystemWindow().GetClientRect();
        // A quarter across and half down gives the fractions 0.25 and 0.5, which differ, so
        // swapped axes would show up in the expected events.
        window->SetMouseClientPos(client.Width() / 4, client.Height() / 2);
        // This comes last, so that nothing queued while the window was shown and the cursor placed
        // is counted by a test.
        InputMapper::ResetQueue();
    }
    void TearDown() override
    {
        // Active mappers and queued events are static state, not part of the fixture. They are
        // cleared while the scene's agents still exist, and the base teardown runs last.
        InputMapper::DeactivateAll();
        InputMapper::ResetQueue();
        Scene::RemoveAll();
        EngineFixture::TearDown();
    }
    // Fills in only the id and the window; coordinates, key and wheel values keep their defaults
    // until a test sets them.
    platform::Message Make(platform::MessageId id) const
    {
        platform::Message m;
        m.id = id;
        m.windowId = window->GetSystemWindow().GetId();
        return m;
    }
    // Valid only while the current mode is a GameWindow_GameMode, since the cast gives null for
    // any other mode.
    GameWindow_GameMode& GameMode() const { return *dynamic_cast<GameWindow_GameMode*>(window->GetCurrentMode()); }

    GameWindow* window = nullptr;
    PickRoom room;
    platform::Rect client;
};

TEST_F(InputModes, ThePlayModeTurnsMessagesIntoRawEvents)
{
    using Id = platform::MessageId;
    // With an agent under the cursor, the button and wheel rows must carry its name, while the
    // key, move and leave rows must stay without one.
    room.PutUnderCursor(room.Add("Chest"));
    const float cx = 0.25f, cy = 0.5f;  // where the cursor is
    // An optional left unset means that the row does not check that state. The handled flag and
    // the queue are compared for every row, because a message can be handled and still queue
    // nothing, as the auto-repeated press does.
    struct Row {
        const char* name;
        platform::Message message;
        bool handled;
        std::vector<Queued> queued;
        std::optional<bool> captured = std::nullopt;
        std::optional<bool> systemCursor = std::nullopt;
    };
    const auto with = [this](Id id, auto&& fill) {
        platform::Message m = Make(id);
        fill(m);
        return m;
    };
    const auto plain = [this](Id id) { return Make(id); };
    const auto key = [&](Id id, int vk, bool repeat) {
        return with(id, [&](platform::Message& m) {
            m.virtualKey = vk;
            m.repeat = repeat;
        });
    };
    // The sign alone does not decide the direction: 120 gives key 801 and -120 gives 802, but
    // 32766 still counts as forward while 32767, also positive, counts as back.
    const auto wheel = [&](int delta) { return with(Id::MouseWheel, [&](platform::Message& m) { m.wheelDelta = delta; }); };
    // The message names the centre while the cursor stays at a quarter of the width. The expected
    // 0.5, 0.5 therefore comes from the message, and the later button rows still expect the
    // cursor's own 0.25, 0.5.
    const platform::Message move = with(Id::MouseMove, [&](platform::Message& m) {
        m.x = client.Width() / 2;
        m.y = client.Height() / 2;
    });
    // The rows run in order on one window, so state carries over: each "left up" gives back the
    // capture that the press or double click before it took, and the leave row brings back the
    // system cursor that the move row hid.
    const Row rows[] = {
        {"a key press", key(Id::KeyDown, 65, false), true, {{65, 0, 0, 0, ""}}},
        {"an auto-repeated press", key(Id::KeyDown, 65, true), true, {}},
        {"a key release", key(Id::KeyUp, 65, false), true, {{65, 1, 0, 0, ""}}},
        {"a mouse move", move, true, {{784, 0, 0.5f, 0.5f, ""}}, std::nullopt, false},
        {"left down", plain(Id::LButtonDown), true, {{768, 0, cx, cy, "Chest"}}, true},
        {"left up", plain(Id::LButtonUp), true, {{768, 1, cx, cy, "Chest"}}, false},
        {"a double click", plain(Id::LButtonDblClk), true, {{772, 1, cx, cy, "Chest"}}, true},
        {"left up after it", plain(Id::LButtonUp), true, {{768, 1, cx, cy, "Chest"}}, false},
        {"right down", plain(Id::RButtonDown), true, {{769, 0, cx, cy, "Chest"}}},
        {"right up", plain(Id::RButtonUp), true, {{769, 1, cx, cy, "Chest"}}},
        {"middle down", plain(Id::MButtonDown), true, {{770, 0, cx, cy, "Chest"}}},
        {"middle up", plain(Id::MButtonUp), true, {{770, 1, cx, cy, "Chest"}}},
        {"a wheel notch forward", wheel(120), true, {{801, 1, cx, cy, "Chest"}}},
        {"a wheel notch back", wheel(-120), true, {{802, 1, cx, cy, "Chest"}}},
        {"a wheel word of 32766", wheel(32766), true, {{801, 1, cx, cy, "Chest"}}},
        {"a wheel word of exactly 32767", wheel(32767), true, {{802, 1, cx, cy, "Chest"}}},
        {"the mouse leaving", plain(Id::MouseLeave), true, {{784, 1, 0, 0, ""}}, std::nullopt, true},
        {"a right double click", plain(Id::RButtonDblClk), false, {}},
        {"typed text", plain(Id::Char), false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(window->ProcessWindowMessage(row.message), row.handled);
        EXPECT_EQ(QueuedEvents(), row.queued);
        if (row.captured) {
            EXPECT_EQ(window->GetSystemWindow().HasCapture(), *row.captured);
        }
        if (row.systemCursor) {
            EXPECT_EQ(window->GetShowSystemCursor(), *row.systemCursor);
        }
        // Each row is compared with the whole queue, so the events of one row must not remain for
        // the next.
        InputMapper::ResetQueue();
    }
}

TEST_F(InputModes, AMouseMoveCountsOnlyOverTheActiveWindowAndAsksForALeaveNotice)
{
    platform::Message move = Make(platform::MessageId::MouseMove);
    move.x = move.y = 10;
    window->ProcessWindowMessage(move);
    ASSERT_EQ(InputMapper::GetQueuedEventCount(), 1);
    InputMapper::ResetQueue();

    // The leave notice that the move asked for arrives through the pump.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window->GetSystemWindow().GetId();
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&e);
    Application::PumpMessages();
    // Only the last event is compared, since the pump may deliver other window messages ahead of
    // the leave notice.
    ASSERT_FALSE(QueuedEvents().empty());
    EXPECT_EQ(QueuedEvents().back(), (Queued{784, 1, 0, 0, ""}));
    EXPECT_TRUE(window->GetShowSystemCursor());

    // SDL copies an event when it is pushed, so the same struct can be reused with just its window
    // event changed.
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    Application::PumpMessages();
    ASSERT_FALSE(window->GetSystemWindow().IsActive());
    InputMapper::ResetQueue();
    // The same move queued one event while the window was active. Now it is still reported as
    // handled but queues nothing, so the return value does not tell whether an event was made.
    EXPECT_TRUE(window->ProcessWindowMessage(move));
    EXPECT_TRUE(QueuedEvents().empty());
}

TEST_F(InputModes, TheGameModeStartsInPlayAndTheSystemMessageModeQueuesNothing)
{
    GameWindow_GameMode& mode = GameMode();
    EXPECT_EQ(mode.GetSubMode(), GameWindow_GameMode::kPlay);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(window->GetShowSystemCursor());

    mode.SetSubMode(GameWindow_GameMode::kSystemMessage);
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    EXPECT_TRUE(window->GetShowSystemCursor());
    platform::Message key = Make(platform::MessageId::KeyUp);
    key.virtualKey = 65;
    EXPECT_TRUE(window->ProcessWindowMessage(key)) << "key releases are swallowed";
    key.id = platform::MessageId::KeyDown;
    EXPECT_FALSE(window->ProcessWindowMessage(key));
    EXPECT_FALSE(window->ProcessWindowMessage(Make(platform::MessageId::LButtonDown)));
    // This event bypasses the window, which shows that disabled input also turns away events
    // queued directly on the mapper.
    InputMapper::QueueEvent(65, 0, 0, 0, nullptr, -1, nullptr);
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);

    mode.SetSubMode(GameWindow_GameMode::kPlay);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_FALSE(window->GetShowSystemCursor());
    // The message still has the KeyDown id set above. A count of exactly one also shows that
    // nothing refused in the other mode was kept for later.
    EXPECT_TRUE(window->ProcessWindowMessage(key));
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 1);
}

// The callback is a free function without access to the fixture, so what it sees is gathered here.
std::vector<std::string> gSeen;
// Writes an event as key/type and agent name, such as "800/0 A", with "-" when there is no agent
// and " targeted" added when the event carries a mapper filter.
void Record(const InputMapper::RawEvent& e)
{
    Agent* agent = e.mAgent.Get();
    std::string text = std::to_string(e.mKey) + "/" + std::to_string(e.mType) + " " +
                       (agent ? TestAgent::NameOf(agent) : std::string("-"));
    if (!e.mIMAPFilter.IsEmpty())
        text += " targeted";
    gSeen.push_back(text);
}

// Hands over the lines and leaves the list empty, so each step sees only what its own frame
// reported.
std::vector<std::string> TakeSeen() { return std::exchange(gSeen, {}); }

TEST_F(InputModes, TheInputStepReportsTheCursorEnteringAndLeavingAgents)
{
    // On key 800, type 0 reports the cursor entering an agent and type 1 reports it leaving. Each
    // mapping gets the same callback, by its index.
    InputMapper watcher;
    watcher.AddEvent(800, 0, String(), -1);
    watcher.AddEvent(800, 1, String(), -1);
    for (int i = 0; i < 2; ++i)
        watcher.AddNativeCallback(i, Function1<InputMapper::RawEvent>(&Record));
    // Copied before the watcher is activated, so it has the same mappings and callbacks but stays
    // silent during the steps; otherwise each line would appear twice.
    InputMapper late(watcher);
    watcher.Activate(true);
    gSeen.clear();

    Agent* a = room.Add("A");
    Agent* b = room.Add("B");
    // Each step depends on the one before: staying on A reports nothing, going from A to B reports
    // the leave before the enter, and going from B to nothing reports only the leave.
    const struct {
        Agent* picked;
        std::vector<std::string> seen;
    } steps[] = {
        {a, {"800/0 A"}},
        {a, {}},
        {b, {"800/1 A", "800/0 B"}},
        {nullptr, {"800/1 B"}},
        {nullptr, {}},
        {a, {"800/0 A"}},
    };
    for (const auto& step : steps) {
        room.PutUnderCursor(step.picked);
        // No mouse message is sent; the frame itself compares the agent now under the cursor with
        // the previous one.
        InputMapper::ProcessFrame();
        EXPECT_EQ(TakeSeen(), step.seen);
    }
    EXPECT_EQ(InputMapper::GetRolloverAgent(), a);

    // A mapper that becomes active learns, alone, which agent the cursor is over.
    late.Activate(true);
    InputMapper::ProcessFrame();
    // The cursor is still on A and the watcher is still active with the same mappings, yet only
    // one line appears, and its filter marks it as meant for the new mapper.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"800/0 A targeted"}));
    // Both mappers are locals that are gone before TearDown runs, so they are deactivated here
    // while they still exist.
    InputMapper::DeactivateAll();
}

} // namespace
