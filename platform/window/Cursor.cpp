#include "window/Cursor.h"

#include "window/VideoSystem.h"
#include "window/Window.h"

#include <SDL.h>

#include <algorithm>

namespace platform::cursor {
namespace {

struct State {
    int displayCount = 0;
    Point pos;
    bool placed = false;  // moved by the pointer or set, since the start
    bool outside = true;
    uint32_t lastWindow = 0;
    bool clipped = false;
    Rect clip;
};

State& S()
{
    static State s;
    return s;
}

Window* PointerWindow()
{
    if (Window* w = Window::FromId(S().lastWindow))
        return w;
    SDL_Window* focus = SDL_GetMouseFocus();
    return focus ? Window::FromId(SDL_GetWindowID(focus)) : nullptr;
}

// The window a cursor that nothing has placed rests on: the first one shown, else the first.
const Window* RestingWindow()
{
    for (size_t i = 0; i < Window::Count(); ++i)
        if (const Window* w = Window::At(i); w && w->IsVisible())
            return w;
    return Window::At(0);
}

void ApplyClip(Window* w)
{
    if (!w || !w->Exists())
        return;
    if (!S().clipped) {
        SDL_SetWindowMouseRect(w->GetSdlWindow(), nullptr);
        return;
    }
    Point tl = w->ScreenToClient({S().clip.left, S().clip.top});
    SDL_Rect r{tl.x, tl.y, S().clip.Width(), S().clip.Height()};
    SDL_SetWindowMouseRect(w->GetSdlWindow(), &r);
}

}  // namespace

int Show(bool show)
{
    State& s = S();
    s.displayCount += show ? 1 : -1;
    if (VideoSystem::IsUp())
        SDL_ShowCursor(s.displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return s.displayCount;
}

int GetDisplayCount() { return S().displayCount; }

Point GetPos()
{
    State& s = S();
    if (s.outside && VideoSystem::IsUp() && !VideoSystem::IsHeadless()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return {x, y};
    }
    if (!s.placed && VideoSystem::IsUp() && VideoSystem::IsHeadless()) {
        // No pointer at all: until something places the cursor it rests on the window's first
        // client pixel, wherever the window is, rather than at a screen corner outside it.
        if (const Window* w = RestingWindow())
            return w->ClientToScreen({0, 0});
    }
    return s.pos;
}

void SetPos(int32_t x, int32_t y)
{
    State& s = S();
    if (s.clipped) {
        x = std::clamp(x, s.clip.left, std::max(s.clip.left, s.clip.right - 1));
        y = std::clamp(y, s.clip.top, std::max(s.clip.top, s.clip.bottom - 1));
    }
    s.pos = {x, y};
    s.placed = true;
    if (!VideoSystem::IsUp())
        return;
    if (SDL_WarpMouseGlobal(x, y) == 0)
        return;
    // Drivers without a global pointer take the move relative to a window.
    if (Window* w = PointerWindow()) {
        Point c = w->ScreenToClient({x, y});
        SDL_WarpMouseInWindow(w->GetSdlWindow(), c.x, c.y);
    }
}

void Clip(const Rect* screenRect)
{
    State& s = S();
    s.clipped = screenRect != nullptr && screenRect->Width() > 0 && screenRect->Height() > 0;
    if (s.clipped)
        s.clip = *screenRect;
    if (!VideoSystem::IsUp())
        return;
    if (Window* w = PointerWindow())
        ApplyClip(w);
}

bool GetClip(Rect& out)
{
    if (!S().clipped)
        return false;
    out = S().clip;
    return true;
}

void NoteMotion(const Window& window, Point client)
{
    State& s = S();
    s.pos = window.ClientToScreen(client);
    s.placed = true;
    s.outside = false;
    if (s.lastWindow != window.GetId()) {
        s.lastWindow = window.GetId();
        if (s.clipped)
            ApplyClip(const_cast<Window*>(&window));
    }
}

void NoteLeave() { S().outside = true; }

void Reset() { S() = State{}; }

}  // namespace platform::cursor
