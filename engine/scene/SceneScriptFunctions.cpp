// The scene script functions: opening, adding, removing and creating scenes, and asking them
// about their agents. Opening, adding and removing wait for the scene frame.
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

const Symbol kRenderPriority("Scene Render Priority");
const Symbol kStartPosition("Scene: Start Position");
const Symbol kStartQuaternion("Scene: Start Quaterion");

String SceneFileName(lua_State* L, int index)
{
    String name = LuaGetText(L, index);
    name.SetExtension(GetMetaClassDescription<Scene>()->mpExt);
    return name;
}

// A callback text as scripts write it: "Init" and "Init()" both call Init.
String CallbackText(const String& text)
{
    String callback = text;
    if (!callback.Empty() && callback.View().find('(') == std::string_view::npos)
        callback += "()";
    return callback;
}

int PushScene(lua_State* L, Scene* scene)
{
    if (scene == nullptr || scene->GetHandle().GetHandleObjectInfo() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushHandle(L, scene->GetHandle());
    return 1;
}

// A name a script may write a scene under: inside the game's folders, never above them.
bool IsSafeSceneFileName(const String& name)
{
    const std::string_view text = name.View();
    if (text.empty() || text[0] == '\\' || text[0] == '/' || text.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\\/", start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

// ---- Opening, adding, removing, creating ----

// SceneOpen(scene file [, callback]) → nothing; at the next update every open scene closes and this
// one opens, then the callback runs ("name()" of the scene by default; "Init" and "Init()" alike).
int luaSceneOpen(lua_State* L)
{
    const int argc = lua_gettop(L);
    const String name = SceneFileName(L, 1);
    String callback;
    if (argc < 2) {
        const size_t dot = name.View().rfind('.');
        callback = String(name.View().substr(0, dot));
        callback += "()";
    } else if (LuaIsText(L, 2)) {
        callback = CallbackText(LuaGetText(L, 2));
    }
    lua_settop(L, 0);
    Scene::RequestOpen(name, callback);
    return 0;
}

// SceneAdd(scene file [, callback]) → nothing; the scene opens beside the open ones at the next
// update, then the callback runs.
int luaSceneAdd(lua_State* L)
{
    const String name = SceneFileName(L, 1);
    const String callback = lua_gettop(L) >= 2 && LuaIsText(L, 2) ? CallbackText(LuaGetText(L, 2)) : String();
    lua_settop(L, 0);
    Scene::RequestAdd(name, callback);
    return 0;
}

// SceneRemove(scene) → nothing; the scene closes at the next update.
int luaSceneRemove(lua_State* L)
{
    const String name = SceneFileName(L, 1);
    lua_settop(L, 0);
    Scene::RequestRemove(name);
    return 0;
}

// SceneRemoveAll() → nothing; closes every scene (from a callback, they read as closed at once and
// leave when the engine's step is done).
int luaSceneRemoveAll(lua_State* L)
{
    lua_settop(L, 0);
    Scene::RequestRemoveAll();
    return 0;
}

// ScenePrepareToRender(scene) → nothing; makes the open scene's render objects ready now.
int luaScenePrepareToRender(lua_State* L)
{
    const String name = SceneFileName(L, 1);
    lua_settop(L, 0);
    if (Ptr<Scene> scene = Scene::FindOpenScene(name.View()))
        scene->PrepareRenderObjects();
    return 0;
}

int PushCreated(lua_State* L, bool created)
{
    lua_pushboolean(L, created ? 1 : 0);
    return 1;
}

// The new scene of SceneCreate, named base, with its scene agent's information.
Scene* NewScene(const String& base, const Handle<PropertySet>& props, bool hidden)
{
    auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    if (scene == nullptr)
        return nullptr;
    scene->SetName(base);
    Scene::AgentInfo* info = scene->AddAgent(base, props);
    if (hidden) {
        scene->SetHidden(true);
        if (info != nullptr)
            info->mAgentSceneProps.SetKeyValue(AgentKeys::kStartVisibility, false);
    }
    return scene;
}

bool CreateSceneInCache(const String& base, const Handle<PropertySet>& props, bool hidden)
{
    MetaClassDescription* sceneType = GetMetaClassDescription<Scene>();
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    Scene* scene = cache != nullptr ? NewScene(base, props, hidden) : nullptr;
    if (scene == nullptr)
        return false;
    HandleObjectInfo* entry = cache->AddNewCachedObject(base, scene, sceneType).Get();
    if (entry == nullptr || entry->GetObject() != scene) {
        // The name is cached already (a second SceneCreate of one name): that scene stays.
        sceneType->Delete(scene);
        return entry != nullptr;
    }
    ConsoleLine(kConsoleDetail, "FileSystem") << "Created \"" << base << "\" for this run only (nothing is written).";
    return true;
}

// SceneCreate(scene file [, agent property set = "module_scene.prop" [, hidden]]) → true when the
// new scene file was written into the user-data folder; false (with a console line) when the
// properties are missing, the name leaves the game's folders or the file cannot be written.
int luaSceneCreate(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "SceneCreate"))
        return ScriptReturnBool(L, false);
    const int argc = lua_gettop(L);
    const String name = LuaGetText(L, 1);
    const Handle<PropertySet> props =
        argc >= 2 ? ScriptManager::ToHandle<PropertySet>(L, 2) : Handle<PropertySet>(String("module_scene.prop"));
    const bool hidden = argc >= 3 && lua_toboolean(L, 3) != 0;
    // The scene is made in the user-data folder under its file name alone; a folder part is said.
    if (IsSafeSceneFileName(name))
        ScriptReportFolderDropped(L, "SceneCreate", name, name.FileName());
    lua_settop(L, 0);

    if (props.GetObject() == nullptr) {
        ConsoleLine(0, "ScriptError") << "Unable to find scene agent properties; failed to create " << name.FileName()
                                      << ".\n";
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!IsSafeSceneFileName(name)) {
        ConsoleLine(0, "ScriptError") << "SceneCreate: \"" << name
                                      << "\" is not a name inside the game's folders; nothing written.\n";
        lua_pushboolean(L, 0);
        return 1;
    }
    // The scene goes where the engine keeps what it makes at run time (the user-data folder, never
    // the game's own folders, which an installed game cannot write), under its file name alone:
    // names are found by their file name, and a folder part could lead through a link.
    FileSysBase* fs = FileSysBase::Get();
    const String path = fs != nullptr ? fs->GetRunTimeDirectoryPath() : String();
    const String base = name.FileName();
    // A player whose user-data folder takes no writes (a read-only or full home) still gets the
    // room: the scene is kept in the cache under its name for this run, as Create(name, false,
    // true) keeps one, and found there by SceneOpen. The start already said nothing is written.
    const FileSys_Directory* runTime = fs != nullptr ? fs->GetRunTimeDirectory() : nullptr;
    if (runTime != nullptr && runTime->IsReadOnly() && !base.Empty())
        return PushCreated(L, CreateSceneInCache(base, props, hidden));
    MetaStream stream;
    if (path.Empty() || base.Empty() || !stream.Open(path + base, MetaStream::eMode_Write)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    MetaClassDescription* sceneType = GetMetaClassDescription<Scene>();
    Scene* scene = NewScene(base, props, hidden);
    if (scene == nullptr) {
        stream.Discard();
        lua_pushboolean(L, 0);
        return 1;
    }
    const bool written = Meta::PerformOperation(scene, sceneType, nullptr, eMetaOp_Serialize, &stream) !=
                             eMetaOp_Fail &&
                         !stream.IsFailed();
    sceneType->Delete(scene);
    // Whole or not at all: a failed write leaves whatever the name held before.
    if (!written) {
        stream.Discard();
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!stream.Close()) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The scene's name, as scripts open it; where it lies is the user-data folder, which --verbose
    // names at the start.
    ConsoleLine(0, "FileSystem") << "Created \"" << base << "\".\n";
    lua_pushboolean(L, 1);
    return 1;
}

// ---- Scene state ----

// SceneHide(scene, hidden) → nothing.
int luaSceneHide(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const bool hidden = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (scene)
        scene->SetHidden(hidden);
    return 0;
}

// SceneIsHidden(scene) → true when the scene is hidden; nothing for an unknown scene.
int luaSceneIsHidden(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (!scene)
        return 0;
    lua_pushboolean(L, scene->IsHidden() ? 1 : 0);
    return 1;
}

// SceneIsActive(scene) → true when the scene is open.
int luaSceneIsActive(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, scene && Scene::IsSceneOpen(scene->GetName().View()) ? 1 : 0);
    return 1;
}

// Writes a key into the scene agent's runtime set, whose callbacks apply it.
template <class T>
void SetSceneAgentKey(Scene& scene, Symbol key, const T& value)
{
    Ptr<Agent> agent = scene.GetSceneAgent();
    if (!agent)
        return;
    if (PropertySet* runtime = agent->mhProps.GetObject())
        runtime->SetKeyValue(key, value);
}

// SceneSetRenderPriority(scene, priority) → nothing; scenes of higher priority draw later.
int luaSceneSetRenderPriority(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const double number = lua_tonumber(L, 2);
    lua_settop(L, 0);
    if (scene) {
        const double clamped = std::clamp(number, -2147483648.0, 2147483647.0);
        SetSceneAgentKey(*scene, kRenderPriority, int32_t(clamped));
    }
    return 0;
}

// SceneAddOnCameraChangeCallback(scene, function name) → nothing; the function is called when the
// scene's camera changes.
int luaSceneAddOnCameraChangeCallback(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = lua_type(L, 2) == LUA_TSTRING ? LuaGetText(L, 2) : String();
    lua_settop(L, 0);
    if (scene)
        scene->AddCameraChangeCallback(name);
    return 0;
}

// SceneAddReference(scene, other scene) → nothing; the scene references the other scene.
int luaSceneAddReference(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const Handle<Scene> referenced = ScriptManager::ToHandle<Scene>(L, 2);
    lua_settop(L, 0);
    if (scene && referenced.GetObject() != nullptr)
        scene->AddReference(referenced);
    return 0;
}

// SceneGetReferencedScene(scene [, index = 0]) → the referenced scene at the index, loaded; nothing
// when the index is out of range.
int luaSceneGetReferencedScene(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const double index = lua_gettop(L) >= 2 ? lua_tonumber(L, 2) : 0.0;
    lua_settop(L, 0);
    if (!scene || !(index >= 0.0) || index >= double(scene->mReferencedScenes.GetSize()))
        return 0;
    HandleObjectInfo* entry = scene->mReferencedScenes[int(index)].GetHandleObjectInfo();
    auto* referenced = entry != nullptr ? static_cast<Scene*>(entry->GetObjectLoading()) : nullptr;
    if (referenced == nullptr)
        return 0;
    ScriptObject::GetForObject(referenced, GetMetaClassDescription<Scene>())->Push(L);
    return 1;
}

// ---- Finding scenes ----

// SceneFind(scene or scene name) → the scene; nothing when it is not found.
int luaSceneFind(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (!scene)
        return 0;
    return PushScene(L, scene.Get());
}

// SceneGetBottomScene() → the first open scene that is not hidden; nothing when there is none.
int luaSceneGetBottomScene(lua_State* L)
{
    lua_settop(L, 0);
    Scene* scene = Scene::GetBottomScene();
    if (scene == nullptr)
        return 0;
    return PushScene(L, scene);
}

// SceneGetActiveSceneNames() → a table of the open scenes' names.
int luaSceneGetActiveSceneNames(lua_State* L)
{
    lua_settop(L, 0);
    lua_newtable(L);
    int key = 1;
    for (Scene* s = Scene::GetSceneList().GetHead(); s != nullptr; s = Scene::SceneList::Next(s)) {
        if (s->IsClosing())
            continue;
        lua_pushnumber(L, key++);
        lua_pushstring(L, s->GetName().c_str());
        lua_settable(L, -3);
    }
    return 1;
}

// ---- Agents of a scene ----

// SceneGetSceneAgent(scene) → the scene's own agent; nil with a console line when it has none.
int luaSceneGetSceneAgent(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (!scene)
        return 0;
    Ptr<Agent> agent = scene->GetSceneAgent();
    if (!agent) {
        ConsoleLine(0, "ScriptError") << "Unable to get scene agent for scene named '" << scene->GetName() << "'.\n";
        return 0;
    }
    return LuaPushAgent(L, agent.Get());
}

// SceneGetCamera(scene) → the agent of the scene's active camera; nothing when there is none.
int luaSceneGetCamera(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (!scene)
        return 0;
    Ptr<Camera> camera = scene->GetActiveCamera();
    if (!camera || camera->GetAgent() == nullptr)
        return 0;
    return LuaPushAgent(L, camera->GetAgent());
}

// SceneGetAgents(scene) → a table of the scene's live agents (empty for an unknown scene).
int luaSceneGetAgents(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    if (!scene)
        return 1;
    int key = 1;
    for (Scene::AgentInfo* info = scene->GetAgentList().GetHead(); info != nullptr;
         info = Scene::AgentInfoList::Next(info)) {
        if (Agent* agent = info->mpAgent.Get()) {
            lua_pushnumber(L, key++);
            LuaPushAgent(L, agent);
            lua_settable(L, -3);
        }
    }
    return 1;
}

// SceneGetAgentNames(scene) → a table of the names of the scene's agent records, sorted (empty for
// an unknown scene).
int luaSceneGetAgentNames(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    if (!scene)
        return 1;
    // Copies: pushing allocates, and a finaliser the collector runs then may unload the scene.
    std::vector<std::string> names;
    scene->GetAgentNamesInByteOrder(names);
    int key = 1;
    for (const std::string& name : names) {
        lua_pushnumber(L, key++);
        lua_pushlstring(L, name.data(), name.size());
        lua_settable(L, -3);
    }
    return 1;
}

// SceneAddAgent(scene, agent name, class property set) → nothing; adds a record for an agent the
// scene makes when it opens.
int luaSceneAddAgent(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = LuaGetText(L, 2);
    const Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    if (scene && !name.Empty() && props.GetObject() != nullptr)
        scene->AddAgent(name, props);
    return 0;
}

// SceneSetAgentStartPosition(scene, agent name, x, y, z) → nothing; the agent's start position in
// the scene's record.
int luaSceneSetAgentStartPosition(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = LuaGetText(L, 2);
    const Vector3 position(float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4)), float(lua_tonumber(L, 5)));
    lua_settop(L, 0);
    if (Scene::AgentInfo* info = scene ? scene->FindAgentInfo(name.View()) : nullptr)
        info->mAgentSceneProps.SetKeyValue(kStartPosition, position);
    return 0;
}

