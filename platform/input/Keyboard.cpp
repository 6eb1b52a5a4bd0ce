/*
 * Answers key queries from the shared InputState.
 */
#include "input/Keyboard.h"

#include "window/InputState.h"

namespace platform::keyboard {

bool IsVKeyPressed(int virtualKey)
{
    InputState& in = InputState::Get();
    // Taken before the test below, whose short circuit would otherwise leave a held key's press
    // unread.
    bool pressed = in.TakePressed(virtualKey);
    return in.IsDown(virtualKey) || pressed;
}

bool IsKeyDown(int virtualKey) { return InputState::Get().IsDown(virtualKey); }

bool IsKeyToggled(int virtualKey) { return InputState::Get().IsToggled(virtualKey); }

}  // namespace platform::keyboard
