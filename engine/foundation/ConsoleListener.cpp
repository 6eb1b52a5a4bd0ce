#include "foundation/ConsoleListener.h"

#include <atomic>
#include <mutex>

namespace {
// Recursive so that a listener may itself write to the console.
std::recursive_mutex& ListenerMutex()
{
    // Never destroyed: exit-time destructors of other globals may still report.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

ConsoleListener* gpFirstListener = nullptr;
// Read without the lock by writers deciding whether to make a line at all.
std::atomic<bool> gbAnyListener{false};
}

ConsoleListener::ConsoleListener()
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    mpNextListener = gpFirstListener;
    gpFirstListener = this;
    gbAnyListener.store(true, std::memory_order_relaxed);
}

ConsoleListener::~ConsoleListener()
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    for (ConsoleListener** link = &gpFirstListener; *link != nullptr; link = &(*link)->mpNextListener) {
        if (*link == this) {
            *link = mpNextListener;
            break;
        }
    }
    gbAnyListener.store(gpFirstListener != nullptr, std::memory_order_relaxed);
}

bool ConsoleListener::AnyListening()
{
    return gbAnyListener.load(std::memory_order_relaxed);
}

void ConsoleListener::NotifyAll(int level, const char* channel, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    for (ConsoleListener* l = gpFirstListener; l != nullptr; l = l->mpNextListener)
        l->OnConsoleLine(level, channel, text);
}