// SceneSetAgentStartQuaternion(scene, agent name, x, y, z, w) → nothing; the agent's start
// orientation in the scene's record.
int luaSceneSetAgentStartQuaternion(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const String name = LuaGetText(L, 2);
    const Quaternion rotation(float(lua_tonumber(L, 3)), float(lua_tonumber(L, 4)), float(lua_tonumber(L, 5)),
                              float(lua_tonumber(L, 6)));
    lua_settop(L, 0);
    if (Scene::AgentInfo* info = scene ? scene->FindAgentInfo(name.View()) : nullptr)
        info->mAgentSceneProps.SetKeyValue(kStartQuaternion, rotation);
    return 0;
}

// SceneCaptureAgentInfo(scene, agent [, what 1 or 2]) → nothing; stores the agent's current state
// in the scene's record.
int luaSceneCaptureAgentInfo(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    Ptr<Agent> agent = LuaGetAgent(L, 2);
    uint32_t mask = 0x0FFFFFFFu;
    if (lua_gettop(L) >= 3) {
        const double number = lua_tonumber(L, 3);
        if (number >= 1.0 && number < 3.0)
            mask = uint32_t(number);
    }
    lua_settop(L, 0);
    if (scene && agent)
        scene->CaptureAgentInfo(*agent, mask);
    return 0;
}

