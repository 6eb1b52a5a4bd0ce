#pragma once
// What the controller and animation script functions share: reading a controller argument and
// pushing one.

#include "foundation/Ptr.h"

struct lua_State;
class PlaybackController;

// The controller a script value stands for, or null. A value that is not a script object is
// reported by the conversion; the script object of a resource that is not a controller is
// reported as the wrong type; anything else gives null quietly.
// With quiet, a table that holds no script object (a controller that has ended and gone) gives
// null without a line too.
PlaybackController* LuaToController(lua_State* L, int index, bool quiet = false);
// One value: the controller's script object, or nil for null.
int LuaPushController(lua_State* L, PlaybackController* controller);
// The same, for the functions that start something playable: always exactly one value.
inline int LuaPushPlaybackController(lua_State* L, const Ptr<PlaybackController>& controller)
{
    return LuaPushController(L, controller.Get());
}
