#pragma once
// The message queue of the main thread: SDL events translated into window messages, taken one at
// a time (Peek), waited for (Wait) and handed to their window (Dispatch). One pump per process.

#include "window/Message.h"
#include "window/MessageTranslator.h"

#include <deque>
#include <string>

namespace platform {

class MessagePump {
public:
    MessagePump();
    ~MessagePump();
    MessagePump(const MessagePump&) = delete;
    MessagePump& operator=(const MessagePump&) = delete;

    // False when SDL could not start its event queue; every call then finds no message.
    bool IsReady() const { return mReady; }
    const std::string& GetError() const { return mError; }

    // Removes the next message into `out`; false at once when none is waiting.
    bool Peek(Message& out);
    // Blocks until a message is waiting (it stays queued for Peek). A negative timeout waits for
    // ever; false when the time ran out first or the pump is not ready.
    bool Wait(int timeoutMs = -1);

    // Hands the message to its window's procedure (and the default treatment). False when the
    // window is gone or nobody handled it; Quit has no window and is never dispatched.
    static bool Dispatch(const Message& message);
    // Queues Quit behind everything already waiting; callable from any thread.
    static bool PostQuit(int exitCode);
    // Whether a request to end is waiting in the queue (a window's close, a quit), looked at
    // without taking anything out: for code that holds the main thread and cannot pump. Main
    // thread only.
    bool IsQuitWaiting();

private:
    static void AnnounceLostWindows();
    static void NoteUnmap(const SDL_Event& e);

    MessageTranslator mTranslator;
    std::deque<Message> mPending;
    bool mReady = false;
    std::string mError;
};

}  // namespace platform
