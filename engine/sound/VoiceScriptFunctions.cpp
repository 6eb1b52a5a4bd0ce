// The audio and voice script functions: audio files and voice clips played straight from scripts
// under a controller of their own, and the length of a clip.
#include "sound/ScriptSoundPlay.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/VoiceData.h"

#include "foundation/ConsoleLine.h"
#include "meta/FileSysBase.h"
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
// VoicePlay(name [, contribution (0 to 1) [, voice]]) → the controller, or nil; with voice true the
// line plays in the voice group at full volume, once.
int luaVoicePlay(lua_State* L) { return PlayAndReturn(L, kVoicePlay); }
// VoicePlayAndWait(voice name or resource [, contribution = 1 [, voice]]) → nothing; plays the line
// and sleeps the thread until it ends. A missing line is a console line.
int luaVoicePlayAndWait(lua_State* L) { return PlayAndWait(L, kVoicePlayAndWait); }

// The length of sound data the name finds as any play of it would (the name as given, then with
// each extension a voice may have), through the cache as a play enters it; 0 when none is there
// (found empty) or when the file found cannot be read (its loader has said why).
float SoundDataLength(const String& given, String& tried, String& found)
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return 0.0f;
    static const char* const kExtensions[] = {"vox", "aud", "wav", "ogg"};
    found = String();
    if (!given.Extension().Empty() && fs->ExistFile(given))
        found = given;
    for (const char* extension : kExtensions) {
        if (!found.Empty())
            break;
        String candidate = given;
        candidate.SetExtension(extension);
        tried += tried.Empty() ? candidate : String(", ") + candidate;
        if (fs->ExistFile(candidate))
            found = candidate;
    }
    if (found.Empty())
        return 0.0f;
    Handle<SoundData> data(found);
    SoundData* sound = data.GetObject();
    return sound != nullptr ? sound->GetLength() : 0.0f;
}

// The clip's length in seconds, whatever kind of voice it is (a speech clip, a WAV, an Ogg file).
// A name the cache already knows answers through what it holds; a speech clip the cache does not
// know is read without entering it, so that a later play of the name still finds sound data there.
float VoiceLength(lua_State* L)
{
    MetaClassDescription* voiceType = GetMetaClassDescription<VoiceData>();
    MetaClassDescription* dataType = GetMetaClassDescription<SoundData>();
    if (lua_istable(L, 1)) {
        if (Ptr<HandleObjectInfo> entry = ScriptSoundPlay::ToEntry(L, 1, voiceType, nullptr)) {
            auto* voice = static_cast<VoiceData*>(entry->GetObjectLoading());
            return voice != nullptr ? voice->mLength : 0.0f;
        }
        Ptr<HandleObjectInfo> entry = ScriptSoundPlay::ToEntry(L, 1, dataType, nullptr);
        auto* data = entry ? static_cast<SoundData*>(entry->GetObjectLoading()) : nullptr;
        return data != nullptr ? data->GetLength() : 0.0f;
    }
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER)
        return 0.0f;
    lua_pushvalue(L, 1);
    const String given(lua_tostring(L, -1));
    lua_pop(L, 1);
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    String extension = given.Extension();
    extension.ToLower();
    String clip = given;
    clip.SetExtension(voiceType->mpExt);
    const bool mayBeClip = extension.Empty() || extension == String(voiceType->mpExt);
    for (const String& name : {given, clip}) {
        if (cache == nullptr || (name == clip && !mayBeClip) || !cache->IsCached(name))
            continue;
        Ptr<HandleObjectInfo> entry = cache->FindCachedObject(name);
        if (entry->GetClassDescription() == voiceType) {
            auto* voice = static_cast<VoiceData*>(entry->GetObjectLoading());
            return voice != nullptr ? voice->mLength : 0.0f;
        }
        if (entry->GetClassDescription() == dataType) {
            auto* data = static_cast<SoundData*>(entry->GetObjectLoading());
            return data != nullptr ? data->GetLength() : 0.0f;
        }
    }
    FileSysBase* fs = FileSysBase::Get();
    if (mayBeClip && fs != nullptr && fs->ExistFile(clip)) {
        struct Delete {
            void operator()(VoiceData* voice) const { GetMetaClassDescription<VoiceData>()->Delete(voice); }
        };
        std::unique_ptr<VoiceData, Delete> voice(SoundMeta::LoadVoiceData(clip));
        return voice ? voice->mLength : 0.0f;
    }
    String tried;
    String found;
    const float length = SoundDataLength(given, tried, found);
    // A file that is there but cannot be read has had its line from the loader.
    if (tried.Empty() || length > 0.0f || !found.Empty())
        return length;
    ConsoleLine(0, nullptr) << "GetVoiceLength: no voice \"" << given << "\" (looked for " << tried << ")";
    return 0.0f;
}

// GetVoiceLength(voice name or resource) → its length in seconds, for a speech clip, a WAV or an
// Ogg file alike; 0 when it cannot be read (with one line: that no file has the name, or, from
// the loader, why the file it has cannot be read).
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
