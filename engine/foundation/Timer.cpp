#include "foundation/Timer.h"

#include <chrono>

namespace {
uint64_t ClockTicks()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

int64_t ClockCounter()
{
    return int64_t(ClockTicks());
}

int64_t ClockFrequency()
{
    return 1000000000;
}

constexpr Timer::Sources kClockSources{ClockTicks, ClockCounter, ClockFrequency, 1e-9};

const Timer::Sources* gpSources = &kClockSources;
int64_t gCounterFrequency = 0;
double gSecondsPerCount = 0.0;

void ReadFrequency()
{
    gCounterFrequency = gpSources->ReadFrequency();
    gSecondsPerCount = gCounterFrequency > 0 ? 1.0 / double(gCounterFrequency) : 0.0;
}

// The timer exists and is reset as soon as the process loads, before anyone measures.
[[maybe_unused]] Timer& gLoadTimeTimer = GetTimer();
}

Timer& GetTimer()
{
    static Timer timer;
    return timer;
}

void Timer::SetSources(const Sources* sources)
{
    gpSources = sources != nullptr ? sources : &kClockSources;
    gCounterFrequency = 0;
    gSecondsPerCount = 0.0;
}

uint64_t Timer::ReadCycleCounter()
{
    return gpSources->ReadTicks();
}

double Timer::ElapsedSeconds(uint64_t earlierTicks)
{
    return double(ReadCycleCounter() - earlierTicks) * GetTimer().GetSecondsPerTick();
}

Timer::Timer()
{
    Restart();
}

void Timer::Restart()
{
    mStartTicks = gpSources->ReadTicks();
    if (gCounterFrequency == 0)
        ReadFrequency();
    mStartSeconds = double(gpSources->ReadCounter()) * gSecondsPerCount;
    mCallCount = 0;
}

void Timer::Reset()
{
    Restart();
    Calibrate();
}

void Timer::Calibrate()
{
    ReadFrequency();
    // The built-in ticks and counter are one clock: its factor is exact, and measuring it would
    // only add the gap between two reads of that clock (a preempted read put it 0.6 % off).
    if (gpSources == &kClockSources) {
        mSecondsPerTick = kClockSources.nominalSecondsPerTick;
        return;
    }
    const uint64_t nowTicks = gpSources->ReadTicks();
    const double nowSeconds = double(gpSources->ReadCounter()) * gSecondsPerCount;
    const uint64_t ticks = nowTicks - mStartTicks;
    // No tick since the reset would divide by zero; a factor of 0 would make every interval
    // zero. The last good factor, or the source's nominal one, serves until time has passed.
    if (ticks != 0 && nowSeconds > mStartSeconds)
        mSecondsPerTick = (nowSeconds - mStartSeconds) / double(ticks);
    else if (mSecondsPerTick <= 0.0)
        mSecondsPerTick = gpSources->nominalSecondsPerTick;
}

double Timer::GetSecondsPerTick()
{
    if (mCallCount % 64 == 0)
        Calibrate();
    mCallCount += 1;
    return mSecondsPerTick;
}
