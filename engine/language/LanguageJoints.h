#pragma once
// What the language code calls in the rooms above it. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>

class LanguageDB;

struct LanguageJoints {
    // The channel an acting command names once parsed with the speaker's name: 0 act, 1 look,
    // anything else (3 when none is given, or the text does not parse) neither (chore).
    Joint<int(const String& command, const String& speaker)> ParseActingCommandChannel;
    // Opens or closes one localization in the preference "Open Localizations" (lower-cased) (app).
    Joint<void(const String& name, bool open)> SetLocalizationOpen;
    // Makes exactly the folders of the named localizations available below "Localized\" (app).
    Joint<void(const Set<String>& names)> ApplyOpenLocalizations;
    // An acting command's "linelength" once parsed with the speaker's name: true when the text
    // parses as a command of type 3, with seconds set to its "linelength" (0 when it has none) (chore).
    Joint<bool(const String& command, const String& speaker, float& seconds)> ParseActingLineLength;
    // The older dialogs' instance whose chore is starting; -1 at all other times (dialog).
    Joint<int32_t()> GetCurrentDialogInstanceID;
    // The first flag byte of the older dialogs' instance of that id (running, starting or
    // pending); false when there is none (dialog).
    Joint<bool(int32_t instanceID, uint8_t& flagByte)> GetDialogInstanceFlagByte;
    // The language database of the dialog graph stored under a file name, obtained through the
    // object cache (loading it when needed; the graph stays cached), or null when it cannot be
    // obtained; and the name of the graph that owns a database, empty when none does (dialog).
    Joint<LanguageDB*(const String& graphName)> GetGraphLanguageDB;
    Joint<String(const LanguageDB& database)> GetOwnerDlgName;

    static const LanguageJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {"ParseActingCommandChannel", "SetLocalizationOpen",
                                             "ApplyOpenLocalizations",    "ParseActingLineLength",
                                             "GetCurrentDialogInstanceID", "GetDialogInstanceFlagByte",
                                             "GetGraphLanguageDB",        "GetOwnerDlgName"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static LanguageJoints sJoints;
    static const JointTable kTable;
};
