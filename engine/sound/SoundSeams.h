#pragma once
// What sound code calls in code that is not built yet, and where it reads values that belong to
// other modules: the live sounds the audio frame updates, the scene's audio settings, the global
// time scale, a chore resource's perform context and the sounds a chore plays. The defaults are
// the sound code's own, or read what the audio system and the audio layer keep themselves; the
// global time scale is 1 until the application hands over its own, and no chore has a context.

#include "sound/SoundSystem.h"

#include "foundation/Symbol.h"

#include <cstdint>
#include <functional>

class AnimationValueInterfaceBase;
class PlaybackController;
class SoundData;
template <class T>
class Handle;

struct SoundSeams {
    std::function<void()> UpdateAllSounds;
    // Frees sound data no sound uses while sound memory runs high (always when forced); the bytes freed.
    std::function<int32_t(bool force)> FreeSoundMemory;
    std::function<SceneAudioSettings()> GetSceneAudioSettings;
    // The audio layer's sound memory in use, in bytes.
    std::function<int32_t()> GetSoundMemoryInUse;
    // The engine's global time scale (the application's); sounds fall silent in slow time.
    std::function<float()> GetGlobalTimeScale;

    // A chore resource's perform context (the chore code's): the child controller the chore
    // instance made for the resource (null without one), and the named value of the resource's
    // control animation (null without one).
    std::function<PlaybackController*(void* context)> GetPerformController;
    std::function<AnimationValueInterfaceBase*(void* context, Symbol name)> FindPerformAnimatedValue;
    // The sounds code's: makes a sound on the data, plays it under the controller with the pitch
    // source and leaves it in the controller's object list, which owns it from then on.
    std::function<bool(const Handle<SoundData>& data, PlaybackController* controller,
                       AnimationValueInterfaceBase* pitch)>
        PlaySoundInChore;

    static SoundSeams& Get();
    // Puts every entry back to its default.
    static void Reset();
};
