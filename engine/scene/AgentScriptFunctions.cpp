// The agent script functions of creation, lookup, naming and lifetime. Every agent function reads
// its arguments, clears the stack, works and pushes its results; a missing agent gives nil (or
// the neutral value a function names) and nothing ever raises a script error.
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Set.h"
#include "resources/PropertySet.h"
#include "script/LUAFunction.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

ScriptFunctionGroup& GetAgentScriptGroup()
{
    static ScriptFunctionGroup sAgentGroup;
    return sAgentGroup;
}

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

int Fail(lua_State* L, const String& name)
{
    ConsoleLine(0, "ScriptError") << "Unable to create agent \"" << name << "\"\n";
    lua_pushnil(L);
    return 1;
}

// Whether one more agent fits under the script memory limit; the first refusal says so (later
// ones are quiet until an agent fits again), and the caller makes nothing.
bool HasRoomForAgent(lua_State* L, const char* function, const String& name)
{
    bool report = false;
    if (ScriptManager::HasRoomForEngineObject(Agent::kScriptMemoryCharge, report))
        return true;
    if (report) {
        String text(": ");
        text.Append(function);
        text.Append(": \"");
        text.Append(name);
        text.Append("\" is not created: the scripts' memory limit is reached (their agents count with it); no agent is "
                    "made until memory is freed.\n");
        ScriptManager::ReportAt(L, text.c_str());
    }
    return false;
}

// A name the scene already has an agent of makes no second one: the script is told at its line,
// and nothing of the agent there (its start place, its class) changes.
bool NameIsTaken(lua_State* L, const char* function, Scene& scene, const String& name)
{
    const Scene::AgentInfo* info = scene.FindAgentInfo(name.View());
    if (info == nullptr || !info->mpAgent)
        return false;
    const String text = String(": ") + function + ": an agent named \"" + name + "\" already exists in \"" +
                        scene.GetName() + "\"; nothing is made (AgentFind gives the one there).";
    ScriptManager::ReportAt(L, text.c_str());
    return true;
}

// AgentCreate(name, class property set [, position [, orientation in degrees [, scene [, hidden [,
// transient = true]]]]]) → the new agent (in the bottom scene by default); nil with a console line
// when it cannot be made, also when the scene already has an agent of that name. Save games leave
// transient agents out.
int LuaAgentCreate(lua_State* L)
{
    const int count = lua_gettop(L);
    const String name = LuaGetText(L, 1);
    const Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 2);
    Vector3 position(0.0f, 0.0f, 0.0f);
    Quaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
    Ptr<Scene> scene;
    bool hidden = false;
    bool transient = true;
    // Only three to seven arguments are read; eight read like two.
    if (count >= 3 && count <= 7) {
        if (count >= 7)
            transient = lua_toboolean(L, 7) != 0;
        if (count >= 6)
            hidden = lua_toboolean(L, 6) != 0;
        if (count >= 5)
            scene = ScriptManager::ToScene(L, 5);
        if (count >= 4 && lua_istable(L, 4)) {
            Vector3 angles(0.0f, 0.0f, 0.0f);
            ScriptManager::ToVector3(L, 4, angles);
            rotation.SetEuler(angles.x * kDegreesToRadians, angles.y * kDegreesToRadians,
                              angles.z * kDegreesToRadians);
        }
        if (lua_istable(L, 3))
            ScriptManager::ToVector3(L, 3, position);
    }
    lua_settop(L, 0);

    Scene* target = scene ? scene.Get() : Scene::GetBottomScene();
    if (target == nullptr || props.GetObject() == nullptr)
        return Fail(L, name);
    if (NameIsTaken(L, "AgentCreate", *target, name))
        return ScriptReturnNil(L);
    if (!HasRoomForAgent(L, "AgentCreate", name))
        return ScriptReturnNil(L);
    Ptr<Agent> agent = target->CreateAgent(name, props, position, rotation, transient);
    if (!agent)
        return Fail(L, name);
    if (hidden) {
        agent->SetHidden(true);
        target->CaptureAgentInfo(*agent, 2);
    }
    return LuaPushAgent(L, agent.Get());
}

// AgentDuplicate(name, agent) → a new agent of the agent's class at its world place; nil with a
// console line when it cannot be made, also when the agent's scene already has one of that name.
int LuaAgentDuplicate(lua_State* L)
{
    const String name = LuaGetText(L, 1);
    Ptr<Agent> source = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (!source || !source->mpScene || !source->mpNode)
        return Fail(L, name);
    Set<Handle<PropertySet>> classes;
    source->GetClassProps(classes);
    if (classes.empty() || classes.begin()->GetObject() == nullptr)
        return Fail(L, name);
    if (NameIsTaken(L, "AgentDuplicate", *source->mpScene, name))
        return ScriptReturnNil(L);
    if (!HasRoomForAgent(L, "AgentDuplicate", name))
        return ScriptReturnNil(L);
    const Transform world = source->mpNode->GetWorldTransform();
    Ptr<Agent> agent = source->mpScene->CreateAgent(name, *classes.begin(), world.mTrans, world.mRot, true);
    if (!agent)
        return Fail(L, name);
    return LuaPushAgent(L, agent.Get());
}

// AgentDestroy(agent) → nothing; the agent is removed from its scene.
int LuaAgentDestroy(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (agent)
        Scene::QueueAgentRemoval(*agent);
    return 0;
}

