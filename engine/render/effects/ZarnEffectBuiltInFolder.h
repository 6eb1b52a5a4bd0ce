#pragma once
// The engine's own compiled effects: the "Effects" folder of the engine's data folder, which every
// game gets without copying it. A game's file of the same name comes first (the effect library
// asks the game's folders before this one). The folder is the engine's: it is never part of a
// game's directory chain, so nothing a game reads, writes or lists reaches it. Main thread only.

#include "foundation/String.h"

#include <string>

class ZarnEffectBinary;

class ZarnEffectBuiltInFolder {
public:
    // Another folder than the one found beside the executable (os::GetEngineDataFolder), for
    // programs that run the engine without its executable (tests, benchmarks); empty looks
    // beside the executable again.
    static void Set(const std::string& hostFolder);
    // Reads "<name>.zarnfxb" from the folder. False without a line when there is no folder or no
    // such file in it, with a line when the file cannot be read as a compiled effect.
    static bool Read(const String& effectName, ZarnEffectBinary& out);
};
