#pragma once
// The name of one game's folder among the player's folders ("<documents>/Corvane Games/<name>"),
// where its preferences, saves and screenshots go: the install's "SaveGameFolderName" when it has
// one; else the game's own name, the "Game Window Name" of its default preferences (a prefs_*.prop
// file of its data folder); else the name of the folder the game starts in. Two games whose folders
// share a name keep their saves apart, and a renamed install finds them again. A player whose
// folder was named after the game's folder by an earlier version keeps it.

#include "foundation/String.h"

#include <string>

// parent: the host folder the game's folder goes in; startFolderHost: the game's folder. Never a
// name that leaves the parent.
String ChooseSaveFolderName(const std::string& parent, const std::string& startFolderHost);

// The game's own name as a folder name: its default "Game Window Name", with the characters a
// folder name cannot hold made spaces; empty when the game names itself nowhere.
String ReadGameFolderName(const std::string& startFolderHost);
