#include "audio/SdlAudioOutput.h"

#include "audio/AudioMixer.h"

#include <SDL.h>

#include <algorithm>

namespace audio {

SdlAudioOutput::~SdlAudioOutput() { Stop(); }

bool SdlAudioOutput::Start(AudioMixer& mixer, std::string& problem)
{
    Stop();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = SDL_GetError();
        return false;
    }
    mbSubsystem = true;
    mpMixer = &mixer;
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        problem = SDL_GetError();
        Stop();
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    mDriver = driver ? driver : "";
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void SdlAudioOutput::Stop()
{
    if (mDevice != 0) {
        SDL_CloseAudioDevice(mDevice);
        mDevice = 0;
    }
    if (mbSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mbSubsystem = false;
    }
    mpMixer = nullptr;
}

uint64_t SdlAudioOutput::GetPlayedFrames() const
{
    std::lock_guard<std::mutex> lock(mClockLock);
    const auto since = std::chrono::steady_clock::now() - mLatestAt;
    const int64_t played =
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() * AudioMixer::kRate / 1000000;
    return mPulledBefore + uint64_t(std::clamp<int64_t>(played, 0, mLatestFrames));
}

void SdlAudioOutput::Drain(uint32_t frames)
{
    if (mDevice == 0 || frames == 0)
        return;
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(mClockLock);
        target = mPulledBefore + mLatestFrames + frames;
    }
    // A device that stopped pulling (a stalled or lost sound card) keeps the shutdown waiting no longer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(mClockLock);
            if (mPulledBefore + mLatestFrames >= target)
                return;
        }
        SDL_Delay(2);
    }
}

std::string SdlAudioOutput::GetName() const { return "sdl (" + mDriver + ")"; }

void SdlAudioOutput::Pull(void* user, uint8_t* stream, int length)
{
    SdlAudioOutput* output = static_cast<SdlAudioOutput*>(user);
    const int32_t frames = length / 4;
    output->mpMixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
    std::lock_guard<std::mutex> lock(output->mClockLock);
    output->mPulledBefore += output->mLatestFrames;
    output->mLatestFrames = uint32_t(frames > 0 ? frames : 0);
    output->mLatestAt = std::chrono::steady_clock::now();
}

} // namespace audio
