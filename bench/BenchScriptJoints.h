#pragma once
// The scripts of a bench run without the rooms above them; a bench that boots the engine gets
// the real joints from its wiring on top of these.

#include "../tests/joints/ScriptJointsAlone.h"

inline ScriptJointsAlone gBenchScriptJoints;
