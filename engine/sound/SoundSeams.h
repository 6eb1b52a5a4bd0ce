#pragma once
// What the audio frame calls in sound code that is not built yet (the live sounds and the sweep of
// sound memory), and where it reads the scene's audio settings, which belong to the scene module.
// The defaults do nothing, or read the settings the audio system keeps itself.

#include <cstdint>
#include <functional>

// The engine-wide scene audio settings as the audio frame reads them: five volume factors
// (master, voice, sound effects, music, ambient) and the reverb preset. A negative value, or a
// preset outside the table, leaves the audio system's own unchanged.
struct SceneAudioSettings {
    float mVolume[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mReverbPreset = 0;
};

struct SoundSeams {
    std::function<void()> UpdateAllSounds;
    // Frees sound data no sound uses while sound memory runs high (always when forced); the bytes freed.
    std::function<int32_t(bool force)> FreeSoundMemory;
    std::function<SceneAudioSettings()> GetSceneAudioSettings;

    static SoundSeams& Get();
    // Puts every entry back to its default.
    static void Reset();
};
