#pragma once
// Plays a script asked for while every channel was taken. Whether such a play matters more than
// what holds the channels (music, a priority) is set by the script after the play returns, so the
// play waits, a bounded few at once, and the end of the next audio frame decides: one that matters
// more than the sound that matters least takes that sound's channel; any other is killed, with the
// frame's "every channel is taken" line (TakenChannelLine), so no controller claims to play a
// sound that is never heard without the console saying so.

class Sound;

namespace WaitingPlays {

constexpr int kMostWaiting = 64;

// False when kMostWaiting already wait: the play is refused now. function names the line.
bool Admit(Sound& sound, const char* function);
// The sound goes (its controller was deleted before the decision).
void Forget(Sound& sound);
// Once an audio frame, after the pass over the sounds: every waiting play gets a channel or ends.
void Decide();
// Lets go of every waiting play undecided (the audio system shuts down).
void Reset();
int Count();

} // namespace WaitingPlays
