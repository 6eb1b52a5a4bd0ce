#pragma once
// Closes SDL audio devices on threads of their own. SDL's close waits for the device's thread,
// which a driver that stands still (a frozen sound server) or a mix that does may hold for good;
// whoever closes waits only as long as it chooses, and what the device's thread reaches is kept
// alive until the close has ended.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace audio {

class DeviceCloser {
public:
    // Begins closing the device; keep (what its callback reaches) lives until the close ends.
    void Close(uint32_t device, std::shared_ptr<void> keep);
    // Waits for every close begun to end, until the deadline at most; false when one has not.
    bool WaitAll(std::chrono::steady_clock::time_point until);
    // Whether a close begun has not ended yet.
    bool IsClosing() const;

private:
    struct State {
        std::mutex lock;
        std::condition_variable ended;
        int pending = 0;
    };
    std::shared_ptr<State> mpState = std::make_shared<State>();
};

} // namespace audio
