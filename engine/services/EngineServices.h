#pragma once
// The engine's one install path: the wiring (JointWiring::Fill, EngineWiring.cpp) and the dialogs'
// periodic members, as the game runs with them. The executable calls it before the
// restart loop, and every test that boots the engine calls it too, so tests run the wiring the
// game runs. It can be called again: each call starts from the engine's defaults, which undoes
// whatever a test replaced.

namespace EngineServices {

void Install();

}  // namespace EngineServices
