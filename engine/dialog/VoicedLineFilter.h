#pragma once
// Whether a line of a dialog graph is voiced and spoken by a wanted speaker, for tools that gather
// the lines to record or export.

class LanguageResProxy;

struct LineExportOptions {
    // Only speakers whose prefix is a key of the game's actor-to-agent map.
    bool mbRequireActorKey = false;
    // No speakers whose prefix is an action-actor name of that map.
    bool mbSkipActorNames = true;
};

// True when the line's record has "Is Voiced" and not "Is Silent" (so false without a record) and
// its speaker passes the actor tests the options ask for; the map is opened only for those.
bool LineMatchesVoiceFilter(const LanguageResProxy& line, const LineExportOptions& options);
