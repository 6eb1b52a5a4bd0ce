// The rollover script functions: the game's rolled-on and rolled-off functions, a fresh start of
// the roll-over, an agent's roll-over text, and switching an agent's text colours and mesh between
// their scene values and its rollover's. Missing agents and keys change nothing and report nothing.
#include "scene/Agent.h"
#include "render/cursor/Rollover.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/mesh/D3DMesh.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sRolloverGroup;

// RolloverSetRolledOnCallback(function name) → nothing; the function is called with the agent when
// the cursor rolls onto an agent whose class has module_rollover.prop and module_selectable.prop
// (the pick) among its parents, while the game's cursor shows (CursorHide(false)); set, it replaces
// the engine's switch to the agent's "Rollover Cursor Props".
int LuaRolloverSetRolledOnCallback(lua_State* L)
{
    const String name = LuaGetText(L, 1);
    lua_settop(L, 0);
    Rollover::SetRolledOnCallback(name);
    return 0;
}

// RolloverSetRolledOffCallback(function name) → nothing; the function is called with the agent when
// the cursor rolls off an agent it rolled onto (see RolloverSetRolledOnCallback for the modules it
// needs).
int LuaRolloverSetRolledOffCallback(lua_State* L)
{
    const String name = LuaGetText(L, 1);
    lua_settop(L, 0);
    Rollover::SetRolledOffCallback(name);
    return 0;
}

// RolloverResetStatus() → nothing; forgets which agent the cursor is over.
int LuaRolloverResetStatus(lua_State* L)
{
    lua_settop(L, 0);
    Rollover::ResetStatus();
    return 0;
}

// RolloverGetText(agent) → the agent's "Rollover Text" (a key of module_rollover.prop); nil when it
// has none.
int LuaRolloverGetText(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PropertySet* props = agent ? agent->GetRuntimeProps() : nullptr;
    String text;
    if (props == nullptr || !props->GetKeyValue(Symbol("Rollover Text"), text)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, text.c_str(), text.Length());
    return 1;
}

// Writes into the agent's runtime set, as target, the rollover's value (on) or the value the
// scene and the agent's class give the target (off); nothing when that value is found nowhere.
template <class T>
int SwitchKey(lua_State* L, const char* target, const char* rollover)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    PropertySet* runtime = agent ? agent->GetRuntimeProps() : nullptr;
    if (runtime == nullptr)
        return 0;
    T value{};
    bool found = false;
    if (on) {
        found = runtime->GetKeyValue(Symbol(rollover), value);
    } else {
        const Handle<PropertySet> scene = agent->GetParentProps();
        if (PropertySet* props = scene.GetObject())
            found = props->GetKeyValue(Symbol(target), value);
    }
    if (found)
        runtime->SetKeyValue(Symbol(target), value);
    return 0;
}

// RolloverEnableTextColor(agent, on) → nothing; on sets "Text Color" to the agent's "Rollover Text
// Color" (module_rollover.prop), off restores the value from its scene or class.
int LuaRolloverEnableTextColor(lua_State* L)
{
    return SwitchKey<Color>(L, "Text Color", "Rollover Text Color");
}

// RolloverEnableTextBackgroundColor(agent, on) → nothing; as RolloverEnableTextColor, for "Text
// Background Color".
int LuaRolloverEnableTextBackgroundColor(lua_State* L)
{
    return SwitchKey<Color>(L, "Text Background Color", "Rollover Text Background Color");
}

// RolloverEnableRolloverMesh(agent, on) → nothing; on sets "D3D Mesh" to the agent's "Rollover
// Mesh" (module_rollover.prop), off restores it.
int LuaRolloverEnableRolloverMesh(lua_State* L)
{
    return SwitchKey<Handle<D3DMesh>>(L, "D3D Mesh", "Rollover Mesh");
}

ScriptRegistration sSetRolledOnCallback(sRolloverGroup, LuaRolloverSetRolledOnCallback, "RolloverSetRolledOnCallback");
ScriptRegistration sSetRolledOffCallback(sRolloverGroup, LuaRolloverSetRolledOffCallback, "RolloverSetRolledOffCallback");
ScriptRegistration sResetStatus(sRolloverGroup, LuaRolloverResetStatus, "RolloverResetStatus");
ScriptRegistration sGetText(sRolloverGroup, LuaRolloverGetText, "RolloverGetText");
ScriptRegistration sEnableTextColor(sRolloverGroup, LuaRolloverEnableTextColor, "RolloverEnableTextColor");
ScriptRegistration sEnableTextBackgroundColor(sRolloverGroup, LuaRolloverEnableTextBackgroundColor,
                                              "RolloverEnableTextBackgroundColor");
ScriptRegistration sEnableRolloverMesh(sRolloverGroup, LuaRolloverEnableRolloverMesh, "RolloverEnableRolloverMesh");

} // namespace
