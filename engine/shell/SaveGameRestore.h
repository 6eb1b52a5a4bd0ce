#pragma once
// The frame's restore of a saved game: it reads the save whole, resets the running game, puts the
// save in place and queues its script. Main thread only. The save's file itself (its writing,
// reading and putting in place) is the resources room's SaveGameFile (resources/SaveGameFile.h).

namespace SaveGameRestore {

// The frame's step: nothing while no restore is pending (SaveGame::SetPendingRestore). False,
// with one line naming the file and the reason, when the save is missing, damaged, no save or
// names no script it can start (the running game then goes on untouched). A pending name that
// ends in exactly ".lua" is a new game: the running game is reset and that script queued; one
// whose script cannot be found is refused the same way, with one line.
bool ProcessPendingRestore();

}  // namespace SaveGameRestore
