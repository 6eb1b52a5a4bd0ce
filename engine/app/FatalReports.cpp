// The one fatal-error report and the assert report that goes through it.
#include "app/GameEngineState.h"

#include "os/MessageBox.h"

#include "script/ScriptManager.h"

#include <cstdarg>
#include <cstdio>

// Shows a fatal-error box and then ends the process with exit code 1. Asserts format their text
// and take the same route. While reports are disabled, as they are at start, or once one has been
// shown, the caller gets 4 back and carries on.
bool GameEngineState::sbFatalReportEnabled = false;
bool GameEngineState::sbFatalReportShown = false;

int GameEngineState::FatalErrorReport(const char* /*label*/, const char* /*file*/, int /*line*/, const char* /*message*/)
{
    if (!sbFatalReportEnabled || sbFatalReportShown)
        return 4;
    // Set before the box opens, so a report raised while it is up returns 4.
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
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    return FatalErrorReport("Enountered Assert", file, line, buffer);
}

void GameEngineState::ResetScriptCollectionStats() { ScriptManager::ResetGarbageCollectionReport(); }
