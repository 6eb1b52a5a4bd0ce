#pragma once
// The sound card, through an SDL2 audio device at 44.1 kHz, 16-bit stereo; the device's own
// thread mixes as it needs samples. SDL's "dummy" driver serves headless runs.

#include "audio/AudioOutput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;

namespace audio {

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;

    bool Start(AudioMixer& mixer, std::string& problem) override;
    bool Stop() override;
    std::string GetName() const override;
    // The frames pulled before the latest pull, and of that pull as much as the time since it
    // has played: the device pulls a block at a time and plays it in real time.
    uint64_t GetPlayedFrames() const override;
    // Waits (a short while at most) for the device to pull the frames, then as long again as the
    // device holds before it plays them.
    bool Drain(uint32_t frames) override;
    // A device that was removed (SDL says so by an event, or its status) is opened again, at once
    // and then every kRetrySeconds of updates until it opens.
    bool Advance(float seconds) override;
    bool TakeNotice(std::string& text, bool& lost) override;
    // The first pull after this fades in over kFadeInFrames: a device that takes over a mix
    // already playing (one opened again, or late) would start mid-waveform, with a click.
    void FadeInNextPull() { mFadeInLeft = kFadeInFrames; }

    static constexpr float kRetrySeconds = 0.5f;
    static constexpr int32_t kFadeInFrames = 176;  // 4 ms

private:
    static void Pull(void* user, uint8_t* stream, int length);
    static int WatchEvents(void* user, SDL_Event* event);
    // Opens the default device and starts it pulling; 0 and the reason when it cannot.
    uint32_t OpenDevice(std::string& problem);

    AudioMixer* mpMixer = nullptr;
    mutable std::mutex mClockLock;
    uint64_t mPulledBefore = 0;  // frames of the pulls before the latest
    uint32_t mLatestFrames = 0;
    std::chrono::steady_clock::time_point mLatestAt;
    uint32_t mDevice = 0;
    bool mbSubsystem = false;
    bool mbWatching = false;
    std::string mDriver;
    // Frames the device holds between a pull and its sound: the fade of a quit waits this long.
    uint32_t mDeviceFrames = 0;
    std::atomic<uint32_t> mWatched{0};  // the device the event watch listens for
    std::atomic<bool> mbRemoved{false};  // set by SDL's event thread, or whoever pushed the event
    std::atomic<int32_t> mFadeInLeft{0};  // frames of the fade-in still to apply, by the pulls
    bool mbLost = false;
    float mRetryIn = 0.0f;
    std::vector<std::pair<std::string, bool>> mNotices;  // what to tell, and whether it is a loss
};

} // namespace audio
