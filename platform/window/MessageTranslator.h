#pragma once
// SDL events in, window messages out. One event may give several messages (activation gives
// ActivateApp and Activate) or none (events the engine has no message for). Translation also
// keeps what Windows keeps beside its queue: key and button state, the cursor position, the
// window's active flag and its pending leave notification.

#include "window/Message.h"

#include <SDL_events.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

class MessageTranslator {
public:
    // The SDL event type that carries a posted quit; registered once per process.
    static uint32_t QuitEventType();

    void Translate(const SDL_Event& event, std::deque<Message>& out);
    // After a burst of moves and resizes: one ExitSizeMove for a window that moved. False when none.
    bool TakeExitSizeMove(Message& out);
    bool HasExitSizeMove() const { return !mMoved.empty(); }

private:
    void Window(const SDL_WindowEvent& e, std::deque<Message>& out);
    void Key(const SDL_KeyboardEvent& e, std::deque<Message>& out);
    void Text(const SDL_TextInputEvent& e, std::deque<Message>& out);
    void Motion(const SDL_MouseMotionEvent& e, std::deque<Message>& out);
    void Button(const SDL_MouseButtonEvent& e, std::deque<Message>& out);
    void Wheel(const SDL_MouseWheelEvent& e, std::deque<Message>& out);
    void Broadcast(Message m, std::deque<Message>& out);
    void NoteMoved(uint32_t windowId);

    std::vector<uint32_t> mMoved;
};

}  // namespace platform
