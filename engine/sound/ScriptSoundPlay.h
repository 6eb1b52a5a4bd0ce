#pragma once
// What the sound, audio and voice script functions share: the sound data an argument names, and
// the one way they all play it (a new controller from the pool with a Sound under it).

#include "resources/HandleBase.h"

struct lua_State;
class MetaClassDescription;
class PlaybackController;
class SoundData;

namespace ScriptSoundPlay {

struct Request {
    const char* mpFunction;    // the script function's name, for its console lines
    const char* mpExtension;  // given to a name argument, replacing its own
    bool mbFadeIn;             // the third argument is a fade-in time (else a voice flag)
    bool mbAnonymous;          // the sound's name in the controller's list: anonymous, or empty
};

// The cache entry a script value names when it holds (or will hold) an object of exactly type:
// a name (with its extension replaced when extension is given) or a resource's script object.
// Null for anything else; nothing is reported.
Ptr<HandleObjectInfo> ToEntry(lua_State* L, int index, MetaClassDescription* type, const char* extension);

// Reads (name, contribution = 1, fade-in seconds = 0 or voice flag = false) and clears the stack.
// Null, with one console line naming the file and the reason, when there is no sound to play (no
// such file, a file the audio layer cannot open or decode, an argument that names no sound);
// otherwise the started controller, which the sound keeps alive until it completes.
PlaybackController* Play(lua_State* L, const Request& request);

// Pushes the controller as its script object (nil for null).
void PushController(lua_State* L, PlaybackController* controller);

} // namespace ScriptSoundPlay
