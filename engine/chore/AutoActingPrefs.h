#pragma once
// The default acting preference file: every acting preference key at its default.

// Writes "prefs_auto_acting.prop" under the game-data folder's "Properties\Preferences\", made
// writable first and read-only again after. False when there is no file system or the write fails.
bool WriteDefaultAutoActingPrefs();
