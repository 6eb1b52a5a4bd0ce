#include "foundation/DebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Listeners may be added on one thread while a worker reports a failure on another; a listener
// that itself writes debug output must not deadlock, hence the recursive mutex.
std::recursive_mutex& ListenerMutex()
{
    // Never destroyed: exit-time destructors of other globals may still report.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

DebugOutputListener* gpFirstListener = nullptr;
std::atomic<bool> gEcho{true};
}

DebugOutputListener::DebugOutputListener()
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    mpNextListener = gpFirstListener;
    gpFirstListener = this;
}

DebugOutputListener::~DebugOutputListener()
{
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    for (DebugOutputListener** link = &gpFirstListener; *link != nullptr; link = &(*link)->mpNextListener) {
        if (*link == this) {
            *link = mpNextListener;
            break;
        }
    }
}

void DebugOutputString(const char* text)
{
    if (text == nullptr)
        return;
    if (gEcho.load(std::memory_order_relaxed)) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    std::lock_guard<std::recursive_mutex> lock(ListenerMutex());
    for (DebugOutputListener* l = gpFirstListener; l != nullptr; l = l->mpNextListener)
        l->OnDebugOutput(text);
}

void DebugOutputSetEcho(bool toStderr)
{
    gEcho.store(toStderr, std::memory_order_relaxed);
}

bool DebugOutputGetEcho()
{
    return gEcho.load(std::memory_order_relaxed);
}
