#include "sound/OutputPace.h"

namespace {

struct Pace {
    uint64_t mPlayed = 0;
    float mSilentFor = 0.0f;
    bool mbHasOutput = true;
};
Pace sPace;

} // namespace

void OutputPace::Note(bool hasOutput, uint64_t playedFrames, float frameSeconds)
{
    sPace.mbHasOutput = hasOutput;
    if (playedFrames != sPace.mPlayed) {
        sPace.mPlayed = playedFrames;
        sPace.mSilentFor = 0.0f;
    } else if (frameSeconds > 0.0f && sPace.mSilentFor < kUnheardSeconds) {
        sPace.mSilentFor += frameSeconds;
    }
}

bool OutputPace::IsHeard() { return sPace.mbHasOutput && sPace.mSilentFor < kUnheardSeconds; }

void OutputPace::Reset() { sPace = Pace(); }
