#pragma once
// What the audio frame calls in sound code that is not built yet (the live sounds and the sweep of
// sound memory), and where it reads the scene's audio settings, which belong to the scene module.
// The defaults do nothing, or read the settings the audio system keeps itself.

#include "sound/SoundSystem.h"

#include <cstdint>
#include <functional>

struct SoundSeams {
    std::function<void()> UpdateAllSounds;
    // Frees sound data no sound uses while sound memory runs high (always when forced); the bytes freed.
    std::function<int32_t(bool force)> FreeSoundMemory;
    std::function<SceneAudioSettings()> GetSceneAudioSettings;

    static SoundSeams& Get();
    // Puts every entry back to its default.
    static void Reset();
};
