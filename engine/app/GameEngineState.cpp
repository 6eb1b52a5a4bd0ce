// Process-wide engine values: the running engine, its window, the start folder and the run.
#include "app/GameEngine.h"

#include "app/EngineSettingNames.h"
#include "os/Clock.h"

#include <thread>

GameEngine* GameEngine::spEngine = nullptr;
GameWindow* GameEngine::spGameWindow = nullptr;
bool GameEngine::sbSuspended = false;
bool GameEngine::sbSpaceHeldAtStart = false;
int32_t GameEngine::sUserArchivePadSize = 0x100000;
String GameEngine::sStartFolder;
bool GameEngine::sbGameFoldersReadOnly = false;
bool GameEngine::sbUserDataFolderInUse = false;
std::string GameEngine::sStartFolderHost;
bool GameEngine::sbStartFolderTaken = false;
int GameEngine::sRunExitCode = 0;
int32_t GameEngine::sFrameLimit = 0;
bool GameEngine::sbConsoleDetail = false;
int32_t GameEngine::sFramesWithTime = 0;


bool GameEngine::HasCommandText()
{
    return spEngine != nullptr && spEngine->mpCommandText != nullptr && spEngine->mpCommandText[0] != '\0';
}

bool GameEngine::GetChoreAgentGroupFilter()
{
    return spEngine != nullptr && spEngine->mbChoreAgentGroupFilter;
}

int GameEngine::GetProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

float GameEngine::GetPrefTimedTextMinSeconds()
{
    PreferenceSet* prefs = GetPrefs();
    return prefs ? prefs->Get<float>(EngineSettingNames::kTimedTextMinSeconds.CStr(), 1.0f) : 1.0f;
}

float GameEngine::GetPrefTimedTextSecondsPerLetter()
{
    PreferenceSet* prefs = GetPrefs();
    return prefs ? prefs->Get<float>(EngineSettingNames::kTimedTextSecondsPerLetter.CStr(), 0.075f) : 0.075f;
}

PreferenceSet* GameEngine::GetPrefs() { return spEngine ? spEngine->mpPrefs : nullptr; }
PreferenceSet* GameEngine::GetGamePrefs() { return spEngine ? spEngine->mpGamePrefs : nullptr; }

void GameEngine::SetStartFolderHost(const std::string& hostFolder)
{
    sStartFolderHost = hostFolder;
    sbStartFolderTaken = !hostFolder.empty();
}
