#pragma once
// What the "Execute" script function may open: a file of the game's data folders or a web
// address, with the desktop's default application and the default verb. Scripts come from game
// data, so nothing they name may run as a program, take parameters or use another verb.

#include "foundation/String.h"

// Success gives a number above 32 (as the shell's own does); a refusal or a failure to start the
// opener gives −1 with a console line under "ScriptError".
int ExecuteDocument(const String& file, const String& parameters, const String& verb);
