#pragma once
// What the language code needs of subsystems above or beside it. The application fills the
// localization entries at start-up (it owns the preferences and the data folders); the acting
// command parser plugs in when chores arrive. Until then the defaults do the least: no folder is
// opened or closed, and every acting command counts as one that names no channel.

#include "foundation/Set.h"
#include "foundation/String.h"

#include <functional>

struct LanguageSeams {
    // The channel an acting command names once parsed with the speaker's name: 0 act, 1 look,
    // anything else (3 when none is given, or the text does not parse) neither.
    std::function<int(const String& command, const String& speaker)> ParseActingCommandChannel;
    // Opens or closes one localization in the preference "Open Localizations" (lower-cased).
    std::function<void(const String& name, bool open)> SetLocalizationOpen;
    // Makes exactly the folders of the named localizations available below "Localized\".
    std::function<void(const Set<String>& names)> ApplyOpenLocalizations;

    static LanguageSeams& Get();
};

// Puts every entry back to its default.
void ResetLanguageSeams();
