#pragma once
// Key state queries by virtual-key code, with the Windows meanings. The state is what the message
// pump has received so far (see window/InputState.h).

namespace platform::keyboard {

// Down now, or pressed at some time since the previous query of the same key (the asynchronous
// key query). Mouse buttons answer to their codes 1, 2, 4, 5 and 6.
bool IsVKeyPressed(int virtualKey);
// Down now (the synchronous key query's high bit).
bool IsKeyDown(int virtualKey);
// Caps Lock, Num Lock and Scroll Lock: on (the synchronous key query's low bit).
bool IsKeyToggled(int virtualKey);

}  // namespace platform::keyboard
