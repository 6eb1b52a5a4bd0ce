#pragma once
// What the script function groups share when they read arguments and touch storage.

#include "foundation/String.h"
#include "resources/SaveGameLinks.h"

#include <cstdint>

struct lua_State;

// The argument's text (a number gives its text); the empty text for anything else.
String ScriptTextArg(lua_State* L, int index);
// The argument as a number truncated toward zero; 0 for anything else and for numbers that no
// 32-bit integer holds.
int32_t ScriptIntArg(lua_State* L, int index);

// Each clears the stack, pushes its results and gives their number, as a script function returns.
int ScriptReturnNothing(lua_State* L);
int ScriptReturnNil(lua_State* L);
int ScriptReturnBool(lua_State* L, bool value);
int ScriptReturnNumber(lua_State* L, double value);
int ScriptReturnText(lua_State* L, const String& text);

// File work a script asks for runs inside the platform's storage-access bracket, closed on every
// road out.
class ScriptStorageAccess : public SaveGameLinkScope {
public:
    ScriptStorageAccess() : SaveGameLinkScope(&SaveGameLinks::StorageAccess, true) {}
};
