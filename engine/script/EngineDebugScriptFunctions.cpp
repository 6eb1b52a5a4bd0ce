// Small script functions on path texts and symbols, on the engine (the frame number, the cache,
// agent set-up callbacks) and for debugging, and the authoring tool's database functions, which
// this build keeps as stubs so that scripts written for the tool run unchanged. The stubs that
// stand in for other platforms leave the stack alone and so return their arguments.
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

ScriptFunctionGroup sEngineDebugGroup;

int PushText(lua_State* L, const String& text)
{
    lua_pushlstring(L, text.c_str(), text.Length());
    return 1;
}

// (...) → its arguments, unchanged; does nothing else.
int ReturnArguments(lua_State* L)
{
    return lua_gettop(L);
}

// (...) → nothing; does nothing else.
int ReturnNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// StringPath(path) → the folder part of the path ("" when it has none).
int luaStringPath(lua_State* L)
{
    const String path = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return PushText(L, path.FilePath());
}

// StringFilename(path) → the file-name part of the path.
int luaStringFilename(lua_State* L)
{
    const String path = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    return PushText(L, path.FileName());
}

// SymbolStringCompare(symbol, text) → true when the text's symbol is the same as the symbol.
int luaSymbolStringCompare(lua_State* L)
{
    const Symbol symbol = ScriptManager::ToSymbol(L, 1);
    const Symbol text(ScriptTextArg(L, 2));
    lua_settop(L, 0);
    lua_pushboolean(L, symbol == text);
    return 1;
}

// EngineGetFrameNumber() → the current frame number.
int luaEngineGetFrameNumber(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(HandleObjectInfo::GetCurrentFrame()));
    return 1;
}

// EngineFlushCache(...) → its arguments; unloads every cached resource that can be unloaded (from a
// callback, once the engine's step is done).
int luaEngineFlushCache(lua_State* L)
{
    ObjCacheMgr::RequestPurgeAll();
    return ReturnArguments(L);
}

// EngineAddOnAgentSetupCallback(function) → nothing; the function is called for every agent as it
// is set up.
int luaEngineAddOnAgentSetupCallback(lua_State* L)
{
    // The reference is to the last argument; nil (or none) gives the no-reference value.
    if (lua_gettop(L) == 0)
        lua_pushnil(L);
    ScriptManager::AddAgentSetupCallback(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_settop(L, 0);
    return 0;
}

// Trace(text) → nothing; prints the script call stack when given a string.
int luaTrace(lua_State* L)
{
    // The trace output would take the text and the flag; this build writes nothing.
    if (lua_isstring(L, 1))
        ScriptManager::Trace();
    return ReturnNothing(L);
}

// TrackZarnObject(object) → nothing; marks the object's script record to be traced. A non-object
// changes nothing.
int luaTrackZarnObject(lua_State* L)
{
    ScriptObject* object = ScriptManager::ToScriptObject(L, 1);
    lua_settop(L, 0);
    if (object != nullptr)
        object->Track();
    return 0;
}

// SQLConnect(...) → false, then its arguments; there is no database to connect to.
int luaSQLConnect(lua_State* L)
{
    lua_pushboolean(L, false);
    return ReturnArguments(L);
}

ScriptRegistration sStringPath(sEngineDebugGroup, luaStringPath, "StringPath");
ScriptRegistration sStringFilename(sEngineDebugGroup, luaStringFilename, "StringFilename");
ScriptRegistration sSymbolStringCompare(sEngineDebugGroup, luaSymbolStringCompare, "SymbolStringCompare");
ScriptRegistration sEngineGetFrameNumber(sEngineDebugGroup, luaEngineGetFrameNumber, "EngineGetFrameNumber");
ScriptRegistration sEngineFlushCache(sEngineDebugGroup, luaEngineFlushCache, "EngineFlushCache",
                                     ScriptRegistration::kRemovalRequest);
ScriptRegistration sEngineAddOnAgentSetupCallback(sEngineDebugGroup, luaEngineAddOnAgentSetupCallback, "EngineAddOnAgentSetupCallback");
ScriptRegistration sTrace(sEngineDebugGroup, luaTrace, "Trace");
ScriptRegistration sBreakIntoDebugger(sEngineDebugGroup, ReturnArguments, "BreakIntoDebugger");
ScriptRegistration sValidateMemory(sEngineDebugGroup, ReturnArguments, "ValidateMemory");
ScriptRegistration sTrackZarnObject(sEngineDebugGroup, luaTrackZarnObject, "TrackZarnObject");
ScriptRegistration sSQLConnect(sEngineDebugGroup, luaSQLConnect, "SQLConnect");
ScriptRegistration sSQLDisconnect(sEngineDebugGroup, ReturnArguments, "SQLDisconnect");
ScriptRegistration sSQLSetLanguage(sEngineDebugGroup, ReturnNothing, "SQLSetLanguage");
ScriptRegistration sSQLSetProjectName(sEngineDebugGroup, ReturnNothing, "SQLSetProjectName");

} // namespace
