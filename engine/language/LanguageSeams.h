#pragma once
// What the language code needs of subsystems above or beside it. The application fills the
// localization entries at start-up (it owns the preferences and the data folders); the acting
// command parser plugs in when chores arrive. Until then the defaults do the least: no folder is
// opened or closed, and every acting command counts as one that names no channel.
//
// A line of the older dialogs performed in a chore reads the chore's side through the perform
// entries below (the controller comes from the sound code's perform context); the line's subtitle
// is made by default. The timed-text display, the agents' text objects and the older dialogs'
// instances plug in with their subsystems. Until then no chore has flags or a name, no dialog
// instance exists, and no text object follows a line.

#include "foundation/Set.h"
#include "foundation/String.h"

#include <cstdint>
#include <functional>

class Agent;
class LanguageDB;
class LanguageResource;
class PlaybackController;

struct LanguageSeams {
    // The channel an acting command names once parsed with the speaker's name: 0 act, 1 look,
    // anything else (3 when none is given, or the text does not parse) neither.
    std::function<int(const String& command, const String& speaker)> ParseActingCommandChannel;
    // Opens or closes one localization in the preference "Open Localizations" (lower-cased).
    std::function<void(const String& name, bool open)> SetLocalizationOpen;
    // Makes exactly the folders of the named localizations available below "Localized\".
    std::function<void(const Set<String>& names)> ApplyOpenLocalizations;

    // An acting command's "linelength" once parsed with the speaker's name: true when the text
    // parses as a command of type 3, with seconds set to its "linelength" (0 when it has none).
    std::function<bool(const String& command, const String& speaker, float& seconds)> ParseActingLineLength;

    // The chore resource being bound: its mFlags word and the name of the chore it belongs to.
    std::function<uint32_t(void* context)> GetPerformChoreFlags;
    std::function<String(void* context)> GetPerformChoreName;
    // The older dialogs' instance whose chore is starting; -1 at all other times.
    std::function<int32_t()> GetCurrentDialogInstanceID;
    // Makes the line's subtitle on the controller, which owns it from then on. flags: 1 begins a
    // subtitle sequence, 2 ends one; sequenceKey is the chore's name.
    std::function<void(PlaybackController* controller, const String& recordName, uint32_t flags,
                       const String& sequenceKey)>
        DisplaySubtitle;
    // The agent's text object (its RenderObject_Text under the empty name, never created here)
    // follows the controller; null detaches it.
    std::function<void(Agent& agent, PlaybackController* controller)> SetAgentTextController;
    // The first flag byte of the older dialogs' instance of that id (running, starting or
    // pending); false when there is none.
    std::function<bool(int32_t instanceID, uint8_t& flagByte)> GetDialogInstanceFlagByte;
    // The older dialogs' timed text of a voice played alone.
    std::function<void(const LanguageResource& record, const String& agentName, PlaybackController* controller)>
        ShowTimedText;

    // The current project id ("ProjectSetID"); the application owns it. 0 until then.
    std::function<uint32_t()> GetCurrentProjectID;
    // The dialog graphs, once they exist: the language database of the graph stored under a file
    // name, obtained through the object cache (loading it when needed; the graph stays cached), or
    // null when it cannot be obtained; and the name of the graph that owns a database, empty when
    // none does. Until then no graph is found.
    std::function<LanguageDB*(const String& graphName)> GetGraphLanguageDB;
    std::function<String(const LanguageDB& database)> GetOwnerDlgName;

    static LanguageSeams& Get();
};

// Puts every entry back to its default.
void ResetLanguageSeams();
