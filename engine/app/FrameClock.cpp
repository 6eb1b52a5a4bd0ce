#include "app/FrameClock.h"

#include "os/Clock.h"

uint32_t FrameClock::sBaseTime = 0;

namespace {
uint32_t Ticks()
{
    const GameClock::TickSource test = GameClock::GetTickSourceForTest();
    return test != nullptr ? test() : os::GetTickMs();
}
}  // namespace

void FrameClock::InitFrameClock() { sBaseTime = Ticks(); }

void FrameClock::UpdateFrameTime()
{
    const uint32_t now = Ticks();
    const float elapsed = static_cast<float>(static_cast<uint32_t>(now - sBaseTime)) / 1000.0f;
    sBaseTime = now;
    GameClock::Advance(elapsed);
}

void FrameClock::ResetClock()
{
    sBaseTime = Ticks();
    GameClock::Reset();
}