// AgentFind(name) → the agent; nil with a console line when none has the name, nil without one
// when no name is given. Always one value, so that it can stand among other arguments.
int LuaAgentFind(lua_State* L)
{
    if (!LuaIsText(L, 1)) {
        lua_settop(L, 0);
        return ScriptReturnNil(L);
    }
    const String name = LuaGetText(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> agent = Agent::FindAgent(name.View());
    if (!agent) {
        ConsoleLine(0, "ScriptError") << "Unable to find an agent named \"" << name << "\"\n";
        return ScriptReturnNil(L);
    }
    return LuaPushAgent(L, agent.Get());
}

// AgentExists(name) → true when an agent has the name.
int LuaAgentExists(lua_State* L)
{
    const bool named = LuaIsText(L, 1);
    const String name = LuaGetText(L, 1);
    lua_settop(L, 0);
    if (!named)
        ConsoleLine(0, "ScriptError") << "AgentExists: No agent name specified!\n";
    lua_pushboolean(L, named && Agent::FindAgent(name.View()) != nullptr);
    return 1;
}

// AgentIsValid(agent) → true for a live agent; nothing otherwise.
int LuaAgentIsValid(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    lua_pushboolean(L, 1);
    return 1;
}

// AgentGetName(agent) → its name; "" for an unknown agent.
int LuaAgentGetName(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, agent ? agent->mName.c_str() : "");
    return 1;
}

// AgentSetName(agent, name) → nothing; an unknown agent, an empty name or a name in use is a
// console line.
int LuaAgentSetName(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const String name = LuaGetText(L, 2);
    lua_settop(L, 0);
    if (!agent) {
        ConsoleLine(0, "ScriptError") << "AgentSetName() -- agent is invalid or nil.";
        return 0;
    }
    // Names find agents: two under one name would leave one that nothing can reach.
    if (name.Empty()) {
        ConsoleLine(0, "ScriptError") << "AgentSetName() -- an agent's name cannot be empty.";
        return 0;
    }
    Ptr<Agent> holder = Agent::FindAgent(name.View());
    const bool nameTaken = (holder && holder.Get() != agent.Get()) ||
                           (!holder && agent->mpScene && agent->mpScene->FindAgentInfo(name.View()) != nullptr);
    if (nameTaken) {
        ConsoleLine(0, "ScriptError") << "AgentSetName() -- an agent named \"" << name << "\" already exists!";
        return 0;
    }
    if (agent->mpScene)
        agent->mpScene->RenameAgent(*agent, name);
    else
        agent->SetName(name);
    return 0;
}

// AgentGetScene(agent) → the agent's scene; nothing when it has none.
int LuaAgentGetScene(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent || !agent->mpScene)
        return 0;
    return ScriptManager::PushHandle(L, agent->mpScene->GetHandle());
}

// AgentIsReferenced(agent) → true when the agent is referenced; nothing for an unknown agent.
int LuaAgentIsReferenced(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    lua_pushboolean(L, agent->mbReferenced);
    return 1;
}

// AgentAddOnDestroyCallback(agent, function) → nothing; the function is called when the agent is
// destroyed. An agent it makes under the same name is the one the name then finds.
int LuaAgentAddOnDestroyCallback(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    if (agent && lua_gettop(L) >= 2)
        agent->mOnDestroyCallbacks.PushBack(LUAFunction::ConstructFromStack(L, 2));
    lua_settop(L, 0);
    return 0;
}

// AgentRestore(agent [, what]) → nothing; restores the agent from its scene's stored record.
int LuaAgentRestore(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    // Both parts, without the high bits that would read a referenced source scene.
    uint32_t mask = 0x0FFFFFFF;
    // A whole number k of 1 or less asks for the transform, 2 or more for the visibility.
    if (count >= 2)
        mask = lua_tonumber(L, 2) >= 2.0 ? 2u : 1u;
    lua_settop(L, 0);
    if (agent && agent->mpScene)
        agent->mpScene->RestoreAgent(*agent, mask);
    return 0;
}

// AgentInsert(agent, other agent) → nothing; moves the agent's record ahead of the other's in the
// other's scene.
int LuaAgentInsert(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (agent && other && other->mpScene)
        other->mpScene->MoveAgentInfoBefore(agent->mName.View(), other->mName.View());
    return 0;
}

ScriptFunctionGroup& sAgentGroup = GetAgentScriptGroup();
ScriptRegistration sCreate(sAgentGroup, LuaAgentCreate, "AgentCreate");
ScriptRegistration sDuplicate(sAgentGroup, LuaAgentDuplicate, "AgentDuplicate");
ScriptRegistration sDestroy(sAgentGroup, LuaAgentDestroy, "AgentDestroy");
ScriptRegistration sFind(sAgentGroup, LuaAgentFind, "AgentFind");
ScriptRegistration sExists(sAgentGroup, LuaAgentExists, "AgentExists");
ScriptRegistration sIsValid(sAgentGroup, LuaAgentIsValid, "AgentIsValid");
ScriptRegistration sGetName(sAgentGroup, LuaAgentGetName, "AgentGetName");
ScriptRegistration sSetName(sAgentGroup, LuaAgentSetName, "AgentSetName");
ScriptRegistration sGetScene(sAgentGroup, LuaAgentGetScene, "AgentGetScene");
ScriptRegistration sIsReferenced(sAgentGroup, LuaAgentIsReferenced, "AgentIsReferenced");
ScriptRegistration sOnDestroy(sAgentGroup, LuaAgentAddOnDestroyCallback, "AgentAddOnDestroyCallback");
ScriptRegistration sRestore(sAgentGroup, LuaAgentRestore, "AgentRestore");
ScriptRegistration sInsert(sAgentGroup, LuaAgentInsert, "AgentInsert");

} // namespace
