// Process-wide engine values, the exit actions and the names the game presents itself under.
#include "app/GameEngine.h"

#include "app/EngineSettingNames.h"
#include "os/Clock.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"

#include <cstring>
#include <thread>

GameEngine* GameEngine::spEngine = nullptr;
GameWindow* GameEngine::spGameWindow = nullptr;
bool GameEngine::sbRestart = false;
uint32_t GameEngine::sResetCode = GameEngine::kInitialResetCode;
bool GameEngine::sbSuspended = false;
bool GameEngine::sbSpaceHeldAtStart = false;
int32_t GameEngine::sUserArchivePadSize = 0x100000;
int32_t GameEngine::sProjectID = 0;
bool GameEngine::sbPermitsManualSaves = false;
String GameEngine::sStartFolder;
bool GameEngine::sbGameFoldersReadOnly = false;
bool GameEngine::sbUserDataFolderInUse = false;
std::string GameEngine::sStartFolderHost;
bool GameEngine::sbStartFolderTaken = false;
int GameEngine::sRunExitCode = 0;
int32_t GameEngine::sFrameLimit = 0;
bool GameEngine::sbConsoleDetail = false;
int32_t GameEngine::sFramesWithTime = 0;

namespace {

char sGameName[GameEngine::kGameNameBytes];
char sFriendlyName[GameEngine::kGameNameBytes];
char sSaveDataGameName[GameEngine::kSaveDataGameNameBytes];
char sSaveDataComment[GameEngine::kSaveDataCommentBytes] = "by Corvane";
char sMainModulePath[1024];
String sExecutablePath;

GameEngine::HardwareExitReset sExitReset;
GameEngine::HardwareExitPower sExitPower;
GameEngine::HardwareExitChannel sExitChannel;
GameEngine::HardwareExitDataScreen sExitDataScreen;
GameEngine::HardwareExitManual sExitManual;

// Cuts the text to fit, keeping the terminator.
void CopyBounded(char* buffer, size_t bytes, const char* text)
{
    if (text == nullptr)
        text = "";
    size_t n = std::strlen(text);
    if (n >= bytes)
        n = bytes - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

bool GameEngine::HardwareExit::TryPerform()
{
    if (!mbRequested || !IsAvailable())
        return false;
    if (IsConfirmed() || Confirm())
        Perform();
    return true;
}

void GameEngine::HardwareExitReset::Perform()
{
    mbRequested = false;
    GameEngine::RequestRestart();
}

GameEngine::HardwareExit* GameEngine::GetHardwareExitReset() { return &sExitReset; }
GameEngine::HardwareExit* GameEngine::GetHardwareExitPower() { return &sExitPower; }
GameEngine::HardwareExit* GameEngine::GetHardwareExitChannel() { return &sExitChannel; }
GameEngine::HardwareExit* GameEngine::GetHardwareExitDataScreen() { return &sExitDataScreen; }
GameEngine::HardwareExit* GameEngine::GetHardwareExitManual() { return &sExitManual; }

void GameEngine::EnableExitActionsForSave(bool enable)
{
    GetHardwareExitReset()->Enable(enable);
    GetHardwareExitPower()->Enable(enable);
    GetHardwareExitChannel()->Enable(enable);
    GetHardwareExitManual()->Enable(enable);
}

void GameEngine::PollHardwareExits()
{
    if (sExitReset.CanPerform()) {
        if (sExitReset.IsConfirmed() || sExitReset.Confirm())
            sExitReset.Perform();
        return;
    }
    if (sExitPower.CanPerform() && (sExitPower.IsConfirmed() || sExitPower.Confirm()))
        sExitPower.Perform();
}

void GameEngine::SetResetReason(uint32_t bits, bool replace)
{
    sResetCode = replace ? (bits | (sResetCode & ~0x70u)) : (sResetCode | bits);
}

void GameEngine::SetResetUserBit(int index, bool on)
{
    if (index < 0 || index > 7)
        return;
    const uint32_t bit = 1u << (8 + index);
    sResetCode = on ? (sResetCode | bit) : (sResetCode & ~bit);
}

bool GameEngine::GetResetUserBit(int index)
{
    return index >= 0 && index <= 7 && (sResetCode & (1u << (8 + index))) != 0;
}

int GameEngine::GetResetReasonForScripts()
{
    if (sResetCode & 0x20)
        return 2;
    if (sResetCode & 0x40)
        return 3;
    return 1;
}

void GameEngine::SetGameName(const char* text) { CopyBounded(sGameName, sizeof sGameName, text); }
void GameEngine::SetFriendlyName(const char* text) { CopyBounded(sFriendlyName, sizeof sFriendlyName, text); }
void GameEngine::SetSaveDataGameName(const char* text) { CopyBounded(sSaveDataGameName, sizeof sSaveDataGameName, text); }
void GameEngine::SetSaveDataComment(const char* text) { CopyBounded(sSaveDataComment, sizeof sSaveDataComment, text); }
const char* GameEngine::GetGameName() { return sGameName; }
const char* GameEngine::GetFriendlyName() { return sFriendlyName[0] ? sFriendlyName : sGameName; }
const char* GameEngine::GetSaveDataGameName()
{
    return sSaveDataGameName[0] ? sSaveDataGameName : GetFriendlyName();
}
const char* GameEngine::GetSaveDataComment() { return sSaveDataComment; }

void GameEngine::SetExecutablePath(const char* path) { sExecutablePath = String(path); }
const String& GameEngine::GetExecutablePath() { return sExecutablePath; }

String GameEngine::GetExecutableFileName()
{
    return String(os::FileNamePart(sExecutablePath.View()));
}

const char* GameEngine::GetMainModulePath()
{
    std::string host;
    if (os::GetExecutablePath(host) != os::OsError::Ok)
        host = sExecutablePath.CStr();
    CopyBounded(sMainModulePath, sizeof sMainModulePath, host.c_str());
    return sMainModulePath;
}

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
