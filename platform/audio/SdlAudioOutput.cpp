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
    mDevice = OpenDevice(problem);
    if (mDevice == 0) {
        Stop();
        return false;
    }
    mWatched = mDevice;
    SDL_AddEventWatch(WatchEvents, this);
    mbWatching = true;
    return true;
}

uint32_t SdlAudioOutput::OpenDevice(std::string& problem)
{
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        problem = SDL_GetError();
        return 0;
    }
    mDeviceFrames = have.samples;
    const char* driver = SDL_GetCurrentAudioDriver();
    mDriver = driver ? driver : "";
    SDL_PauseAudioDevice(device, 0);
    return device;
}

bool SdlAudioOutput::Stop()
{
    if (mbWatching) {
        SDL_DelEventWatch(WatchEvents, this);
        mbWatching = false;
    }
    if (mDevice != 0) {
        SDL_CloseAudioDevice(mDevice);
        mDevice = 0;
    }
    if (mbSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mbSubsystem = false;
    }
    mpMixer = nullptr;
    return true;
}

int SdlAudioOutput::WatchEvents(void* user, SDL_Event* event)
{
    auto* output = static_cast<SdlAudioOutput*>(user);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
        event->adevice.which == output->mWatched.load())
        output->mbRemoved = true;
    return 1;
}

bool SdlAudioOutput::Advance(float seconds)
{
    if (!mpMixer)
        return true;
    if (!mbLost && (mbRemoved.exchange(false) ||
                    (mDevice != 0 && SDL_GetAudioDeviceStatus(mDevice) == SDL_AUDIO_STOPPED))) {
        // The device is gone (a sound card unplugged, the sound server restarted): what it held is
        // lost; the mix waits where it is until a device takes it again.
        mbLost = true;
        mRetryIn = 0.0f;
        if (mDevice != 0) {
            SDL_CloseAudioDevice(mDevice);
            mDevice = 0;
        }
        mNotices.emplace_back("the sound output (" + mDriver + ") was lost; opening it again", true);
    }
    if (!mbLost)
        return true;
    mRetryIn -= seconds > 0.0f ? seconds : 0.0f;
    if (mRetryIn > 0.0f)
        return true;
    std::string problem;
    // Set before the device runs: its first pull takes over the mix where it stood.
    FadeInNextPull();
    mDevice = OpenDevice(problem);
    if (mDevice == 0) {
        mFadeInLeft = 0;
        mRetryIn = kRetrySeconds;
        return true;
    }
    mbLost = false;
    mWatched = mDevice;
    mbRemoved = false;
    mNotices.emplace_back("the sound output was opened again: " + GetName(), false);
    return true;
}

bool SdlAudioOutput::TakeNotice(std::string& text, bool& lost)
{
    if (mNotices.empty())
        return false;
    text = std::move(mNotices.front().first);
    lost = mNotices.front().second;
    mNotices.erase(mNotices.begin());
    return true;
}

uint64_t SdlAudioOutput::GetPlayedFrames() const
{
    std::lock_guard<std::mutex> lock(mClockLock);
    const auto since = std::chrono::steady_clock::now() - mLatestAt;
    const int64_t played =
        std::chrono::duration_cast<std::chrono::microseconds>(since).count() * AudioMixer::kRate / 1000000;
    return mPulledBefore + uint64_t(std::clamp<int64_t>(played, 0, mLatestFrames));
}

bool SdlAudioOutput::Drain(uint32_t frames)
{
    // A device that stops pulling is not a failure of the drain: it plays on its own time.
    if (mDevice == 0 || frames == 0)
        return true;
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
            if (mPulledBefore + mLatestFrames >= target) {
                // Pulled is not played: the device plays what it took over its own buffer's time,
                // and a close before that cuts the fade off as a click.
                SDL_Delay(uint32_t((uint64_t(mLatestFrames) + mDeviceFrames) * 1000 / AudioMixer::kRate) + 1);
                return true;
            }
        }
        SDL_Delay(2);
    }
    return true;
}

std::string SdlAudioOutput::GetName() const { return "sdl (" + mDriver + ")"; }

void SdlAudioOutput::Pull(void* user, uint8_t* stream, int length)
{
    SdlAudioOutput* output = static_cast<SdlAudioOutput*>(user);
    const int32_t frames = length / 4;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    output->mpMixer->Mix(samples, frames);
    if (int32_t left = output->mFadeInLeft.load(std::memory_order_relaxed); left > 0) {
        const int32_t ramp = std::min(left, frames);
        for (int32_t i = 0; i < ramp; ++i) {
            const float gain = float(kFadeInFrames - left + i) / float(kFadeInFrames);
            samples[2 * i] = int16_t(float(samples[2 * i]) * gain);
            samples[2 * i + 1] = int16_t(float(samples[2 * i + 1]) * gain);
        }
        output->mFadeInLeft.store(left - ramp, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(output->mClockLock);
    output->mPulledBefore += output->mLatestFrames;
    output->mLatestFrames = uint32_t(frames > 0 ? frames : 0);
    output->mLatestAt = std::chrono::steady_clock::now();
}

} // namespace audio
