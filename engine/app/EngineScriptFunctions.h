#pragma once
// The engine's own script functions (EngineScriptFunctions.cpp and its siblings register
// themselves when linked).

// Makes sure the engine's own script functions are linked into the program.
void LinkEngineScriptFunctions();
