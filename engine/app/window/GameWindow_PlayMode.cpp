/*
 * Turns window messages into InputMapper events while the game is played. Button and wheel events
 * carry the cursor's normalized position and the agent under it, moves carry the position alone,
 * and key events carry neither. Enter switches input on and hides the system cursor, and Exit
 * undoes both. Messages that have a case here count as handled even when nothing is queued for
 * them; the rest are left to the caller.
 */
#include "app/window/GameWindow_PlayMode.h"

#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "render/device/RenderDevice.h"

#include <cstdint>

namespace {

// Sets the flag on the current window only; without a window the request is dropped.
void ShowSystemCursor(bool show)
{
    if (GameWindow* window = GameWindow::GetCurrent())
        window->SetShowSystemCursor(show);
}

void QueueKey(int32_t virtualKey, int32_t type)
{
    InputMapper::QueueEvent(virtualKey, type, 0.0f, 0.0f, nullptr, -1, nullptr);
}

// Buttons and the wheel read the cursor anew and carry the agent under it.
void QueuePointer(GameWindow* window, int32_t code, int32_t type)
{
    // These values stand when there is no window: the event is still queued, at 0, 0 and without
    // an agent.
    float x = 0.0f, y = 0.0f;
    Agent* agent = nullptr;
    if (window != nullptr) {
        window->GetMouseNormalizedPos(x, y);
        agent = window->GetAgentAtCursor(true);
    }
    InputMapper::QueueEvent(code, type, x, y, agent, -1, nullptr);
}

void Capture(GameWindow* window, bool capture)
{
    if (window == nullptr)
        return;
    if (capture)
        window->GetSystemWindow().SetCapture();
    else
        window->GetSystemWindow().ReleaseCapture();
}

} // namespace

void GameWindow_PlayMode::Enter()
{
    InputMapper::SetInputEnabled(true);
    ShowSystemCursor(false);
}

void GameWindow_PlayMode::Exit()
{
    InputMapper::SetInputEnabled(false);
    ShowSystemCursor(true);
}

// The roll-over update and the engine's own cursor (the renderer's).
void GameWindow_PlayMode::RenderOverlay() { RenderDevice::UpdateCursor(); }

bool GameWindow_PlayMode::ProcessWindowMessage(const platform::Message& m)
{
    using Id = platform::MessageId;
    GameWindow* window = GameWindow::GetCurrent();
    switch (m.id) {
    case Id::Activate:
        // Losing activation leaves the cursor flag as it is, though the message still counts as
        // handled.
        if (m.active)
            ShowSystemCursor(false);
        return true;
    case Id::KeyDown:
        // Holding a key gives one press: the repeats are swallowed.
        if (!m.repeat)
            QueueKey(m.virtualKey, InputMapper::kBegin);
        return true;
    case Id::KeyUp:
        QueueKey(m.virtualKey, InputMapper::kEnd);
        return true;
    case Id::MouseMove:
        // Moves over an inactive window are swallowed, so they neither reach the game nor hide the
        // system cursor.
        if (window != nullptr && window->GetSystemWindow().IsActive()) {
            float x = 0.0f, y = 0.0f;
            window->ClientToNormalized(platform::Point{m.x, m.y}, x, y);
            InputMapper::QueueEvent(InputMapper::kMouseMove, InputMapper::kBegin, x, y, nullptr, -1, nullptr);
            // The leave report is requested on each accepted move, since MouseLeave below is what
            // brings the system cursor back.
            window->GetSystemWindow().TrackMouseLeave();
            ShowSystemCursor(false);
        }
        return true;
    case Id::LButtonDown:
        // Captured before the event is queued, so that a drag ending outside the window still
        // delivers its button release here.
        Capture(window, true);
        QueuePointer(window, InputMapper::kMouseLeftButton, InputMapper::kBegin);
        return true;
    case Id::LButtonUp:
        Capture(window, false);
        QueuePointer(window, InputMapper::kMouseLeftButton, InputMapper::kEnd);
        return true;
    case Id::LButtonDblClk:
        // The second press of a double click arrives as this message, so capture is taken here
        // too; the LButtonUp that follows releases it. The double click has its own code and is
        // queued as a single kEnd, without a kBegin.
        Capture(window, true);
        QueuePointer(window, InputMapper::kMouseDoubleLeftButton, InputMapper::kEnd);
        return true;
    case Id::RButtonDown:
        QueuePointer(window, InputMapper::kMouseRightButton, InputMapper::kBegin);
        return true;
    case Id::RButtonUp:
        QueuePointer(window, InputMapper::kMouseRightButton, InputMapper::kEnd);
        return true;
    case Id::MButtonDown:
        QueuePointer(window, InputMapper::kMouseMiddleButton, InputMapper::kBegin);
        return true;
    case Id::MButtonUp:
        QueuePointer(window, InputMapper::kMouseMiddleButton, InputMapper::kEnd);
        return true;
    // A delta of 120 stays 120 and scrolls up, while -120 becomes 65416 and scrolls down. A wheel
    // step has no duration, so it is queued as kEnd alone.
    case Id::MouseWheel:
        // The delta as the 16-bit word it travels in: forward notches read below 32767.
        QueuePointer(window, uint16_t(m.wheelDelta) < 32767 ? InputMapper::kMouseWheelUp : InputMapper::kMouseWheelDown,
                     InputMapper::kEnd);
        return true;
    case Id::MouseLeave:
        // The end of the mouse move marks the leave; its zeros are not a cursor position.
        InputMapper::QueueEvent(InputMapper::kMouseMove, InputMapper::kEnd, 0.0f, 0.0f, nullptr, -1, nullptr);
        ShowSystemCursor(true);
        return true;
    default:
        return false;
    }
}
