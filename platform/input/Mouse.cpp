/*
 * Reads the cursor and the held buttons into one snapshot, and imitates a left click by queueing
 * SDL events for one of the program's windows.
 */
#include "input/Mouse.h"

#include "window/Cursor.h"
#include "window/InputState.h"
#include "window/VirtualKey.h"
#include "window/Window.h"

#include <SDL.h>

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

bool SynthesizeLeftClick()
{
    Point screen = cursor::GetPos();
    Window* target = nullptr;
    // A window with the capture wins wherever the cursor is; once one is found, the search by
    // position below does not run.
    for (size_t i = 0; i < Window::Count() && !target; ++i)
        if (Window::At(i)->HasCapture())
            target = Window::At(i);
    for (size_t i = 0; i < Window::Count() && !target; ++i) {
        Window* w = Window::At(i);
        if (w->IsVisible() && w->GetClientRect().Contains(w->ScreenToClient(screen)))
            target = w;
    }
    if (!target)
        return false;
    Point client = target->ScreenToClient(screen);
    SDL_Event e{};
    e.button.windowID = target->GetId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = client.x;
    e.button.y = client.y;
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.state = SDL_PRESSED;
    // SDL returns 0 for a filtered event and a negative value on error, so only 1 means queued.
    if (SDL_PushEvent(&e) != 1)
        return false;
    // SDL copied the press when it was pushed, so the same event can be altered and queued again.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    return SDL_PushEvent(&e) == 1;
}

}  // namespace platform::mouse
