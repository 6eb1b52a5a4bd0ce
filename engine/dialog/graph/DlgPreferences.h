#pragma once
// The dialog preferences that take effect when they change: the debugging mode that the graph
// checks read, and the set every offered choice's presentation starts from. Start-up attaches
// their callbacks to the engine preferences.

class PropertySet;

namespace DlgPreferences {

constexpr const char* kDebuggingModeKey = "Dialog Debugging Mode";
constexpr const char* kEnableSystemKey = "Enable Dialog System 2.0";

// Adds the two key callbacks to the preference set, which owns them from then on.
bool AttachCallbacks(PropertySet& prefs);

// The last value the debugging-mode callback saw (false until then).
bool IsDebuggingMode();
void SetDebuggingMode(bool on);

} // namespace DlgPreferences
