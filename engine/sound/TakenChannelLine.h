#pragma once
// The console line for plays that found every channel taken. A thousand plays refused in one frame
// would flood the console with a line each: the first of a frame is said, with a count of the rest,
// once at the end of the audio frame (Say), whatever asked (a script's play, a sound's channel).

#include "foundation/String.h"

namespace TakenChannelLine {

// The line starts before + name + after, such as `SoundPlay: cannot play "` x.wav `"`; only the
// frame's first is kept.
void Note(const char* before, const String& name, const char* after);
// Says the frame's line, if any: `<who>: every channel is taken`, and "(and N more)" past one.
void Say();
// Forgets what was noted and not said (the audio system shuts down).
void Reset();

} // namespace TakenChannelLine
