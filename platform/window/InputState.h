#pragma once
// The key and mouse-button state as the message pump has seen it, by virtual-key code (the mouse
// buttons have codes 1, 2, 4, 5 and 6). The pump updates it while translating events, so queries
// made between messages agree with the messages already received, with a window manager or
// without one.

#include <cstdint>

namespace platform {

class InputState {
public:
    static InputState& Get();

    // A sided modifier (LShift ...) also updates its generic code (Shift ...).
    void SetKey(int virtualKey, bool down);
    void SetToggled(int virtualKey, bool on);
    bool IsDown(int virtualKey) const;
    bool IsToggled(int virtualKey) const;
    // True when the key went down since the previous call for it; clears the mark.
    bool TakePressed(int virtualKey);
    void Reset();

private:
    enum : uint8_t { kDown = 1, kToggled = 2, kPressed = 4 };
    uint8_t mKeys[256] = {};
};

}  // namespace platform
