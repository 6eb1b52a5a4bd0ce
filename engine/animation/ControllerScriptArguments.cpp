/*
 * Converts between Lua values and controllers: reading accepts the script object behind a stack
 * slot only when its class description is the controller's, and pushing hands the pointer over
 * under that same description.
 */
#include "animation/ControllerScriptArguments.h"

#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

PlaybackController* LuaToController(lua_State* L, int index, bool quiet)
{
    ScriptObject* record = ScriptManager::ToScriptObject(L, index, quiet);
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    MetaClassDescription* controllerType = GetMetaClassDescription<PlaybackController>();
    // Here the object is the resource's HandleObjectInfo, not the controller, so the type is
    // checked on the entry before its object is cast.
    if (record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription()) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry->GetClassDescription() != controllerType) {
            ScriptObject::ReportWrongType();
            return nullptr;
        }
        return static_cast<PlaybackController*>(entry->GetObjectLoading());
    }
    // Descriptions are compared by address, and the cast of the untyped pointer relies on that
    // exact match.
    return record->mpObjectDescription == controllerType ? static_cast<PlaybackController*>(record->mpObject)
                                                         : nullptr;
}

int LuaPushController(lua_State* L, PlaybackController* controller)
{
    if (controller == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushTypedValue(L, controller, GetMetaClassDescription<PlaybackController>());
    return 1;
}
