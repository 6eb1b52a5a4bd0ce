/*
 * Sums the frame time that passes without the count of played frames changing, and compares that
 * silence with a limit that is longer until something has played.
 */
#include "sound/OutputPace.h"

namespace {

struct Pace {
    uint64_t mPlayed = 0;
    float mSilentFor = 0.0f;
    bool mbHasOutput = true;
    bool mbPlayedAny = false;
};
Pace sPace;

float Limit() { return sPace.mbPlayedAny ? OutputPace::kUnheardSeconds : OutputPace::kUnheardAtStartSeconds; }

} // namespace

void OutputPace::Note(bool hasOutput, uint64_t playedFrames, float frameSeconds)
{
    sPace.mbHasOutput = hasOutput;
    // Any difference counts as playing, even a count that dropped.
    if (playedFrames != sPace.mPlayed) {
        sPace.mPlayed = playedFrames;
        sPace.mSilentFor = 0.0f;
        sPace.mbPlayedAny = true;
    } else if (frameSeconds > 0.0f && sPace.mSilentFor < Limit()) {
        sPace.mSilentFor += frameSeconds;
    }
}

bool OutputPace::IsHeard() { return sPace.mbHasOutput && sPace.mSilentFor < Limit(); }

void OutputPace::Reset() { sPace = Pace(); }
