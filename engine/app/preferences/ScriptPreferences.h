#pragma once
// The preferences as the script manager reads them (the wiring hands it this).

#include "foundation/String.h"

namespace ScriptPreferences {

// The value's text of the running engine's preference key; false when there is no such preference.
bool Read(const char* key, String& value);

}  // namespace ScriptPreferences