// SceneRestoreAllAgents(scene) → nothing; restores every agent from the scene's records.
int luaSceneRestoreAllAgents(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene)
        scene->RestoreAllAgents(0x0FFFFFFFu);
    return 0;
}

Scene::AgentInfo* InfoArgument(lua_State* L, Ptr<Scene>& scene)
{
    scene = ScriptManager::ToScene(L, 1);
    String name;
    const bool named = LuaGetAgentName(L, 2, name);
    lua_settop(L, 0);
    return scene && named ? scene->FindAgentInfo(name.View()) : nullptr;
}

// SceneGetAgentSceneProps(scene, agent or agent name) → the agent's scene property set; nothing
// when the scene has no record of it.
int luaSceneGetAgentSceneProps(lua_State* L)
{
    Ptr<Scene> scene;
    Scene::AgentInfo* info = InfoArgument(L, scene);
    if (info == nullptr)
        return 0;
    ScriptManager::PushHandle(L, info->GetScenePropsHandle(*scene));
    return 1;
}

// SceneGetAgentScenePropNames(scene, agent or agent name) → the names of the parent sets of the
// agent's scene properties, as separate results.
int luaSceneGetAgentScenePropNames(lua_State* L)
{
    Ptr<Scene> scene;
    Scene::AgentInfo* info = InfoArgument(L, scene);
    if (info == nullptr)
        return 0;
    Set<Handle<PropertySet>> parents;
    info->mAgentSceneProps.GetParents(parents, false);
    int pushed = 0;
    for (const Handle<PropertySet>& parent : parents) {
        if (!lua_checkstack(L, 1))
            break;
        lua_pushstring(L, parent.GetObjectName().c_str());
        ++pushed;
    }
    return pushed;
}

