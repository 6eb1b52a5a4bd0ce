#pragma once
// What the line records of both dialog generations share: the voice found by a record's id, the
// "linelength" of a silent line's acting commands, and the chore side of performing a line.

#include "foundation/String.h"
#include "resources/HandleBase.h"

#include <cstdint>

class ChoreResourceBinding;
class SoundData;

namespace LineRecord {

// The explicit voice when named, else "<idText>.wav" when that loads, else the explicit handle.
Handle<SoundData> FindVoice(const Handle<SoundData>& explicitVoice, const String& idText);
// The voice's length in seconds; 0 without a loadable voice.
float VoiceLength(const Handle<SoundData>& voice);
// Parses the "{...}" commands of a text in order with the speaker's name; at the first one that
// parses as a command of type 3 sets seconds to its "linelength" and answers true.
bool FindLineLength(const String& text, const String& speaker, float& seconds);
// The subtitle's sequence flags from a chore resource's flags: 0x100 begins (1), 0x200 ends (2).
uint32_t SubtitleFlags(uint32_t choreFlags);
// Binds the voice, when it loads, to the chore resource's playback.
void PerformVoice(const Handle<SoundData>& voice, ChoreResourceBinding* binding);

}  // namespace LineRecord
