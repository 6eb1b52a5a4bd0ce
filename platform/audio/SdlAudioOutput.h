#pragma once
// The sound card, through an SDL2 audio device at 44.1 kHz, 16-bit stereo; the device's own
// thread mixes as it needs samples. SDL's "dummy" driver serves headless runs.

#include "audio/AudioOutput.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace audio {

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;

    bool Start(AudioMixer& mixer, std::string& problem) override;
    void Stop() override;
    std::string GetName() const override;
    // The frames pulled before the latest pull, and of that pull as much as the time since it
    // has played: the device pulls a block at a time and plays it in real time.
    uint64_t GetPlayedFrames() const override;
    // Waits (a short while at most) for the device to pull the frames.
    void Drain(uint32_t frames) override;

private:
    static void Pull(void* user, uint8_t* stream, int length);

    AudioMixer* mpMixer = nullptr;
    mutable std::mutex mClockLock;
    uint64_t mPulledBefore = 0;  // frames of the pulls before the latest
    uint32_t mLatestFrames = 0;
    std::chrono::steady_clock::time_point mLatestAt;
    uint32_t mDevice = 0;
    bool mbSubsystem = false;
    std::string mDriver;
};

} // namespace audio
