#pragma once
// The sound card, through an SDL2 audio device at 44.1 kHz, 16-bit stereo; the device's own
// thread mixes as it needs samples. SDL's "dummy" driver serves headless runs.

#include "audio/AudioOutput.h"

#include <cstdint>

namespace audio {

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;

    bool Start(AudioMixer& mixer, std::string& problem) override;
    void Stop() override;
    std::string GetName() const override;

private:
    static void Pull(void* user, uint8_t* stream, int length);

    AudioMixer* mpMixer = nullptr;
    uint32_t mDevice = 0;
    bool mbSubsystem = false;
    std::string mDriver;
};

} // namespace audio
