#pragma once
// Where the engine meets the save game: the shell's exit actions, storage access and preference
// files, the script manager, the reset steps that the shutdown seams already name, the engine's
// agents and the renderer's texture for the save picture.

namespace SaveGameConnection {

// Fills the save game's links from the engine. Each start-up pass.
void Install();
// The agents' part (SaveGameAgentRecords.cpp): which agents a save describes, and putting the
// records of a restored game back on them. Install calls it.
void InstallAgentRecords();

}  // namespace SaveGameConnection
