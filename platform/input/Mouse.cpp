#include "input/Mouse.h"

#include "window/Cursor.h"
#include "window/InputState.h"
#include "window/VirtualKey.h"

namespace platform::mouse {

State GetState()
{
    const InputState& in = InputState::Get();
    State s;
    s.screen = cursor::GetPos();
    s.left = in.IsDown(vk::LButton);
    s.right = in.IsDown(vk::RButton);
    s.middle = in.IsDown(vk::MButton);
    s.x1 = in.IsDown(vk::XButton1);
    s.x2 = in.IsDown(vk::XButton2);
    return s;
}

bool AreButtonsSwapped() { return false; }

}  // namespace platform::mouse
