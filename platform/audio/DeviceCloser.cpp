#include "audio/DeviceCloser.h"

#include <SDL.h>

#include <system_error>
#include <thread>

namespace audio {

void DeviceCloser::Close(uint32_t device, std::shared_ptr<void> keep)
{
    if (device == 0)
        return;
    std::shared_ptr<State> state = mpState;
    {
        std::lock_guard<std::mutex> lock(state->lock);
        ++state->pending;
    }
    auto close = [device, state, keep = std::move(keep)]() mutable {
        SDL_CloseAudioDevice(device);
        keep.reset();
        std::lock_guard<std::mutex> lock(state->lock);
        --state->pending;
        state->ended.notify_all();
    };
    try {
        // Nobody joins it: a close that never ends must not hold its closer.
        std::thread(close).detach();
    } catch (const std::system_error&) {
        close();  // no thread to be had: closed here, as SDL would
    }
}

bool DeviceCloser::WaitAll(std::chrono::steady_clock::time_point until)
{
    std::unique_lock<std::mutex> lock(mpState->lock);
    return mpState->ended.wait_until(lock, until, [this] { return mpState->pending == 0; });
}

bool DeviceCloser::IsClosing() const
{
    std::lock_guard<std::mutex> lock(mpState->lock);
    return mpState->pending > 0;
}

} // namespace audio
