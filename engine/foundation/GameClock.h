#pragma once
// The game's clock, which every room reads directly: the frame's number, its time (a stall counts
// as no time, a long frame as 0.2 s, then scaled), the average of the recent frames, the total game
// time, and the frames the renderer is asked to skip. Only the engine's frame loop advances it.
#include <cstdint>

class GameClock {
public:
    static constexpr int kFrameHistory = 64;
    // A frame longer than this (a stall) counts as no time; a shorter one past 0.2 s as 0.2 s.
    static constexpr float kStallSeconds = 5.0f;

    // One frame has passed, this many seconds by the machine's clock; none passed is no frame.
    static void Advance(float elapsedSeconds);
    static void SetTimeScale(float scale);
    // While the application is not active its frames still run when a message wakes it, but
    // carry no game time and no real time for the game's clocks, as at time scale 0: its sounds
    // are paused and muted meanwhile, so nothing timed may go on unheard.
    static void SetHeld(bool held) { sbHeld = held; }
    static bool IsHeld() { return sbHeld; }
    // Every value back as at process start.
    static void Reset();

    static int32_t FrameNumber() { return sFrameNumber; }
    static float FrameTime() { return sFrameTime; }
    static float RawFrameTime() { return sRawFrameTime; }
    static float AverageFrameTime() { return sAverageFrameTime; }
    static float TotalTime() { return sTotalTime; }
    static float TimeScale() { return sTimeScale; }
    static bool HasNoTimeYet() { return sbNoTimeYet; }

    // Frames the renderer draws nothing for (a camera change, a restore); the larger ask holds.
    static void RequestFrameSkip(int32_t frames)
    {
        if (sFrameSkip < frames)
            sFrameSkip = frames;
    }
    static int32_t FrameSkipCount() { return sFrameSkip; }
    static void SetFrameSkipCount(int32_t frames) { sFrameSkip = frames; }

    // Tests put the clock where they need it.
    static void SetForTest(int32_t frameNumber, float frameTime, float totalTime = 0.0f);
    static void SetFrameNumberForTest(int32_t frameNumber) { sFrameNumber = frameNumber; }

    // The milliseconds the engine's frame loop reads: the machine's unless a test gives its own
    // (null gives the machine's back).
    using TickSource = uint32_t (*)();
    static void SetTickSourceForTest(TickSource source) { sTickSourceForTest = source; }
    static TickSource GetTickSourceForTest() { return sTickSourceForTest; }

private:
    static int32_t sFrameNumber, sFrameSkip;
    static float sFrameTime, sRawFrameTime, sTimeScale, sAverageFrameTime, sTotalTime;
    static float sHistory[kFrameHistory];
    static bool sbResetAverage, sbNoTimeYet, sbHeld;
    static TickSource sTickSourceForTest;
};
