#pragma once
// The engine preferences ("prefs.prop" with its parents) as the acting data reads them: through
// the object cache, where the application keeps them. Without a cache or without that set every
// read reports nothing.

#include "foundation/String.h"
#include "foundation/TRange.h"

namespace ActingPrefs {

// True when the preferences are in the cache as a property set.
bool Available();
// A key, parents searched; false (out unchanged) when missing, of another type or without
// preferences.
bool GetFloat(const char* key, float& out);
bool GetInt(const char* key, int& out);
bool GetRange(const char* key, TRange<float>& out);
bool GetString(const char* key, String& out);

} // namespace ActingPrefs
