/*
 * Keeps one byte of flags per virtual key in a single shared table: SetKey and SetToggled write
 * it, the queries read it, and TakePressed also clears the mark it reports. Codes outside 1 to 255
 * are ignored or answered with false.
 */
#include "window/InputState.h"

#include "window/VirtualKey.h"

#include <cstring>

namespace platform {
namespace {
bool Valid(int vk) { return vk > 0 && vk < 256; }
}

InputState& InputState::Get()
{
    static InputState state;
    return state;
}

void InputState::SetKey(int virtualKey, bool down)
{
    if (!Valid(virtualKey))
        return;
    uint8_t& k = mKeys[virtualKey];
    if (down)
        k |= kDown | kPressed;
    else
        k &= ~kDown;
    int generic = MessageVirtualKey(virtualKey);
    if (generic != virtualKey) {
        int left = generic == vk::Shift ? vk::LShift : generic == vk::Control ? vk::LControl : vk::LMenu;
        // The right code directly follows the left one. With both Shifts held, releasing one
        // leaves Shift down; only the second release clears it.
        bool any = ((mKeys[left] | mKeys[left + 1]) & kDown) != 0;
        uint8_t& g = mKeys[generic];
        if (any)
            g |= kDown | (down ? kPressed : 0);
        else
            g &= ~kDown;
    }
}

void InputState::SetToggled(int virtualKey, bool on)
{
    if (!Valid(virtualKey))
        return;
    if (on)
        mKeys[virtualKey] |= kToggled;
    else
        mKeys[virtualKey] &= ~kToggled;
}

bool InputState::IsDown(int virtualKey) const { return Valid(virtualKey) && (mKeys[virtualKey] & kDown); }

bool InputState::IsToggled(int virtualKey) const { return Valid(virtualKey) && (mKeys[virtualKey] & kToggled); }

// The mark outlives the release, so a short tap between two calls is still reported, once.
bool InputState::TakePressed(int virtualKey)
{
    if (!Valid(virtualKey))
        return false;
    bool pressed = mKeys[virtualKey] & kPressed;
    mKeys[virtualKey] &= ~kPressed;
    return pressed;
}

void InputState::Reset() { std::memset(mKeys, 0, sizeof mKeys); }

}  // namespace platform
