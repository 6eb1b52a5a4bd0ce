// The scene and agent arguments of script functions: names, or the script objects of scenes,
// resource entries and agents. Anything else gives none.
#include "scene/SceneScriptArguments.h"

#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/AgentMeta.h"
#include "scene/Scene.h"
#include "script/ScriptHandles.h"
#include "script/ScriptLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace {

bool IsAgentRecord(const ScriptObject* record)
{
    return record != nullptr && record->mpObjectDescription == GetMetaClassDescription<Agent>();
}

bool IsEntryRecord(const ScriptObject* record)
{
    const ScriptLinks& links = GetScriptLinks();
    return record != nullptr && links.GetEntryDescription != nullptr &&
           record->mpObjectDescription == links.GetEntryDescription();
}

} // namespace

Ptr<Scene> ScriptManager::ToScene(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER)
        return ToHandle<Scene>(L, index).GetObject();
    ScriptObject* record = ToScriptObject(L, index);
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    if (IsAgentRecord(record))
        return static_cast<Agent*>(record->mpObject)->mpScene;
    if (record->mpObjectDescription == GetMetaClassDescription<Scene>())
        return static_cast<Scene*>(record->mpObject);
    if (IsEntryRecord(record)) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry->GetClassDescription() == GetMetaClassDescription<Scene>())
            return static_cast<Scene*>(entry->GetObjectLoading());
    }
    ScriptObject::ReportWrongType();
    return nullptr;
}

Ptr<Agent> LuaGetAgent(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        return Agent::FindAgent(lua_tostring(L, index));
    if (type != LUA_TTABLE)
        return nullptr;
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    if (!IsAgentRecord(record) || record->mpObject == nullptr)
        return nullptr;
    return static_cast<Agent*>(record->mpObject);
}

bool LuaGetAgentName(lua_State* L, int index, String& name)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        name = String(lua_tostring(L, index));
        return true;
    }
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    if (record == nullptr || record->mpObject == nullptr)
        return false;
    if (IsAgentRecord(record)) {
        name = static_cast<Agent*>(record->mpObject)->mName;
        return true;
    }
    if (IsEntryRecord(record)) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry->GetClassDescription() == GetMetaClassDescription<Agent>()) {
            if (auto* agent = static_cast<Agent*>(entry->GetObjectLoading())) {
                name = agent->mName;
                return true;
            }
        }
    }
    ScriptObject::ReportWrongType();
    return false;
}
