#pragma once
// The engine's one audio system: the audio layer's system, its sound memory pool, its file access
// through the engine's file system, and the four channel groups "voice", "music", "ambient" and
// "sfx" under the master group. Once a frame UpdateAudio applies the temporary mute, the reverb
// preset and the five volumes (mix x preference x scene) and lets the layer run.

#include "scene/SceneAudioSettings.h"

#include <cstdint>

namespace audio {
class AudioSystem;
class ChannelGroup;
}

// The targets of the volume factors, in the order of the preference keys.
enum AudioTarget : int32_t {
    kAudioMaster = 0,
    kAudioVoice = 1,
    kAudioSfx = 2,
    kAudioMusic = 3,
    kAudioAmbient = 4,
    kAudioTargetCount = 5,
};

// Three factors per target; the volume a group gets is their product.
struct AudioVolumeFactors {
    float mPreference[kAudioTargetCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float mMix[kAudioTargetCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float mScene[kAudioTargetCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

// The sound memory pool: 15 MB plus the pool's control structure.
constexpr uint32_t kAudioPoolBytes = 0xF00000;

// True when the system is set up, also when it already was and when no device opened (the game
// then plays silent); false only when the pool or the layer cannot be had at all.
bool InitializeAudio();
void ShutdownAudio();
// One audio frame; frameTime paces a capture. Returns the bytes the sound-memory check freed.
int32_t UpdateAudio(float frameTime);

void SetMasterVolume(float volume);
float GetMasterVolume();  // 1.0 without a system
void SetAudioPaused(bool paused);
bool IsAudioPaused();
bool IsAudioMuted();
// Cancels a temporary mute; the layer's result code (0 without a system).
int32_t SetAudioMuted(bool muted);
// While the game window is inactive every sound's channel stays paused (Sound::PauseAllSounds),
// whatever its controller asks; ShutdownAudio lets go.
void SetAllSoundsPaused(bool paused);
bool AreAllSoundsPaused();
// The output's frames played so far, less those played while every sound was paused: the clock of
// what plays beside the sounds (a movie), which holds its place with them. 0 without a system.
uint64_t GetUnpausedPlayedFrames();
// Mutes for frames audio frames, then restores the mute state from before the first request; a
// shorter request never shortens a running one.
void MuteAudioForFrames(int32_t frames);
void ResetAudioMute();

// The factor stores of the preference and mix keys, and the scene keys' (negative values ignored).
void SetAudioPreferenceVolume(AudioTarget target, float volume);
void SetAudioMixVolume(AudioTarget target, float volume);
void SetSceneAudioVolume(AudioTarget target, float volume);
// Indexes outside the reverb preset table are ignored: the previous preset stays.
void SetSceneReverbPreset(int32_t index);
const AudioVolumeFactors& GetAudioVolumeFactors();
int32_t GetCurrentReverbPreset();
// The scene audio record as the scene keys left it.
SceneAudioSettings GetSceneKeysAudioSettings();

// The frame time of the latest audio frame.
float GetAudioFrameTime();
// Null while no system is set up.
audio::AudioSystem* GetAudioSystem();
audio::ChannelGroup* GetAudioChannelGroup(AudioTarget target);
// Set when sound memory ran out since the last audio frame.
bool IsAudioOutOfMemory();
