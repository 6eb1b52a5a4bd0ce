// The agent script functions of properties. An agent's runtime set has its scene set
// as parent, and the scene set has the class sets the agent was made from; scripts read and write
// single keys through the runtime set (so a key any level holds can be read and overridden), copy
// or remove groups of keys, and point the lighting groups of its textures. A missing agent gives
// the neutral answer without a message; a set argument that does not load does nothing.
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Map.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

using LightingGroups = Map<String, String>;

const Symbol kGameSelectable("Game Selectable");
const Symbol kLightingGroups("Render Lighting Groups");

// A key is a string or a number; anything else is the empty key.
Symbol KeyArg(lua_State* L, int index)
{
    return LuaIsText(L, index) ? Symbol(lua_tostring(L, index)) : Symbol();
}

PropertySet* RuntimeOf(const Ptr<Agent>& agent)
{
    return agent ? agent->GetRuntimeProps() : nullptr;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// AgentGetProperties(agent) → the agent's runtime property set; nothing for an unknown agent.
int LuaAgentGetProperties(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    return ScriptManager::PushHandle(L, agent->mhProps);
}

// AgentGetSceneProperties(agent) → the property set of the agent's scene; nothing for an unknown
// agent.
int LuaAgentGetSceneProperties(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    return ScriptManager::PushHandle(L, agent->GetParentProps());
}

// AgentGetClassProperties(agent) → the agent's class property sets, as separate results; nothing
// for an unknown agent.
// One result per class set, in the order of their names; not a table.
int LuaAgentGetClassProperties(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    Set<Handle<PropertySet>> classes;
    agent->GetClassProps(classes);
    int count = 0;
    for (const Handle<PropertySet>& set : classes) {
        if (!lua_checkstack(L, 1))
            break;
        ScriptManager::PushHandle(L, set);
        ++count;
    }
    return count;
}

// AgentGetProperty(agent, key) → the value of the key in the agent's properties (parents searched);
// nil when the agent or key is missing.
int LuaAgentGetProperty(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Symbol key = KeyArg(L, 2);
    lua_settop(L, 0);
    PropertySet* runtime = RuntimeOf(agent);
    if (runtime == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushPropertyValue(L, runtime, key);
    return 1;
}

// AgentHasProperty(agent, key) → true when the agent's properties (or their parents) hold the key.
int LuaAgentHasProperty(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Symbol key = KeyArg(L, 2);
    lua_settop(L, 0);
    PropertySet* runtime = RuntimeOf(agent);
    return PushBool(L, runtime != nullptr && runtime->ExistKey(key, true));
}

// The value is read from the stack by the store, so the stack is cleared only afterwards. A key
// that no level holds is reported by the store and nothing is made.
void StoreArgument(lua_State* L, PropertySet* set, Symbol key, int index)
{
    if (set != nullptr)
        ScriptManager::SetPropertyValue(L, set, key, index);
    lua_settop(L, 0);
}

// AgentSetProperty(agent, key, value) → nothing; sets the key in the agent's runtime properties.
int LuaAgentSetProperty(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    StoreArgument(L, RuntimeOf(agent), KeyArg(L, 2), 3);
    return 0;
}

// AgentSetSceneProperty(agent, key, value) → nothing; sets the key in the agent's scene properties.
int LuaAgentSetSceneProperty(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Handle<PropertySet> sceneProps = agent ? agent->GetParentProps() : Handle<PropertySet>();
    StoreArgument(L, sceneProps.GetObject(), KeyArg(L, 2), 3);
    return 0;
}

// AgentSetSelectable(agent, selectable) → nothing; sets the agent's "Game Selectable" property,
// which only an agent with the selectable module (module_selectable.prop) has.
int LuaAgentSetSelectable(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    StoreArgument(L, RuntimeOf(agent), kGameSelectable, 2);
    return 0;
}

// AgentIsParentProperty(agent, property set) → true when the set is a parent of the agent's
// properties.
int LuaAgentIsParentProperty(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Handle<PropertySet> set = ScriptManager::ToHandle<PropertySet>(L, 2);
    lua_settop(L, 0);
    PropertySet* runtime = RuntimeOf(agent);
    return PushBool(L, runtime != nullptr && set.GetObject() != nullptr && runtime->HasParent(set, true));
}

// The key's value in source (with its parents) becomes the target's own value of that key, with
// the source's type. A key the target holds itself is already local: it is left as it is rather
// than copied onto itself.
void CopyKey(PropertySet& target, PropertySet& source, Symbol key)
{
    PropertySet::KeyInfo* info = source.GetKeyInfo(key, false, true);
    if (info == nullptr || info->GetValueType() == nullptr || info->GetValue() == nullptr || info->mpOwner == &target)
        return;
    if (target.SetKeyValue(key, info->GetValue(), info->GetValueType(), true))
        target.CancelRemoveKey(key);  // a removal earlier in the frame must not take the new value
}

// The source and from sets of the copy and remove functions; from is read only when exactly three
// arguments are passed, and is the source otherwise.
struct CopyArgs {
    explicit CopyArgs(lua_State* L)
        : mAgent(LuaGetAgent(L, 1)), mSource(ScriptManager::ToHandle<PropertySet>(L, 2)),
          mFrom(lua_gettop(L) == 3 ? ScriptManager::ToHandle<PropertySet>(L, 3) : mSource)
    {
        lua_settop(L, 0);
    }

    // The keys to work on, after the checks both functions make; false to do nothing.
    bool Prepare(Set<Symbol>& keys)
    {
        mpRuntime = RuntimeOf(mAgent);
        mpSource = mSource.GetObject();
        PropertySet* from = mFrom.GetObject();
        if (mpRuntime == nullptr || mpSource == nullptr || from == nullptr)
            return false;
        if (!mpSource->HasParent(mFrom, true))
            ConsoleLine(0, "ScriptError") << "From property set is not a parent of source property set.\n";
        from->GetKeys(keys, true);
        if (mpRuntime == mpSource) {
            ConsoleLine(0, "ScriptError") << "Source and destination properties are the same!\n";
            return false;
        }
        return true;
    }

    Ptr<Agent> mAgent;
    Handle<PropertySet> mSource;
    Handle<PropertySet> mFrom;
    PropertySet* mpRuntime = nullptr;
    PropertySet* mpSource = nullptr;
};

// AgentRemovePropertyKeyValues(agent, source set [, from set]) → nothing; removes from the agent's
// properties the keys of the from set (the source by default) that the source holds. A from set
// that is not the source's parent is a console line.
int LuaAgentRemovePropertyKeyValues(lua_State* L)
{
    CopyArgs args(L);
    Set<Symbol> keys;
    if (!args.Prepare(keys))
        return 0;
    bool removed = false;
    for (const Symbol& key : keys) {
        if (args.mpSource->ExistKey(key, true))
            removed = args.mpRuntime->RemoveKey(key) || removed;
    }
    // The local keys go now, so that the inherited values show to the script's next read.
    if (removed)
        args.mpRuntime->ProcessModified(true);
    return 0;
}

// AgentImportPropertyKeyValues(agent, source set [, from set]) → nothing; copies into the agent's
// properties the source's values of the from set's keys.
int LuaAgentImportPropertyKeyValues(lua_State* L)
{
    CopyArgs args(L);
    Set<Symbol> keys;
    if (!args.Prepare(keys))
        return 0;
    for (const Symbol& key : keys)
        CopyKey(*args.mpRuntime, *args.mpSource, key);
    return 0;
}

// AgentImportAgentPropertyKeyValues(agent, source agent [, from set]) → nothing; copies into the
// agent's properties the source agent's values of the from set's keys (the source's own keys by
// default).
// No parent test and no same-set test: copying an agent onto itself makes its inherited values
// local.
int LuaAgentImportAgentPropertyKeyValues(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> source = LuaGetAgent(L, 2);
    const Handle<PropertySet> from = lua_gettop(L) == 3 ? ScriptManager::ToHandle<PropertySet>(L, 3)
                                                        : (source ? Handle<PropertySet>(source->mhProps) : Handle<PropertySet>());
    lua_settop(L, 0);
    PropertySet* target = RuntimeOf(agent);
    PropertySet* sourceSet = RuntimeOf(source);
    PropertySet* fromSet = from.GetObject();
    if (target == nullptr || sourceSet == nullptr || fromSet == nullptr)
        return 0;
    Set<Symbol> keys;
    fromSet->GetKeys(keys, true);
    for (const Symbol& key : keys)
        CopyKey(*target, *sourceSet, key);
    return 0;
}

// AgentSetLightingForAllTextures(agent, group name) → nothing.
// Every texture of the agent's lighting-group map is pointed at one group; the texture names stay.
int LuaAgentSetLightingForAllTextures(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const String group = LuaGetText(L, 2);
    lua_settop(L, 0);
    PropertySet* runtime = RuntimeOf(agent);
    LightingGroups groups;
    if (runtime == nullptr || !runtime->GetKeyValue(kLightingGroups, groups))
        return 0;
    for (auto& entry : groups)
        entry.second = group;
    runtime->SetKeyValue(kLightingGroups, groups);
    return 0;
}

ScriptFunctionGroup& sAgentPropertyGroup = GetAgentScriptGroup();
ScriptRegistration sGetProperties(sAgentPropertyGroup, LuaAgentGetProperties, "AgentGetProperties");
ScriptRegistration sGetSceneProperties(sAgentPropertyGroup, LuaAgentGetSceneProperties, "AgentGetSceneProperties");
ScriptRegistration sGetClassProperties(sAgentPropertyGroup, LuaAgentGetClassProperties, "AgentGetClassProperties");
ScriptRegistration sGetProperty(sAgentPropertyGroup, LuaAgentGetProperty, "AgentGetProperty");
ScriptRegistration sHasProperty(sAgentPropertyGroup, LuaAgentHasProperty, "AgentHasProperty");
ScriptRegistration sSetProperty(sAgentPropertyGroup, LuaAgentSetProperty, "AgentSetProperty");
ScriptRegistration sSetSceneProperty(sAgentPropertyGroup, LuaAgentSetSceneProperty, "AgentSetSceneProperty");
ScriptRegistration sRemoveKeys(sAgentPropertyGroup, LuaAgentRemovePropertyKeyValues, "AgentRemovePropertyKeyValues");
ScriptRegistration sImportKeys(sAgentPropertyGroup, LuaAgentImportPropertyKeyValues, "AgentImportPropertyKeyValues");
ScriptRegistration sImportAgentKeys(sAgentPropertyGroup, LuaAgentImportAgentPropertyKeyValues, "AgentImportAgentPropertyKeyValues");
ScriptRegistration sIsParent(sAgentPropertyGroup, LuaAgentIsParentProperty, "AgentIsParentProperty");
ScriptRegistration sSetSelectable(sAgentPropertyGroup, LuaAgentSetSelectable, "AgentSetSelectable");
ScriptRegistration sLighting(sAgentPropertyGroup, LuaAgentSetLightingForAllTextures, "AgentSetLightingForAllTextures");

} // namespace
