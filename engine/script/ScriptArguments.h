#pragma once
// What the script function groups share when they read arguments.

#include "foundation/String.h"

#include <cstdint>

struct lua_State;

// The argument's text (a number gives its text); the empty text for anything else.
String ScriptTextArg(lua_State* L, int index);
// The one conversion of a script number into an integer: truncated toward zero. A number that is
// not a number (NaN) or that no 32-bit integer holds is refused with one console line naming the
// function and the argument; anything but a number is refused without a line. value is left as
// it was when refused.
bool ScriptToInt(lua_State* L, int index, int32_t& value);
// The argument through ScriptToInt; 0 when refused.
int32_t ScriptIntArg(lua_State* L, int index);

// Whether argument index is a text holding a zero byte: as a file name it would be cut there and
// name another file, so it is refused, with one line at the script's line naming function. Every
// script function that turns a text into a file name asks this first.
bool ScriptRefusesCutName(lua_State* L, int index, const char* function);
// A name given with a folder part where function keeps only its last part (a file made in the
// user-data folder, a copy beside its source): said at the script's line, with what is made.
void ScriptReportFolderDropped(lua_State* L, const char* function, const String& asked, const String& kept);

// Each clears the stack, pushes its results and gives their number, as a script function returns.
int ScriptReturnNothing(lua_State* L);
int ScriptReturnNil(lua_State* L);
int ScriptReturnBool(lua_State* L, bool value);
int ScriptReturnNumber(lua_State* L, double value);
int ScriptReturnText(lua_State* L, const String& text);

