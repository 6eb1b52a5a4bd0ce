// Process-wide engine values: the running engine, its window, the start folder and the run.
#include "app/GameEngineState.h"

#include "app/preferences/EngineSettingNames.h"
#include "app/window/GameWindow.h"
#include "app/window/RenderDeviceConnection.h"
#include "os/Clock.h"
#include "window/MessagePump.h"

#include <cstdlib>
#include <thread>

// Holds the process-wide engine values and answers queries about them, with fallbacks for when no
// engine or preference set exists. A run can end two ways: RequestQuit records an exit code and
// posts a quit to the message pump, while EndProcessNow releases the device and the window and
// exits on the spot.
GameEngineState* GameEngineState::spEngine = nullptr;
GameWindow* GameEngineState::spGameWindow = nullptr;
bool GameEngineState::sbSuspended = false;
bool GameEngineState::sbSpaceHeldAtStart = false;
int32_t GameEngineState::sUserArchivePadSize = 0x100000;
String GameEngineState::sStartFolder;
bool GameEngineState::sbGameFoldersReadOnly = false;
bool GameEngineState::sbUserDataFolderInUse = false;
std::string GameEngineState::sStartFolderHost;
bool GameEngineState::sbStartFolderTaken = false;
int GameEngineState::sRunExitCode = 0;

namespace {

bool sbDoPostUpdateCall = false;

}  // namespace

bool GameEngineState::HasCommandText()
{
    return spEngine != nullptr && spEngine->mpCommandText != nullptr && spEngine->mpCommandText[0] != '\0';
}

bool GameEngineState::GetChoreAgentGroupFilter()
{
    return spEngine != nullptr && spEngine->mbChoreAgentGroupFilter;
}

int GameEngineState::GetProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count cannot be determined; callers then get 1.
    return n == 0 ? 1 : static_cast<int>(n);
}

float GameEngineState::GetPrefTimedTextMinSeconds()
{
    PreferenceSet* prefs = GetPrefs();
    return prefs ? prefs->Get<float>(EngineSettingNames::kTimedTextMinSeconds.CStr(), 1.0f) : 1.0f;
}

float GameEngineState::GetPrefTimedTextSecondsPerLetter()
{
    PreferenceSet* prefs = GetPrefs();
    return prefs ? prefs->Get<float>(EngineSettingNames::kTimedTextSecondsPerLetter.CStr(), 0.075f) : 0.075f;
}

// Null without an engine or while it has no preferences, so callers test the result first.
PreferenceSet* GameEngineState::GetPrefs() { return spEngine ? spEngine->mpPrefs : nullptr; }

void GameEngineState::SetStartFolderHost(const std::string& hostFolder)
{
    sStartFolderHost = hostFolder;
    // An empty folder clears the flag again.
    sbStartFolderTaken = !hostFolder.empty();
}

void GameEngineState::SetDoPostUpdateScriptCall(bool on) { sbDoPostUpdateCall = on; }
bool GameEngineState::GetDoPostUpdateScriptCall() { return sbDoPostUpdateCall; }

void GameEngineState::RequestQuit(int exitCode)
{
    // A failure stays the run's result even when a plain quit follows it.
    if (exitCode != 0 || sRunExitCode == 0)
        sRunExitCode = exitCode;
    // The pump gets this call's own code, which can differ from the kept one: after 3 and then 0,
    // sRunExitCode stays 3 while 0 is posted.
    platform::MessagePump::PostQuit(exitCode);
}

void GameEngineState::EndProcessNow(int code)
{
    // Exit-time destructors would otherwise release the device after the context's window and
    // the graphics library's own exit handlers.
    RenderDeviceConnection::ReleaseDevice();
    delete spGameWindow;
    // Cleared before the exit, so that exit handlers and static destructors run by std::exit find
    // null rather than a deleted window.
    spGameWindow = nullptr;
    std::exit(code);
}
