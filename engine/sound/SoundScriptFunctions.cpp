// The sound script functions: sound files played straight from scripts under a controller of
// their own, and their pitch. Names are looked for as "dsp" first, then as every kind of sound.
#include "sound/ScriptSoundPlay.h"
#include "sound/Sound.h"

#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

constexpr ScriptSoundPlay::Request kSoundPlay{"SoundPlay", "dsp", true, false};
constexpr ScriptSoundPlay::Request kSoundPlayNoReturn{"SoundPlayNoReturn", "dsp", true, false};
constexpr ScriptSoundPlay::Request kSoundPlayAndWait{"SoundPlayAndWait", "dsp", true, false};

// SoundPlay(name [, contribution = 1 [, fade-in seconds]]) → the controller, or nil; the
// contribution is the volume, 0 to 1. The sound plays in the "sfx" group until ControllerSetMusic
// and its like move it.
int luaSoundPlay(lua_State* L)
{
    ScriptSoundPlay::PushController(L, ScriptSoundPlay::Play(L, kSoundPlay));
    return 1;
}

// SoundPlayNoReturn(sound name or resource [, contribution = 1 [, fade-in seconds]]) → nothing;
// plays the sound. A missing or unplayable sound is a console line naming the file and the reason.
int luaSoundPlayNoReturn(lua_State* L)
{
    ScriptSoundPlay::Play(L, kSoundPlayNoReturn);
    return 0;
}

// SoundPlayAndWait(sound name or resource [, contribution = 1 [, fade-in seconds]]) → the
// controller, once the sound has ended (the thread sleeps until then); nothing, with a console
// line, when the sound is missing or cannot play.
int luaSoundPlayAndWait(lua_State* L)
{
    PlaybackController* controller = ScriptSoundPlay::Play(L, kSoundPlayAndWait);
    if (controller == nullptr)
        return 0;
    ScriptSoundPlay::PushController(L, controller);
    return ScriptManager::YieldUntilControllerEnds(L, controller, kSoundPlayAndWait.mpFunction, 1);
}

// The controller a script value stands for: its own script object, or a resource holding one.
PlaybackController* ToController(lua_State* L, int index)
{
    if (!lua_istable(L, index))
        return nullptr;
    ScriptObject* record = ScriptManager::ToScriptObject(L, index, true);
    if (record == nullptr)
        return nullptr;
    MetaClassDescription* controllerType = GetMetaClassDescription<PlaybackController>();
    if (record->mpObjectDescription == controllerType)
        return static_cast<PlaybackController*>(record->mpObject);
    if (record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription()) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry != nullptr && entry->GetClassDescription() == controllerType)
            return static_cast<PlaybackController*>(entry->GetObjectLoading());
    }
    return nullptr;
}

// SoundSetPitch(controller, pitch): only the sound that SoundPlay put under the empty name.
int luaSoundSetPitch(lua_State* L)
{
    PlaybackController* controller = ToController(L, 1);
    const float pitch = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (controller == nullptr)
        return 0;
    if (Sound* sound = controller->GetObject<Sound>(Symbol(), false))
        sound->mPitch = pitch;
    return 0;
}

ScriptFunctionGroup sSoundGroup;
ScriptRegistration sSoundPlay(sSoundGroup, luaSoundPlay, "SoundPlay");
ScriptRegistration sSoundPlayNoReturn(sSoundGroup, luaSoundPlayNoReturn, "SoundPlayNoReturn");
ScriptRegistration sSoundPlayAndWait(sSoundGroup, luaSoundPlayAndWait, "SoundPlayAndWait");
ScriptRegistration sSoundSetPitch(sSoundGroup, luaSoundSetPitch, "SoundSetPitch");

} // namespace
