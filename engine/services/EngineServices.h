#pragma once
// The engine's one install path. Lower subsystems leave seams (the *Seams tables, host structs,
// Install functions) that higher ones fill; this puts every one of them to what the game runs
// with. The executable calls it before the restart loop, and every test that boots the engine
// calls it too, so tests run the wiring the game runs. It can be called again: each call starts
// from the engine's defaults, which undoes whatever a test replaced.

namespace EngineServices {

void Install();

}  // namespace EngineServices
