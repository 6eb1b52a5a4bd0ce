#pragma once
// Engine code that holds engine objects may run scripts in the middle of its work: a frame step's
// walk, a callback it dispatches, a finaliser the collector runs, a key-change pass, an agent's
// set-up, a load, an engine function a script called. A script's request to free or remove an
// engine object made then would pull the object from under that code, so the request waits in one
// queue that the frame drains where no such code runs. Each such entry point opens a Walk; the
// requests ask IsWalking. Main thread only.

#include <cstddef>
#include <functional>

class DeferredRemovals {
public:
    // Engine code that holds engine objects while scripts may run inside it. Leaving puts back
    // the depth found on entry: a script error that jumped over the end of an inner entry (the
    // script runtime unwinds with a jump) is mended here.
    class Walk {
    public:
        Walk() : mSavedDepth(sDepth++) {}
        ~Walk() { sDepth = mSavedDepth; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

    private:
        int mSavedDepth;
    };

    // Puts back, on leaving, the depth found on entry without counting itself: around the engine's
    // own protected calls into scripts, and the script frame's thread steps, whose requests act at
    // once.
    class Mend {
    public:
        Mend() : mSavedDepth(sDepth) {}
        ~Mend() { sDepth = mSavedDepth; }
        Mend(const Mend&) = delete;
        Mend& operator=(const Mend&) = delete;

    private:
        int mSavedDepth;
    };

    // For entries that cannot hold a scope (the engine functions' common entry, the script
    // runtime's finaliser hook): paired calls.
    static void Enter() { ++sDepth; }
    static void Leave()
    {
        if (sDepth > 0)
            --sDepth;
    }

    static bool IsWalking() { return sDepth > 0; }
    static int GetDepth() { return sDepth; }

    // Runs the request at once when no walk is active; otherwise queues it. True when it ran.
    static bool Request(std::function<void()> request);
    // Serves, in order, the requests queued before the call; those they make wait for the next
    // drain, so requests that beget requests cannot hold the frame. Nothing happens inside a walk.
    static void Drain();
    // Forgets every queued request: no script is left to see them done (shutdown, restart).
    static void Clear();
    static size_t GetQueuedCount();

private:
    // Per thread: a walk on another thread (a sound decode that loads) says nothing of the main one.
    static inline thread_local int sDepth = 0;
};
