/*
 * Turns a preference into text by its type, looking it up with parents included; false means there
 * is no such key, or no preferences, and value is then untouched.
 */
#include "app/preferences/ScriptPreferences.h"

#include "app/GameEngineState.h"

#include <cstdio>

namespace ScriptPreferences {

bool Read(const char* key, String& value)
{
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    const PrefValue* v = (prefs && key) ? prefs->Find(key) : nullptr;
    if (v == nullptr)
        return false;
    char buffer[64];
    if (auto s = std::get_if<std::string>(v)) {
        value = String(s->c_str());
    } else if (auto b = std::get_if<bool>(v)) {
        value = *b ? "true" : "false";
    } else if (auto i = std::get_if<int32_t>(v)) {
        std::snprintf(buffer, sizeof buffer, "%d", *i);
        value = buffer;
    } else if (auto f = std::get_if<float>(v)) {
        // "%g" keeps six significant digits, so 1234567 becomes "1.23457e+06".
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(*f));
        value = buffer;
    } else {
        // Vectors, rectangles, string sets and colours give empty text but still count as found.
        value = String();
    }
    return true;
}

}  // namespace ScriptPreferences
