// The script state: its creation with libraries, handlers, registered functions and references,
// and its shutdown.

#include "script/ScriptManager.h"
#include "script/ScriptWrittenFiles.h"


#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "resources/ObjCacheMgr.h"
#include "script/LUAFunction.h"
#include "script/ScriptHeap.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptJoints.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"
#include "script/ScriptSandbox.h"
#include "script/ScriptSource.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

lua_State* ScriptManager::sState = nullptr;
bool ScriptManager::sbClosing = false;
lua_State* ScriptManager::sCurrentThread = nullptr;
ScriptObject* ScriptManager::sCurrentScriptObject = nullptr;
bool ScriptManager::sbScriptThreadsEnabled = true;
bool ScriptManager::sbSceneOpenedFromTool = false;
bool ScriptManager::sbStateCreationFailed = false;
int ScriptManager::sNameRefs[kNumCachedNames] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int ScriptManager::sResumeRef = -1;
int ScriptManager::sCreateCoroutineRef = -1;
int ScriptManager::sResumeCoroutineRef = -1;
int ScriptManager::sMetatableRefs[kNumMetatables] = {-1, -1, -1};


namespace {

// How long the finalisers of a closing state may run in all: a quit must end even when one of them
// never returns.
constexpr uint32_t kFinaliserBudgetMs = 1000;

const char* const kCachedNames[ScriptManager::kNumCachedNames] = {
    "__ScriptObject", "x", "y", "z", "w", "r", "g", "b", "a",
    "code", "type", "controller", "agent", "agentName", "yaw", "pitch", "min", "max",
};

const char* const kMetatableNames[ScriptManager::kNumMetatables] = {
    "PropertySetMetaTable", "SymbolMetaTable", "GarbageCollectedScriptObjectMetaTable",
};

// Script-side helpers. One line, so that every frame of it has a source name that begins with
// the definition of kzCreateCoroutine (how reports recognise and skip them); each statement is
// padded to a fixed width.
const char kBuiltinChunk[] =
    "function kzCreateCoroutine(f, wrap) if wrap then local c = f f = function(...) return c(...) end end return coroutine.create(f) end "
    "function kzResumeCoroutine(co) return coroutine.resume(co) end                          "
    "_kzbCollectGlobals = true                                                               "
    "function kzSetErrorOnGlobalCreation() _kzbCollectGlobals = false end                    "
    "function kzDoSystemFile(name) _kzbCollectGlobals = true dofile(name) end                ";

// A finaliser runs inside whatever the collector interrupted, engine work included.
void FinaliserHook(int entering)
{
    if (entering != 0)
        DeferredRemovals::Enter();
    else
        DeferredRemovals::Leave();
}

int Panic(lua_State* L)
{
    ScriptManager::ReportError("Script error outside every protected call", L, -1);
    return 0;
}

void OpenLibraries(lua_State* L)
{
    static const luaL_Reg kLibraries[] = {
        {"", luaopen_base},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug},
        {LUA_LOADLIBNAME, luaopen_package},
    };
    for (const luaL_Reg& library : kLibraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
}

int TakeGlobalRef(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

} // namespace

bool ScriptManager::GetPreference(const char* key, String& value)
{
    return ScriptJoints::Get().ReadPreference(key, value);
}

void ScriptManager::Initialize()
{
    sbStateCreationFailed = false;
    String projectScript;
    if (!GetPreference("Project Script", projectScript))
        return;
    if (!CreateState())
        return;
    if (!projectScript.Empty())
        DoLoad(projectScript);
}

void ScriptManager::PushName(lua_State* L, CachedName name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, sNameRefs[name]);
}

void ScriptManager::PushGlobalRaw(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

void ScriptManager::ReleaseRef(int ref)
{
    // 0 is the runtime's own free-list slot, and what GetFunctionRef hands out for "none".
    if (sState != nullptr && ref > 0)
        luaL_unref(sState, LUA_REGISTRYINDEX, ref);
}

void ScriptManager::RegisterGroup(lua_State* L, const ScriptFunctionGroup& group)
{
    for (const ScriptRegistration* record = group.head; record != nullptr; record = record->mpNext)
        record->Register(L);
}

int ScriptManager::CopyTableFields(lua_State* L)
{
    if (lua_gettop(L) < 2 || !lua_istable(L, -1) || !lua_istable(L, -2))
        return 2;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // key, value on top of source, target: copy the key so the traversal keeps its own.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_settable(L, -5);
    }
    return 2;
}

