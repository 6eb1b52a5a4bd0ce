#pragma once
// Whether a line of a dialog graph is voiced and spoken by a wanted speaker, for tools that gather
// the lines to record or export, and the options record those tools fill.

#include "language/LineText.h"

class LanguageResProxy;

// Thirteen one-byte flags, in their stored order.
struct LineExportOptions {
    // Flags 1 to 8: what the line-text cleaner removes from a line and what it lists, indexed as
    // DissectLineText takes them (the seventh is read by nothing).
    bool mTextOptions[eDissectOptionCount] = {};
    bool mbFlag9 = true;  // read by nothing
    // Only speakers whose prefix is a key of the game's actor-to-agent map.
    bool mbRequireActorKey = false;
    // No speakers whose prefix is an action-actor name of that map.
    bool mbSkipActorNames = true;
    bool mbFlag12 = true;  // read by nothing
    bool mbFlag13 = true;  // read by nothing
};
static_assert(sizeof(LineExportOptions) == 13, "thirteen one-byte flags");

// True when the line's record has "Is Voiced" and not "Is Silent" (so false without a record) and
// its speaker passes the actor tests the options ask for; the map is opened only for those.
bool LineMatchesVoiceFilter(const LanguageResProxy& line, const LineExportOptions& options);
