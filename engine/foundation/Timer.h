#pragma once
// The high-resolution timer. The engine reads a fast cycle counter (ReadCycleCounter) and turns a
// difference of two readings into seconds with GetSecondsPerTick, a factor calibrated against
// the system's performance counter over the whole time since the last reset and refined every
// 64th call. Here both sources are the monotonic clock in nanoseconds, so the factor settles at
// 1e-9; the calibration is kept so that any other cycle source could stand behind it.

#include <cstdint>

class Timer {
public:
    // Where the timer reads its time; tests install their own to drive the calibration.
    struct Sources {
        uint64_t (*ReadTicks)();            // the cycle counter
        int64_t (*ReadCounter)();           // the performance counter
        int64_t (*ReadFrequency)();         // performance-counter counts per second
        double nominalSecondsPerTick;       // what a tick is worth before any time has passed
    };

    Timer();

    // Restarts the calibration from now and calibrates at once.
    void Reset();
    // The same restart, under the name the window uses when the system resumes from suspension.
    // Recalibrate stays with the rest of this interface, though nothing in the engine calls it.
    void Recalibrate() { Reset(); }
    // Seconds per cycle-counter tick; calibrates first on every 64th call (the first included).
    double GetSecondsPerTick();

    uint32_t GetCallCount() const { return mCallCount; }

    static uint64_t ReadCycleCounter();
    // (counter now − earlier) × GetSecondsPerTick, the difference taken as unsigned.
    static double ElapsedSeconds(uint64_t earlierTicks);

    // null restores the monotonic clock. Resets the global timer's frequency knowledge.
    static void SetSources(const Sources* sources);

private:
    void Restart();
    void Calibrate();

    uint64_t mStartTicks = 0;
    double mStartSeconds = 0.0;
    double mSecondsPerTick = 0.0;
    uint32_t mCallCount = 0;
};

// The one timer, reset when the process loads.
Timer& GetTimer();
