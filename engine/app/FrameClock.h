#pragma once
// The frame clock: milliseconds since the previous frame, clamped so a stall never jumps the game,
// scaled by the time scale. Its values live in GameClock, which every room reads; this advances it
// from the machine's milliseconds (or a test's, GameClock::SetTickSourceForTest). Main thread only.

#include "foundation/GameClock.h"

#include <cstdint>

class FrameClock {
public:
    static constexpr float kStallSeconds = GameClock::kStallSeconds;
    static void InitFrameClock();
    static void UpdateFrameTime();
    static void SetTimeScale(float scale) { GameClock::SetTimeScale(scale); }
    static float GetTimeScale() { return GameClock::TimeScale(); }
    static int32_t GetFrameNumber() { return GameClock::FrameNumber(); }
    static float GetFrameTime() { return GameClock::FrameTime(); }
    static float GetRawFrameTime() { return GameClock::RawFrameTime(); }
    static float GetAverageFrameTime() { return GameClock::AverageFrameTime(); }
    static float GetTotalTime() { return GameClock::TotalTime(); }
    static bool HasNoTimeYet() { return GameClock::HasNoTimeYet(); }
    // Puts every clock value back as at process start.
    static void ResetClock();

private:
    static uint32_t sBaseTime;
};
