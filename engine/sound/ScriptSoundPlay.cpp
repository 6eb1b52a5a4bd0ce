#include "sound/ScriptSoundPlay.h"

#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace ScriptSoundPlay {

namespace {

float NumberOr(lua_State* L, int index, float fallback)
{
    return lua_isnumber(L, index) ? float(lua_tonumber(L, index)) : fallback;
}

} // namespace

Ptr<HandleObjectInfo> ToEntry(lua_State* L, int index, MetaClassDescription* type, const char* extension)
{
    Ptr<HandleObjectInfo> entry;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        lua_pushvalue(L, index);
        String name(lua_tostring(L, -1));
        lua_pop(L, 1);
        if (extension != nullptr)
            name.SetExtension(extension);
        HandleBase handle;
        handle.SetObjectByName(name, type);
        entry = handle.GetHandleObjectInfo();
    } else if (lua_istable(L, index)) {
        ScriptObject* record = ScriptManager::ToScriptObject(L, index, true);
        if (record != nullptr && record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription())
            entry = static_cast<HandleObjectInfo*>(record->mpObject);
    }
    // The cache knows entries by name alone: one made for another type is not this one's.
    return entry && entry->GetClassDescription() == type ? entry : Ptr<HandleObjectInfo>();
}

PlaybackController* Play(lua_State* L, const Request& request)
{
    Handle<SoundData> data(ToEntry(L, 1, GetMetaClassDescription<SoundData>(), request.mpExtension).Get());
    const float contribution = NumberOr(L, 2, 1.0f);
    const float fade = request.mbFadeIn ? NumberOr(L, 3, 0.0f) : 0.0f;
    const bool voice = !request.mbFadeIn && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);

    SoundData* sound = data.GetObject();
    if (sound == nullptr)
        return nullptr;
    Ptr<PlaybackController> controller = new PlaybackController();
    if (!controller)
        return nullptr;
    if (voice)
        controller->mFlags.Set(PlaybackController::eVoice);
    controller->SetLength(sound->GetLength());
    controller->SetName(Symbol(data.GetObjectName()));
    controller->SetContribution(contribution);
    if (Sound::PlayUnder(data, controller.Get(), request.mbAnonymous) == nullptr)
        return nullptr;  // the controller, unreferenced, goes at the next update
    if (fade != 0.0f)
        controller->FadeIn(fade, PlaybackController::eFadeLinear);
    else
        controller->Play();
    return controller.Get();
}

void PushController(lua_State* L, PlaybackController* controller)
{
    ScriptManager::PushTypedValue(L, controller, GetMetaClassDescription<PlaybackController>());
}

int WaitAndYield(lua_State* L, PlaybackController* controller, int results)
{
    ScriptObject* thread = ScriptManager::GetCurrentScriptObject();
    if (controller == nullptr || thread == nullptr || L == ScriptManager::GetLuaState())
        return results;
    ScriptObject::WaitForController(thread, controller);
    return ScriptManager::YieldThread(L);
}

} // namespace ScriptSoundPlay
