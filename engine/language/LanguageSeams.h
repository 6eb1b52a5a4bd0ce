#pragma once
// What the language code needs of subsystems above or beside it: the localization entries (the
// application's, which owns the preferences and the data folders), the acting command parser
// (the chores'), the perform entries through which a line of the older dialogs performed in a
// chore reads the chore's side, the timed-text display, the agents' text objects and the older
// dialogs' instances. Empty until the engine's install path fills them; the line's subtitle is
// the language code's own step, which tests replace to watch it.

#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>
#include "foundation/Seam.h"

class Agent;
class LanguageDB;
class LanguageResource;
class PlaybackController;

struct LanguageSeams {
    // The channel an acting command names once parsed with the speaker's name: 0 act, 1 look,
    // anything else (3 when none is given, or the text does not parse) neither.
    Seam<int(const String& command, const String& speaker)> ParseActingCommandChannel;
    // Opens or closes one localization in the preference "Open Localizations" (lower-cased).
    Seam<void(const String& name, bool open)> SetLocalizationOpen;
    // Makes exactly the folders of the named localizations available below "Localized\".
    Seam<void(const Set<String>& names)> ApplyOpenLocalizations;

    // An acting command's "linelength" once parsed with the speaker's name: true when the text
    // parses as a command of type 3, with seconds set to its "linelength" (0 when it has none).
    Seam<bool(const String& command, const String& speaker, float& seconds)> ParseActingLineLength;

    // The chore resource being bound: its mFlags word and the name of the chore it belongs to.
    Seam<uint32_t(void* context)> GetPerformChoreFlags;
    Seam<String(void* context)> GetPerformChoreName;
    // The older dialogs' instance whose chore is starting; -1 at all other times.
    Seam<int32_t()> GetCurrentDialogInstanceID;
    // Makes the line's subtitle on the controller, which owns it from then on. flags: 1 begins a
    // subtitle sequence, 2 ends one; sequenceKey is the chore's name.
    Seam<void(PlaybackController* controller, const String& recordName, uint32_t flags,
                       const String& sequenceKey)>
        DisplaySubtitle;
    // The agent's text object (its RenderObject_Text under the empty name, never created here)
    // follows the controller; null detaches it.
    Seam<void(Agent& agent, PlaybackController* controller)> SetAgentTextController;
    // The first flag byte of the older dialogs' instance of that id (running, starting or
    // pending); false when there is none.
    Seam<bool(int32_t instanceID, uint8_t& flagByte)> GetDialogInstanceFlagByte;
    // The older dialogs' timed text of a voice played alone.
    Seam<void(const LanguageResource& record, const String& agentName, PlaybackController* controller)>
        ShowTimedText;

    // The current project id ("ProjectSetID"); the application owns it. 0 until then.
    Seam<uint32_t()> GetCurrentProjectID;
    // The dialog graphs, once they exist: the language database of the graph stored under a file
    // name, obtained through the object cache (loading it when needed; the graph stays cached), or
    // null when it cannot be obtained; and the name of the graph that owns a database, empty when
    // none does. Until then no graph is found.
    Seam<LanguageDB*(const String& graphName)> GetGraphLanguageDB;
    Seam<String(const LanguageDB& database)> GetOwnerDlgName;

    static LanguageSeams& Get();
    // Fills the entries that the language code serves itself (the engine's install path calls it).
    static void Install();
};

// Empties every entry.
void ResetLanguageSeams();
