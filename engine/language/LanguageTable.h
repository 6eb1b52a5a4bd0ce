#pragma once
// The fifteen languages a game can run in, by index (1 to 15; 0 is no language) and by lower-case
// name, and the preference "Game Language".

#include "foundation/String.h"

constexpr int kLanguageCount = 15;

// Exact (case-sensitive; callers lower-case first): 0 for a name that is no language.
int LanguageIndexFromName(const String& name);
// Empty for an index outside 1 to 15.
String LanguageNameFromIndex(int index);
String GetDefaultLanguageName();  // "english"
// Any letter case.
bool IsLanguageName(const String& text);

// The preference "Game Language" (parents searched); empty when missing or without preferences.
String GetGameLanguage();
// Stores it in the preferences, creating the key as a String.
void SetGameLanguage(const String& language);
