#pragma once
// Where the engine's ordered steps say which one runs next: start-up, shutdown, the frame, its
// drawing and scene loops, and the game window's (de)activation report each step's name just
// before it runs. The game sets no observer; a test or a benchmark sets one to see the order the
// real engine keeps.

#include <functional>

namespace StepProbe {

using Observer = std::function<void(const char* step)>;

// The one observer (empty: none, as in the game).
void SetForTest(Observer observer);
void Report(const char* step);

}  // namespace StepProbe
