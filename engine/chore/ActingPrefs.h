#pragma once
// The engine preferences ("prefs.prop" with its parents) as the acting data reads them: through
// the object cache, where the application keeps them. Without a cache or without that set every
// read reports nothing.

namespace ActingPrefs {

// A float key, parents searched; false (out unchanged) when missing, of another type or without
// preferences.
bool GetFloat(const char* key, float& out);

} // namespace ActingPrefs
