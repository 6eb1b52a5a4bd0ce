/*
 * Feeds SDL's event queue through a translator into a queue of messages and hands those out one at
 * a time. Peek and Wait share that queue: Wait fills it but leaves the message there, so a caller
 * follows it with Peek and then Dispatch. Both loop, because one SDL event may translate into no
 * message at all or into several. Windows destroyed from outside become close events before SDL is
 * asked, so they take the same path as a title-bar close.
 */
#include "window/MessagePump.h"

#include "window/VideoSystem.h"
#include "window/Window.h"
#include "window/X11ErrorWatch.h"

#include <SDL.h>

namespace platform {

MessagePump::MessagePump()
{
    mReady = VideoSystem::Acquire(&mError);
    // Called for its side effect: the first call registers the event type, so a ready pump has it
    // before its queue is searched for it.
    if (mReady)
        MessageTranslator::QuitEventType();
}

MessagePump::~MessagePump()
{
    // Only a successful Acquire took a reference; releasing after a failed one would drop a
    // reference that belongs to another user.
    if (mReady)
        VideoSystem::Release();
}

// A window destroyed under the program asks to close, as one closed by its title bar does.
void MessagePump::AnnounceLostWindows()
{
    for (uint32_t id : X11ErrorWatch::TakeLost()) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = id;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
    }
}

// A window is unmapped on its way to being destroyed: whether it is still there is asked then,
// since a game that does not draw makes no request that would fail on it.
void MessagePump::NoteUnmap(const SDL_Event& e)
{
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_HIDDEN)
        X11ErrorWatch::CheckSoon();
}

bool MessagePump::Peek(Message& out)
{
    if (!mReady)
        return false;
    AnnounceLostWindows();
    SDL_Event e;
    while (mPending.empty()) {
        // Once SDL's queue is dry and nothing is pending, the windows noted as moved or resized
        // get their ExitSizeMove, one window per call.
        if (!SDL_PollEvent(&e))
            return mTranslator.TakeExitSizeMove(out);
        NoteUnmap(e);
        mTranslator.Translate(e, mPending);
    }
    out = mPending.front();
    mPending.pop_front();
    return true;
}

bool MessagePump::Wait(int timeoutMs)
{
    if (!mReady)
        return false;
    AnnounceLostWindows();
    // Fixed once, because events that give no message restart the loop: with 100 ms asked and such
    // an event at 30 ms, the next wait gets 70.
    uint64_t deadline = timeoutMs >= 0 ? SDL_GetTicks64() + static_cast<uint64_t>(timeoutMs) : 0;
    SDL_Event e;
    while (mPending.empty()) {
        // A due ExitSizeMove counts as waiting although it is not in mPending; Peek builds it when
        // SDL has nothing more.
        if (mTranslator.HasExitSizeMove())
            return true;
        int got;
        if (timeoutMs < 0) {
            got = SDL_WaitEvent(&e);
        } else {
            uint64_t now = SDL_GetTicks64();
            // A timeout of 0, or one used up by events without a message, still polls, so an event
            // already queued is found.
            if (now >= deadline)
                got = SDL_PollEvent(&e);
            else
                got = SDL_WaitEventTimeout(&e, static_cast<int>(deadline - now));
        }
        if (!got)
            return false;
        NoteUnmap(e);
        mTranslator.Translate(e, mPending);
    }
    return true;
}

bool MessagePump::Dispatch(const Message& message)
{
    if (message.id == MessageId::Quit)
        return false;
    Window* window = Window::FromId(message.windowId);
    return window && window->Send(message);
}

bool MessagePump::IsQuitWaiting()
{
    if (!mReady)
        return false;
    // Translated messages have left SDL's queue, so both queues have to be searched.
    for (const Message& m : mPending)
        if (m.id == MessageId::Close || m.id == MessageId::Quit)
            return true;
    AnnounceLostWindows();
    // SDL_PeepEvents sees only what is already queued; pumping first gathers what the system
    // holds.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0 ||
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, MessageTranslator::QuitEventType(),
                       MessageTranslator::QuitEventType()) > 0)
        return true;
    SDL_Event events[64];
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE)
            return true;
    return false;
}

bool MessagePump::PostQuit(int exitCode)
{
    if (!VideoSystem::IsUp())
        return false;
    SDL_Event e{};
    e.type = MessageTranslator::QuitEventType();
    e.user.code = exitCode;
    // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on failure.
    return SDL_PushEvent(&e) == 1;
}

}  // namespace platform
