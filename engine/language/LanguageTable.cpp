/*
 * Converts between language names and indices through one table, and keeps the game's language as
 * a name in the preferences.
 */
#include "language/LanguageTable.h"

#include "language/LanguagePrefs.h"

namespace {

constexpr const char* kGameLanguage = "Game Language";

// The order fixes the indices: "german" at position 1 is language 2, so moving a name renumbers
// languages.
constexpr const char* kLanguageNames[kLanguageCount] = {
    "english", "german",     "french", "italian",   "japanese",       "korean",             "polish", "russian",
    "czech",   "spanish", "portuguese", "dutch", "hungarian", "simple chinese", "traditional chinese",
};

}  // namespace

int LanguageIndexFromName(const String& name)
{
    for (int i = 0; i < kLanguageCount; ++i) {
        // "German" gives 0 here, though IsLanguageName accepts it.
        if (name == kLanguageNames[i])
            return i + 1;
    }
    return 0;
}

String LanguageNameFromIndex(int index)
{
    return index >= 1 && index <= kLanguageCount ? String(kLanguageNames[index - 1]) : String();
}

String GetDefaultLanguageName() { return String(kLanguageNames[0]); }

bool IsLanguageName(const String& text)
{
    for (const char* name : kLanguageNames) {
        if (text.EqualsNoCase(name))
            return true;
    }
    return false;
}

String GetGameLanguage()
{
    String language;
    LanguagePrefs::GetString(kGameLanguage, language);
    return language;
}

// The name is stored unchecked, and a failed store is not reported.
void SetGameLanguage(const String& language) { LanguagePrefs::SetString(kGameLanguage, language); }
