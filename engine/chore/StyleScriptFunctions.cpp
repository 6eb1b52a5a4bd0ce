// The actor and style script functions: the actor-to-agent map, the style module's persistent
// behaviour, and replacing a palette group's idle in a loaded style guide (the change lasts until
// the guide is unloaded and is never saved).
#include "animation/AnimOrChore.h"
#include "chore/ActingPaletteClass.h"
#include "chore/StyleGuide.h"
#include "foundation/ConsoleLine.h"
#include "language/ActorAgentMapper.h"
#include "render/aftereffects/AfterEffect.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// ActorToAgent(actor name) → the name of the agent the actor maps to.
int LuaActorToAgent(lua_State* L)
{
    const String actor = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return ScriptReturnText(L, ActorAgentMapper::GameActorToAgent(actor));
}

// AgentToActor(...) → its arguments, unchanged.
int LuaAgentToActor(lua_State* L) { return lua_gettop(L); }

// StyleIdleUsePersistentBehavior() → nothing; style idles keep their behaviour across changes.
int LuaStyleIdleUsePersistentBehavior(lua_State* L)
{
    lua_settop(L, 0);
    SetStyleIdlePersistentBehavior(true);
    return 0;
}

// StyleGuideSetMoodGroupIdle(style guide, mood name, group name or "", animation or chore) → true
// when the idle of the mood's group (its default group for "") was set; false with a console line
// otherwise.
int LuaStyleGuideSetMoodGroupIdle(lua_State* L)
{
    const Handle<StyleGuide> guide = ScriptManager::ToHandle<StyleGuide>(L, 1);
    const String mood = ScriptManager::IsString(L, 2) ? ScriptTextArg(L, 2) : String();
    const String groupName = ScriptManager::IsString(L, 3) ? ScriptTextArg(L, 3) : String();
    AnimOrChore idle;
    if (HandleObjectInfo* entry = ScriptManager::ToResourceHandle(L, 4))
        idle.SetFromName(entry->GetName());
    lua_settop(L, 0);

    bool done = false;
    if (StyleGuide* loaded = guide.GetObject()) {
        ActingPaletteClass* paletteClass = loaded->FindPaletteClassByName(mood);
        ActingPaletteGroup* group = nullptr;
        if (paletteClass != nullptr)
            group = groupName.Empty() ? paletteClass->GetDefaultGroup() : paletteClass->FindGroupByName(groupName);
        if (group != nullptr && idle.HasObject()) {
            group->mIdle = idle;
            done = true;
        }
    }
    if (!done)
        ConsoleLine(0, nullptr) << "Warning, error in StyleGuideSetMoodIdle\n";
    return ScriptReturnBool(L, done);
}

ScriptFunctionGroup sStyleGroup;
ScriptRegistration sActorToAgent(sStyleGroup, LuaActorToAgent, "ActorToAgent");
ScriptRegistration sAgentToActor(sStyleGroup, LuaAgentToActor, "AgentToActor");
ScriptRegistration sPersistent(sStyleGroup, LuaStyleIdleUsePersistentBehavior, "StyleIdleUsePersistentBehavior");
ScriptRegistration sSetMoodGroupIdle(sStyleGroup, LuaStyleGuideSetMoodGroupIdle, "StyleGuideSetMoodGroupIdle");

} // namespace
