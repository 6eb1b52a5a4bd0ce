// The scene and agent arguments of script functions: names, or the script objects of scenes,
// resource entries and agents. Anything else gives none.
#include "scene/SceneScriptArguments.h"

#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/AgentMeta.h"
#include "scene/Scene.h"
#include "script/ScriptHandles.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lua.h"
}

namespace {

// The description is what makes the cast of mpObject valid, so callers check it before casting.
bool IsAgentRecord(const ScriptObject* record)
{
    return record != nullptr && record->mpObjectDescription == GetMetaClassDescription<Agent>();
}

// An entry record wraps a cache entry rather than the object itself; callers must still check
// which class the entry holds.
bool IsEntryRecord(const ScriptObject* record)
{
    return record != nullptr && record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription();
}

} // namespace

Scene* LuaGetScene(lua_State* L, int index)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    // A number counts as a name, as Lua converts between the two.
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER)
        return ScriptManager::ToHandle<Scene>(L, index).GetObject();
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    // A script object can outlive what it stood for; without an object it gives no scene and no
    // report.
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    // An agent stands for its scene; the result is null if it has none.
    if (IsAgentRecord(record))
        return static_cast<Agent*>(record->mpObject)->mpScene.Get();
    if (record->mpObjectDescription == GetMetaClassDescription<Scene>())
        return static_cast<Scene*>(record->mpObject);
    if (IsEntryRecord(record)) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        // The class is checked before GetObjectLoading, so a resource of another kind is not
        // loaded just to be refused.
        if (entry->GetClassDescription() == GetMetaClassDescription<Scene>())
            return static_cast<Scene*>(entry->GetObjectLoading());
    }
    // Reached by records of any other type and by entries holding something other than a scene.
    ScriptObject::ReportWrongType();
    return nullptr;
}

Ptr<Agent> LuaGetAgent(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    // lua_tostring turns a number into a string in its stack slot, so the argument is a string
    // afterwards.
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        return Agent::FindAgent(lua_tostring(L, index));
    if (type == LUA_TNIL || type == LUA_TNONE)
        return nullptr;
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    if (IsAgentRecord(record))
        return static_cast<Agent*>(record->mpObject);
    if (IsEntryRecord(record)) {
        auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
        if (entry->GetClassDescription() == GetMetaClassDescription<Agent>())
            return static_cast<Agent*>(entry->GetObjectLoading());
        // Only an entry of another class is reported here; a script object of some other type
        // falls through to null silently.
        ScriptObject::ReportWrongType();
    }
    return nullptr;
}

bool LuaIsText(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

String LuaGetText(lua_State* L, int index)
{
    // The type test comes first because lua_tostring returns a null pointer for anything but
    // strings and numbers.
    return LuaIsText(L, index) ? String(lua_tostring(L, index)) : String();
}

// Leaves exactly one value on the stack in either case, so a script function can return this
// result directly.
int LuaPushAgent(lua_State* L, Agent* agent)
{
    if (agent == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptObject::GetForAgent(agent)->Push(L);
    return 1;
}

// On false, name keeps what the caller had in it.
bool LuaGetAgentName(lua_State* L, int index, String& name)
{
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // The text is taken as it is, without looking for such an agent, so a name with no live
        // agent also succeeds.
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
            // The name is the agent's own, so the resource has to be loaded to read it; if that
            // gives nothing, the argument ends in the report below.
            if (auto* agent = static_cast<Agent*>(entry->GetObjectLoading())) {
                name = agent->mName;
                return true;
            }
        }
    }
    // Unlike LuaGetAgent, this also reports script objects that are neither agents nor entries,
    // such as a scene's.
    ScriptObject::ReportWrongType();
    return false;
}
