#include "foundation/GameClock.h"

int32_t GameClock::sFrameNumber = 0;
int32_t GameClock::sFrameSkip = 0;
float GameClock::sFrameTime = 0.0f;
float GameClock::sRawFrameTime = 0.0f;
float GameClock::sTimeScale = 1.0f;
float GameClock::sAverageFrameTime = 0.0f;
float GameClock::sTotalTime = 0.0f;
float GameClock::sHistory[GameClock::kFrameHistory] = {};
bool GameClock::sbResetAverage = true;
bool GameClock::sbNoTimeYet = true;
bool GameClock::sbHeld = false;
GameClock::TickSource GameClock::sTickSourceForTest = nullptr;

void GameClock::Advance(float elapsed)
{
    // A pass of the loop within the same millisecond runs nothing of the game (the loop spins
    // through hundreds of them when a frame draws nothing): it is no frame, so that the number
    // scripts wait on grows by one for each frame they see.
    if (elapsed == 0.0f) {
        sFrameTime = sRawFrameTime = 0.0f;
        return;
    }
    ++sFrameNumber;
    sFrameTime = elapsed;
    sRawFrameTime = elapsed;
    if (sFrameTime > kStallSeconds)
        sFrameTime = 0.0f;
    else if (sFrameTime > 0.2f)
        sFrameTime = 0.2f;
    sFrameTime *= sTimeScale;
    if (sbHeld)
        sFrameTime = 0.0f;
    if (sFrameTime > 0.0f) {
        if (sbResetAverage) {
            for (float& slot : sHistory)
                slot = 0.0f;
            sbResetAverage = false;
        } else {
            sHistory[sFrameNumber % kFrameHistory] = sFrameTime;
            float sum = 0.0f;
            int count = 0;
            for (float slot : sHistory) {
                if (slot > 0.0f) {
                    sum += slot;
                    ++count;
                }
            }
            sAverageFrameTime = count ? sum / static_cast<float>(count) : 0.0f;
        }
        sbNoTimeYet = false;
        sTotalTime += sFrameTime;
    }
}

void GameClock::SetTimeScale(float scale)
{
    sTimeScale = scale < 0.0f ? 0.0f : (scale > 10.0f ? 10.0f : scale);
    sbResetAverage = true;
}

void GameClock::Reset()
{
    sFrameNumber = 0;
    sFrameTime = sRawFrameTime = sAverageFrameTime = sTotalTime = 0.0f;
    sTimeScale = 1.0f;
    for (float& slot : sHistory)
        slot = 0.0f;
    sbResetAverage = true;
    sbNoTimeYet = true;
    sbHeld = false;
}

void GameClock::SetForTest(int32_t frameNumber, float frameTime, float totalTime)
{
    sFrameNumber = frameNumber;
    sFrameTime = sRawFrameTime = frameTime;
    sTotalTime = totalTime;
    sbNoTimeYet = frameTime <= 0.0f && totalTime <= 0.0f;
}
