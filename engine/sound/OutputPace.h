#pragma once
// Whether the output plays what is mixed. An output that has played nothing through half a second
// of frames (a device lost and not yet back, one that stopped pulling) is heard by no one: what
// keeps its time by a sound (a voiced line, a voice's clock held back to its channel) keeps it by
// its own clock meanwhile, and nothing is left to play out when the output comes back. Main thread
// only; the audio frame notes each update.

#include <cstdint>

namespace OutputPace {

// This long given to play without a frame played: the output is not heard.
constexpr float kUnheardSeconds = 0.5f;
// The same for an output that has played nothing yet: a device (a sound server's above all) may
// take this long to ask for its first frame, and a voice meanwhile is heard once it does.
constexpr float kUnheardAtStartSeconds = 2.0f;

// One audio frame: the output's frames played so far and the time the frame gave it to play;
// without an output nothing is heard.
void Note(bool hasOutput, uint64_t playedFrames, float frameSeconds);
bool IsHeard();
// As at start: heard until the frames say otherwise.
void Reset();

} // namespace OutputPace
