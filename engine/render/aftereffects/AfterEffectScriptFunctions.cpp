// The after effects' script functions: marking an agent for the selection dimming and setting
// how strongly the rest of the screen is dimmed. Arguments of the wrong kind read as nothing,
// false or 0; neither function raises a script error.

#include "render/aftereffects/AfterEffect.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sAfterEffectGroup;

// RenderSetAgentSelectableAE(agent, selectable) → nothing; whether the select after-effect treats
// the agent as selectable.
// The module's mark only: the agent's "Selectable" key keeps its value.
int luaRenderSetAgentSelectableAE(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool selectable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (agent) {
        if (AfterEffect* module = AfterEffect::Find(*agent))
            module->SetSelectable(selectable);
    }
    return 0;
}

// RenderSetSelectDimAmountAE(amount) → nothing; how much the select after-effect dims the picture.
int luaRenderSetSelectDimAmountAE(lua_State* L)
{
    const float amount = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    SetSelectDimAmount(amount);
    return 0;
}

ScriptRegistration sRenderSetAgentSelectableAE(sAfterEffectGroup, luaRenderSetAgentSelectableAE, "RenderSetAgentSelectableAE");
ScriptRegistration sRenderSetSelectDimAmountAE(sAfterEffectGroup, luaRenderSetSelectDimAmountAE, "RenderSetSelectDimAmountAE");

} // namespace
