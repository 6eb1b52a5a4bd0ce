#pragma once
// The scene's share of the audio mix, one record for the whole engine: the scene module's key
// callbacks write it (a negative value leaves a setting as it was, so a scene that sets nothing
// keeps what the scene before it chose; the last scene whose callback ran wins), and the audio
// frame reads it. Main thread only.

#include <cstdint>

struct SceneAudioSettings {
    float mMaster = 1.0f;
    float mVoice = 1.0f;
    float mSFX = 1.0f;
    float mMusic = 1.0f;
    float mAmbient = 1.0f;
    int32_t mReverbPreset = 0;
    float mReverbScale = 1.0f;

    static SceneAudioSettings& Get();
    // Back to the initial values (restart, tests).
    static void Reset() { Get() = SceneAudioSettings(); }
};