ScriptFunctionGroup sSceneGroup;
ScriptRegistration sOpen(sSceneGroup, luaSceneOpen, "SceneOpen");
ScriptRegistration sAdd(sSceneGroup, luaSceneAdd, "SceneAdd");
ScriptRegistration sRemove(sSceneGroup, luaSceneRemove, "SceneRemove");
ScriptRegistration sRemoveAll(sSceneGroup, luaSceneRemoveAll, "SceneRemoveAll",
                              ScriptRegistration::kRemovalRequest);
ScriptRegistration sPrepare(sSceneGroup, luaScenePrepareToRender, "ScenePrepareToRender");
ScriptRegistration sCreate(sSceneGroup, luaSceneCreate, "SceneCreate");
ScriptRegistration sHide(sSceneGroup, luaSceneHide, "SceneHide");
ScriptRegistration sIsHidden(sSceneGroup, luaSceneIsHidden, "SceneIsHidden");
ScriptRegistration sIsActive(sSceneGroup, luaSceneIsActive, "SceneIsActive");
ScriptRegistration sPriority(sSceneGroup, luaSceneSetRenderPriority, "SceneSetRenderPriority");
ScriptRegistration sCameraCallback(sSceneGroup, luaSceneAddOnCameraChangeCallback, "SceneAddOnCameraChangeCallback");
ScriptRegistration sAddReference(sSceneGroup, luaSceneAddReference, "SceneAddReference");
ScriptRegistration sGetReferenced(sSceneGroup, luaSceneGetReferencedScene, "SceneGetReferencedScene");
ScriptRegistration sFind(sSceneGroup, luaSceneFind, "SceneFind");
ScriptRegistration sBottom(sSceneGroup, luaSceneGetBottomScene, "SceneGetBottomScene");
ScriptRegistration sActiveNames(sSceneGroup, luaSceneGetActiveSceneNames, "SceneGetActiveSceneNames");
ScriptRegistration sSceneAgent(sSceneGroup, luaSceneGetSceneAgent, "SceneGetSceneAgent");
ScriptRegistration sCamera(sSceneGroup, luaSceneGetCamera, "SceneGetCamera");
ScriptRegistration sAgents(sSceneGroup, luaSceneGetAgents, "SceneGetAgents");
ScriptRegistration sAgentNames(sSceneGroup, luaSceneGetAgentNames, "SceneGetAgentNames");
ScriptRegistration sAddAgent(sSceneGroup, luaSceneAddAgent, "SceneAddAgent");
ScriptRegistration sStartPosition(sSceneGroup, luaSceneSetAgentStartPosition, "SceneSetAgentStartPosition");
ScriptRegistration sStartQuaternion(sSceneGroup, luaSceneSetAgentStartQuaternion, "SceneSetAgentStartQuaternion");
ScriptRegistration sCapture(sSceneGroup, luaSceneCaptureAgentInfo, "SceneCaptureAgentInfo");
ScriptRegistration sRestoreAll(sSceneGroup, luaSceneRestoreAllAgents, "SceneRestoreAllAgents");
ScriptRegistration sSceneProps(sSceneGroup, luaSceneGetAgentSceneProps, "SceneGetAgentSceneProps");
ScriptRegistration sScenePropNames(sSceneGroup, luaSceneGetAgentScenePropNames, "SceneGetAgentScenePropNames");

} // namespace
