// The audio and voice script functions: audio files and voice clips played straight from scripts
// under a controller of their own, and the length of a clip.
#include "sound/ScriptSoundPlay.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/VoiceData.h"

#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <memory>

namespace {

constexpr ScriptSoundPlay::Request kAudioPlay{"AudioPlay", "aud", true, true};
constexpr ScriptSoundPlay::Request kAudioPlayAndWait{"AudioPlayAndWait", "aud", true, true};
constexpr ScriptSoundPlay::Request kVoicePlay{"VoicePlay", "vox", false, true};
constexpr ScriptSoundPlay::Request kVoicePlayAndWait{"VoicePlayAndWait", "vox", false, true};

int PlayAndReturn(lua_State* L, const ScriptSoundPlay::Request& request)
{
    ScriptSoundPlay::PushController(L, ScriptSoundPlay::Play(L, request));
    return 1;
}

int PlayAndWait(lua_State* L, const ScriptSoundPlay::Request& request)
{
    return ScriptManager::YieldUntilControllerEnds(L, ScriptSoundPlay::Play(L, request), request.mpFunction);
}

// AudioPlay(audio name or resource [, contribution = 1 [, fade-in seconds]]) → the controller of
// the sound now playing; nil with a console line when it is missing or cannot play.
int luaAudioPlay(lua_State* L) { return PlayAndReturn(L, kAudioPlay); }
// AudioPlayAndWait(audio name or resource [, contribution = 1 [, fade-in seconds]]) → nothing;
// plays the sound and sleeps the thread until it ends. A missing sound is a console line.
int luaAudioPlayAndWait(lua_State* L) { return PlayAndWait(L, kAudioPlayAndWait); }
// VoicePlay(name, contribution, voice): with voice true the line plays in the voice group at
// full volume, once.
int luaVoicePlay(lua_State* L) { return PlayAndReturn(L, kVoicePlay); }
// VoicePlayAndWait(voice name or resource [, contribution = 1 [, voice]]) → nothing; plays the line
// and sleeps the thread until it ends. A missing line is a console line.
int luaVoicePlayAndWait(lua_State* L) { return PlayAndWait(L, kVoicePlayAndWait); }

// The clip's length in seconds. A name the cache already knows as playable sound data (a line
// that played) answers through that data; a name it does not know is read without entering the
// cache, so that a later play of the name still finds sound data there.
float VoiceLength(lua_State* L)
{
    MetaClassDescription* voiceType = GetMetaClassDescription<VoiceData>();
    if (lua_istable(L, 1)) {
        Ptr<HandleObjectInfo> entry = ScriptSoundPlay::ToEntry(L, 1, voiceType, nullptr);
        auto* voice = entry ? static_cast<VoiceData*>(entry->GetObjectLoading()) : nullptr;
        return voice != nullptr ? voice->mLength : 0.0f;
    }
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER)
        return 0.0f;
    lua_pushvalue(L, 1);
    String name(lua_tostring(L, -1));
    lua_pop(L, 1);
    name.SetExtension(voiceType->mpExt);
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache != nullptr && cache->IsCached(name)) {
        Ptr<HandleObjectInfo> entry = cache->FindCachedObject(name);
        if (entry->GetClassDescription() == voiceType) {
            auto* voice = static_cast<VoiceData*>(entry->GetObjectLoading());
            return voice != nullptr ? voice->mLength : 0.0f;
        }
        if (entry->GetClassDescription() == GetMetaClassDescription<SoundData>()) {
            auto* data = static_cast<SoundData*>(entry->GetObjectLoading());
            return data != nullptr ? data->GetLength() : 0.0f;
        }
        return 0.0f;
    }
    struct Delete {
        void operator()(VoiceData* voice) const { GetMetaClassDescription<VoiceData>()->Delete(voice); }
    };
    std::unique_ptr<VoiceData, Delete> voice(SoundMeta::LoadVoiceData(name));
    return voice ? voice->mLength : 0.0f;
}

// GetVoiceLength(voice name or resource) → its length in seconds; 0 when it cannot be read.
int luaGetVoiceLength(lua_State* L)
{
    const float length = VoiceLength(L);
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(length));
    return 1;
}

ScriptFunctionGroup sVoiceGroup;
ScriptRegistration sAudioPlay(sVoiceGroup, luaAudioPlay, "AudioPlay");
ScriptRegistration sAudioPlayAndWait(sVoiceGroup, luaAudioPlayAndWait, "AudioPlayAndWait");
ScriptRegistration sVoicePlay(sVoiceGroup, luaVoicePlay, "VoicePlay");
ScriptRegistration sVoicePlayAndWait(sVoiceGroup, luaVoicePlayAndWait, "VoicePlayAndWait");
ScriptRegistration sGetVoiceLength(sVoiceGroup, luaGetVoiceLength, "GetVoiceLength");

} // namespace
