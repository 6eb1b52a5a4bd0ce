#pragma once
// Where the engine meets the save game: the shell's exit actions, storage access and preference
// files, the script manager, and the reset steps that the shutdown seams already name. Scenes,
// agents and the save image plug in from their own subsystems.

namespace SaveGameConnection {

// Fills the save game's links from the engine. Each start-up pass.
void Install();

}  // namespace SaveGameConnection
