#pragma once
// What sound code calls in other rooms, and the sound code's own steps that tests watch or
// replace: the live sounds the audio frame updates, the scene's audio settings, the global time
// scale (the application's), a chore resource's perform context (the chore code's) and the sounds
// a chore plays. Empty until the engine's install path fills them.

#include "sound/SoundSystem.h"

#include "foundation/Symbol.h"

#include <cstdint>
#include "foundation/Seam.h"

class AnimationValueInterfaceBase;
class PlaybackController;
class SoundData;
template <class T>
class Handle;

struct SoundSeams {
    Seam<void()> UpdateAllSounds;
    // Frees sound data no sound uses while sound memory runs high (always when forced); the bytes freed.
    Seam<int32_t(bool force)> FreeSoundMemory;
    Seam<SceneAudioSettings()> GetSceneAudioSettings;
    // The audio layer's sound memory in use, in bytes.
    Seam<int32_t()> GetSoundMemoryInUse;
    // The engine's global time scale (the application's); sounds fall silent in slow time.
    Seam<float()> GetGlobalTimeScale;

    // A chore resource's perform context (the chore code's): the child controller the chore
    // instance made for the resource (null without one), and the named value of the resource's
    // control animation (null without one).
    Seam<PlaybackController*(void* context)> GetPerformController;
    Seam<AnimationValueInterfaceBase*(void* context, Symbol name)> FindPerformAnimatedValue;
    // The sounds code's: makes a sound on the data, plays it under the controller with the pitch
    // source and leaves it in the controller's object list, which owns it from then on.
    Seam<bool(const Handle<SoundData>& data, PlaybackController* controller,
                       AnimationValueInterfaceBase* pitch)>
        PlaySoundInChore;

    static SoundSeams& Get();
    // Fills the entries that the sound code serves itself (the engine's install path calls it;
    // the others are filled by the rooms that serve them).
    static void Install();
    // Empties every entry.
    static void Reset();
};
