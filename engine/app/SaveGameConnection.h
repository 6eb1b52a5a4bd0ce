#pragma once
// The save game's view of the engine's agents (SaveGameAgentRecords.cpp): which agents a save
// describes and how their nodes hang. The wiring hands it to the save game.

#include "resources/SaveGame.h"

namespace SaveGameConnection {

// Calls visit with the description of every agent there is.
void ForEachAgent(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context);

}  // namespace SaveGameConnection