void ScriptManager::CreateMetatables(lua_State* L)
{
    static const luaL_Reg kPropertySetMethods[] = {{"__index", PropertySetIndex}, {"__newindex", PropertySetNewIndex}, {nullptr, nullptr}};
    static const luaL_Reg kSymbolMethods[] = {{"__eq", SymbolEquals}, {nullptr, nullptr}};
    static const luaL_Reg kCollectedMethods[] = {{"__gc", ScriptObject::Finalize}, {nullptr, nullptr}};
    static const luaL_Reg* const kMethods[kNumMetatables] = {kPropertySetMethods, kSymbolMethods, kCollectedMethods};
    for (int i = 0; i < kNumMetatables; ++i) {
        luaL_newmetatable(L, kMetatableNames[i]);
        for (const luaL_Reg* method = kMethods[i]; method->name != nullptr; ++method) {
            lua_pushcfunction(L, method->func);
            lua_setfield(L, -2, method->name);
        }
        sMetatableRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

// Steps of state creation that can raise (out of memory): run under a protected call.
int ScriptManager::CreateStateBody(lua_State* L)
{
    OpenLibraries(L);
    ScriptSandbox::Apply(L);

    lua_pushcfunction(L, AlertHandler);
    lua_setglobal(L, "_ALERT");
    lua_pushcfunction(L, PrintHandler);
    lua_setglobal(L, "print");
    lua_pushcfunction(L, AlertHandler);
    lua_setglobal(L, "error");

    for (ScriptFunctionGroup* group = ScriptFunctionGroup::GetList(); group != nullptr; group = group->next)
        RegisterGroup(L, *group);

    for (int i = 0; i < kNumCachedNames; ++i) {
        lua_pushstring(L, kCachedNames[i]);
        sNameRefs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "resume");
    sResumeRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    if (luaL_loadbuffer(L, kBuiltinChunk, sizeof kBuiltinChunk - 1, kBuiltinChunk) != 0)
        lua_error(L);
    lua_call(L, 0, 0);

    CreateMetatables(L);
    lua_settop(L, 0);
    sCreateCoroutineRef = TakeGlobalRef(L, "kzCreateCoroutine");
    sResumeCoroutineRef = TakeGlobalRef(L, "kzResumeCoroutine");
    SetCurrentThread(nullptr, nullptr);

    lua_pushboolean(L, sbQueuedScriptLoaded);
    lua_setglobal(L, "loaded");
    sbQueuedScriptLoaded = false;
    lua_pushboolean(L, sbSceneOpenedFromTool);
    lua_setglobal(L, "sceneOpenedFromTool");
    sbSceneOpenedFromTool = false;
    return 0;
}

bool ScriptManager::CreateState()
{
    Shutdown();
    sbStateCreationFailed = true;
    if (!GetScriptHeap().Create())
        return false;
    // The user datum only marks the engine's own states, whose growth the memory limit holds.
    lua_State* L = lua_newstate(LuaAlloc, &sMemoryLimit);
    if (L == nullptr) {
        ConsoleLine(0, "ScriptError") << "Cannot open a script state: out of memory";
        return false;
    }
    lua_atpanic(L, Panic);
    lua_setfinaliserhook(FinaliserHook);
    // Every file load of the runtime (dofile, loadfile, require) comes through the engine's loader.
    luaL_setfileloader(LoadFile);
    sState = L;
    if (lua_cpcall(L, CreateStateBody, nullptr) != 0) {
        ReportError("Cannot set up the script state", L, -1);
        Shutdown();
        return false;
    }
    lua_settop(L, 0);
    sbStateCreationFailed = false;
    RunSystemFile();
    return true;
}

void ScriptManager::RunSystemFile()
{
    String systemFile;
    if (sState == nullptr || !GetPreference("LUA System File", systemFile) || systemFile.Empty())
        return;
    String twin = systemFile;
    twin.SetExtension("lenc");
    if (!GetScriptSource().Exists(twin))
        return;
    lua_State* L = sState;
    // As a main script's load: an engine function that raises must not leave the removal walk open.
    DeferredRemovals::Mend mend;
    const int top = lua_gettop(L);
    PushGlobalRaw(L, "kzDoSystemFile");
    lua_pushstring(L, systemFile.c_str());
    if (lua_pcall(L, 1, 0, 0) != 0)
        ReportError("The system script failed", L, -1);
    lua_settop(L, top);
}

void ScriptManager::ReleaseStateRefs()
{
    for (int& ref : sNameRefs) {
        ReleaseRef(ref);
        ref = kNoRef;
    }
    for (int* ref : {&sResumeRef, &sCreateCoroutineRef, &sResumeCoroutineRef}) {
        ReleaseRef(*ref);
        *ref = kNoRef;
    }
    for (int& ref : sMetatableRefs) {
        ReleaseRef(ref);
        ref = kNoRef;
    }
    for (int ref : sAgentSetupCallbacks)
        ReleaseRef(ref);
    sAgentSetupCallbacks.ClearElements();
}

void ScriptManager::Shutdown()
{
    ObjCacheMgr::ClearLoadingCall();
    LUAFunction::ResetAll();
    sbClosing = true;
    DestroyAllScriptObjects();
    if (sState != nullptr) {
        ReleaseStateRefs();
        // The files the scripts left open to write are closed first, together and outside the
        // finalisers' budget, which is the scripts' own code's alone.
        ScriptWrittenFiles::CloseAll();
        // Closing runs every finaliser left, with no quit to interrupt one that never returns.
        ScriptInterrupt::Budget budget(kFinaliserBudgetMs);
        lua_close(sState);
        if (budget.Spent())
            ConsoleLine(0, "ScriptError") << "The scripts' finalisers ran past " << kFinaliserBudgetMs
                                          << " ms while the scripts closed; the rest were stopped.";
        // The state's freed small blocks waited for more of their sizes: the next state starts
        // on a pool that has merged them.
        GetScriptHeap().ReleaseWaiting();
    }
    sState = nullptr;
    SetCurrentThread(nullptr, nullptr);
    ScriptObject::DestroyReleased();
    sbClosing = false;
    // What the scripts asked for and no frame served goes with them.
    DeferredRemovals::Clear();
}

