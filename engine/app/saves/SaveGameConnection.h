#pragma once
// Saving a running game: what a save gathers from the engine (the running script, each agent and
// what it hangs from, the picture of the screen) handed to the save file, the exit actions lowered
// around it and the preference files after it. The frame's restore is the
// shell's. The file itself, its records and versions are the resources' (SaveGame.h,
// SaveGameFile.h). Main thread only.

#include "resources/HandleBase.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"

namespace SaveGameConnection {

// Writes the save of that name into the user folder (SaveGameRun.cpp). False, with the old save
// untouched, when any part of it could not be written, or when no script runs that a restore could
// start. The exit actions are lowered while it writes; the preference files are its last step.
bool Save(const String& name, bool withImage);

// Calls visit with the description of every agent there is (SaveGameAgentRecords.cpp).
void ForEachAgent(void (*visit)(const SaveGame::AgentState& agent, void* context), void* context);

// ---- The save picture (SaveGameImage.cpp) ----
// Captures the screen into SaveGame::kSaveImageName; the next save made with an image stores it.
void CacheSaveImage();
// The captured picture when it holds an image, held by the handle; none otherwise.
SaveGameFile::Picture SavePicture(HandleBase& handle);
// The texture stored with the save of that name, in the cache under the save's name with the
// texture extension; an empty handle when the save has none or it cannot be read.
HandleBase LoadSaveImage(const String& saveName);

}  // namespace SaveGameConnection
