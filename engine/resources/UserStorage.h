#pragma once
// What the rooms above ask of the user's storage outside a save: the writing of the preference
// files.

// Writes the game's preference files; false when they could not be written.
bool SavePreferenceFiles();
