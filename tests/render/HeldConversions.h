#pragma once
// TextureConvert's conversions watched and held at their start: every conversion notes the thread
// it runs on, and one of a picture whose name ends "held.png" waits there until it is let go or
// told to stop (its drop), as a conversion that takes seconds would. A hold that nothing ends gives
// up after minutes, only so that a test that fails does not stand still for good.
#include "render/textures/TextureConvertQueue.h"

#include "image/Stop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HeldConversions {
public:
    HeldConversions()
    {
        State& s = Get();
        {
            std::lock_guard lock(s.mutex);
            s.released = false;
            s.holding = s.stopped = 0;
            s.threads.clear();
        }
        TextureConvertQueue::SetConversionGateForTest(&At);
    }
    ~HeldConversions()
    {
        Release();
        TextureConvertQueue::SetConversionGateForTest(nullptr);
    }

    // Waits (minutes at most) until a held conversion has begun; false if none did.
    bool WaitUntilHeld()
    {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        return s.changed.wait_for(lock, std::chrono::minutes(2), [&] { return s.holding > 0; });
    }
    // Waits (minutes at most) until no held conversion is left inside the hold; false if one is.
    bool WaitUntilLeft()
    {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        return s.changed.wait_for(lock, std::chrono::minutes(2), [&] { return s.holding == 0; });
    }
    void Release()
    {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        s.released = true;
        s.changed.notify_all();
    }
    // Conversions whose hold ended because they were told to stop.
    int Stopped()
    {
        std::lock_guard lock(Get().mutex);
        return Get().stopped;
    }
    // The threads the conversions ran on, in order.
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(Get().mutex);
        return Get().threads;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        int holding = 0;
        int stopped = 0;
        std::vector<std::thread::id> threads;
    };
    static State& Get()
    {
        static State state;
        return state;
    }
    static void At(const std::string& hostImage)
    {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        s.threads.push_back(std::this_thread::get_id());
        const std::string held = "held.png";
        if (hostImage.size() < held.size() || hostImage.compare(hostImage.size() - held.size(), held.size(), held) != 0)
            return;
        ++s.holding;
        s.changed.notify_all();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!s.released && !image::StopAsked() && std::chrono::steady_clock::now() < giveUp)
            s.changed.wait_for(lock, std::chrono::milliseconds(1));
        s.stopped += image::StopAsked() ? 1 : 0;
        --s.holding;
        s.changed.notify_all();
    }
};
