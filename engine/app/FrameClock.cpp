// The frame clock: milliseconds since the previous frame, clamped so a stall never jumps the game,
// scaled by the time scale; and the one fatal-error report.
#include "app/GameEngine.h"

#include "foundation/SeamCatalog.h"
#include "os/Clock.h"
#include "os/MessageBox.h"

#include "script/ScriptManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int32_t GameEngine::sFrameNumber = 0;
uint32_t GameEngine::sBaseTime = 0;
float GameEngine::sFrameTime = 0.0f;
float GameEngine::sRawFrameTime = 0.0f;
float GameEngine::sTimeScale = 1.0f;
float GameEngine::sAverageFrameTime = 0.0f;
float GameEngine::sTotalTime = 0.0f;
float GameEngine::sHistory[GameEngine::kFrameHistory] = {};
bool GameEngine::sbResetAverage = true;
bool GameEngine::sbNoTimeYet = true;
bool GameEngine::sbFatalReportEnabled = false;
bool GameEngine::sbFatalReportShown = false;

namespace {
GameEngine::TickSource sTickSource = &os::GetTickMs;
}

void GameEngine::SetTickSource(TickSource source) { sTickSource = source ? source : &os::GetTickMs; }

ZARN_SEAM_HOOK_UNFILLED("GameEngine::SetTickSource", sTickSource, &os::GetTickMs,
                        "the game runs on the machine's clock; tests put a clock of their own there");

void GameEngine::InitFrameClock() { sBaseTime = sTickSource(); }

void GameEngine::UpdateFrameTime()
{
    ++sFrameNumber;
    const uint32_t now = sTickSource();
    const float elapsed = static_cast<float>(static_cast<uint32_t>(now - sBaseTime)) / 1000.0f;
    sBaseTime = now;
    sFrameTime = elapsed;
    sRawFrameTime = elapsed;
    if (sFrameTime > kStallSeconds)
        sFrameTime = 0.0f;
    else if (sFrameTime > 0.2f)
        sFrameTime = 0.2f;
    sFrameTime *= sTimeScale;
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

void GameEngine::SetTimeScale(float scale)
{
    sTimeScale = scale < 0.0f ? 0.0f : (scale > 10.0f ? 10.0f : scale);
    sbResetAverage = true;
}

void GameEngine::ResetFrameClock()
{
    sFrameNumber = 0;
    sBaseTime = sTickSource();
    sFrameTime = sRawFrameTime = sAverageFrameTime = sTotalTime = 0.0f;
    sTimeScale = 1.0f;
    for (float& slot : sHistory)
        slot = 0.0f;
    sbResetAverage = true;
    sbNoTimeYet = true;
    sFramesWithTime = 0;
}

int GameEngine::FatalErrorReport(const char* /*label*/, const char* /*file*/, int /*line*/, const char* /*message*/)
{
    if (!sbFatalReportEnabled || sbFatalReportShown)
        return 4;
    sbFatalReportShown = true;
    os::ShowMessageBox("Corvane Games", "A fatal error has occurred.", os::MessageBoxKind::Warning);
    EndProcessNow(1);
}

int GameEngine::ReportAssert(const char* file, int line, const char* format, ...)
{
    char buffer[4096] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    return FatalErrorReport("Enountered Assert", file, line, buffer);
}

void GameEngine::ResetScriptCollectionStats() { ScriptManager::ResetGarbageCollectionReport(); }
