// The frame clock: milliseconds since the previous frame, clamped so a stall never jumps the game,
// scaled by the time scale; and the one fatal-error report.
#include "app/GameEngineState.h"

#include "foundation/GameClock.h"
#include "os/Clock.h"
#include "os/MessageBox.h"

#include "script/ScriptManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Turns a millisecond tick count into elapsed seconds and hands them to GameClock, which keeps the
// time values. sBaseTime carries the last reading from one update to the next, so InitFrameClock
// has to run before the first UpdateFrameTime; otherwise that frame would span the whole count
// from zero. The fatal reports either end the process or return 4.
uint32_t GameEngineState::sBaseTime = 0;
bool GameEngineState::sbFatalReportEnabled = false;
bool GameEngineState::sbFatalReportShown = false;

namespace {
uint32_t Ticks()
{
    const GameClock::TickSource test = GameClock::GetTickSourceForTest();
    return test != nullptr ? test() : os::GetTickMs();
}
}  // namespace

void GameEngineState::InitFrameClock() { sBaseTime = Ticks(); }

void GameEngineState::UpdateFrameTime()
{
    const uint32_t now = Ticks();
    // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 gives 32 ticks,
    // so 0.032 seconds.
    const float elapsed = static_cast<float>(static_cast<uint32_t>(now - sBaseTime)) / 1000.0f;
    sBaseTime = now;
    GameClock::Advance(elapsed);
}

void GameEngineState::SetTimeScale(float scale) { GameClock::SetTimeScale(scale); }

void GameEngineState::ResetFrameClock()
{
    // Rebased as well, so the next update leaves out the time before the reset.
    sBaseTime = Ticks();
    GameClock::Reset();
}

int GameEngineState::FatalErrorReport(const char* /*label*/, const char* /*file*/, int /*line*/,
                                      const char* /*message*/)
{
    if (!sbFatalReportEnabled || sbFatalReportShown)
        return 4;
    sbFatalReportShown = true;
    os::ShowMessageBox("Corvane Games", "A fatal error has occurred.", os::MessageBoxKind::Warning);
    EndProcessNow(1);
}

int GameEngineState::ReportAssert(const char* file, int line, const char* format, ...)
{
    char buffer[4096] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // Text past 4095 characters is cut to leave room for the terminator.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    return FatalErrorReport("Enountered Assert", file, line, buffer);
}

void GameEngineState::ResetScriptCollectionStats() { ScriptManager::ResetGarbageCollectionReport(); }
