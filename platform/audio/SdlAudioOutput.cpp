#include "audio/SdlAudioOutput.h"

#include "audio/AudioMixer.h"

#include <SDL.h>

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

std::string SdlAudioOutput::GetName() const { return "sdl (" + mDriver + ")"; }

void SdlAudioOutput::Pull(void* user, uint8_t* stream, int length)
{
    SdlAudioOutput* output = static_cast<SdlAudioOutput*>(user);
    output->mpMixer->Mix(reinterpret_cast<int16_t*>(stream), length / 4);
}

} // namespace audio
