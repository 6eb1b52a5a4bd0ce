#pragma once
// The engine's preference set ("prefs.prop", its parents searched) as the language code reads and
// writes it: through the object cache, where the application keeps it. Without a cache or without
// that set every read keeps its default and every write does nothing.

#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"

class PropertySet;

namespace LanguagePrefs {

// The preference set, or an empty handle when the cache does not hold it. Never creates an entry.
Handle<PropertySet> GetPrefs();

// A String key, parents searched; false (out unchanged) when missing or not a String.
bool GetString(const char* key, String& out);
// A float or bool key, parents searched; fallback when missing, of another type or without
// preferences.
float GetFloat(const char* key, float fallback);
bool GetBool(const char* key, bool fallback);
// "Open Localizations", parents searched; empty when missing.
Set<String> GetOpenLocalizations();
// Stores a value in the preference set itself, creating the key; false without preferences.
bool SetString(const char* key, const String& value);
bool SetOpenLocalizations(const Set<String>& names);

// Writes a preference file "Properties\Preferences\<fileName>" below the game data folder from a
// set, making the file writable first and read-only last (also when it could not be written).
// False when nothing was written.
bool WriteReadOnlyPrefsFile(const char* fileName, PropertySet& prefs);

}  // namespace LanguagePrefs
