#pragma once
// One acting command written in a dialog line ("{look at Boris}", "{pause 2}"), parsed word by
// word by the acting-command state machine into a command kind, a channel, an actor and a few
// named parameters. A sequence that parses several texts in turn keeps what the earlier ones
// set: only the actor name starts afresh each time.
//
// Main thread only; parses never nest (the machine is shared).

#include "foundation/Map.h"
#include "foundation/String.h"

#include <cstdint>

class ActingCommandSequence {
public:
    enum Channel : int32_t { eChannelAct = 0, eChannelLook = 1, eChannelNone = 3 };
    enum CommandType : int32_t { eCommand = 0, eStop = 1, ePause = 2, eSilent = 3 };

    ActingCommandSequence() = default;
    ActingCommandSequence(const String& text, const String& actorName);

    // Parses the text for the actor who speaks the line; true when it ended in an accepting state.
    // Text of any length and content is parsed without a message.
    bool Parse(const String& text, const String& actorName);
    // The channel of the command, parsed afresh.
    static int ParseChannel(const String& command, const String& speaker);
    // The "linelength" seconds of a silent command (0 without one); false, seconds untouched,
    // when the command does not parse or is not a silent one.
    static bool ParseSilentLineLength(const String& command, const String& speaker, float& seconds);

    // "natlangmod", "palclass", "looktarget", "pausetime", "linelength".
    Map<String, String> mParams;
    String mActorName;
    int32_t mChannel = eChannelNone;
    int32_t mCommandType = eCommand;
    bool mbParsed = false;
};
