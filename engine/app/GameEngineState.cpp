// Process-wide engine values, the exit actions and the names the game presents itself under.
#include "app/GameEngineState.h"

#include "app/EngineSettingNames.h"
#include "app/GameWindow.h"
#include "app/RenderDeviceConnection.h"
#include "os/Clock.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"
#include "window/MessagePump.h"

#include <cstdlib>
#include <cstring>
#include <thread>

GameEngineState* GameEngineState::spEngine = nullptr;
GameWindow* GameEngineState::spGameWindow = nullptr;
bool GameEngineState::sbRestart = false;
uint32_t GameEngineState::sResetCode = GameEngineState::kInitialResetCode;
bool GameEngineState::sbSuspended = false;
bool GameEngineState::sbSpaceHeldAtStart = false;
int32_t GameEngineState::sUserArchivePadSize = 0x100000;
int GameEngineState::sStorageAccessDepth = 0;
int32_t GameEngineState::sProjectID = 0;
bool GameEngineState::sbPermitsManualSaves = false;
String GameEngineState::sStartFolder;
bool GameEngineState::sbGameFoldersReadOnly = false;
bool GameEngineState::sbUserDataFolderInUse = false;
std::string GameEngineState::sStartFolderHost;
bool GameEngineState::sbStartFolderTaken = false;
int GameEngineState::sRunExitCode = 0;

namespace {

bool sbDoPostUpdateCall = false;

char sGameName[GameEngineState::kGameNameBytes];
char sFriendlyName[GameEngineState::kGameNameBytes];
char sSaveDataGameName[GameEngineState::kSaveDataGameNameBytes];
char sSaveDataComment[GameEngineState::kSaveDataCommentBytes] = "by Corvane";
char sMainModulePath[1024];
String sExecutablePath;

GameEngineState::HardwareExitReset sExitReset;
GameEngineState::HardwareExitPower sExitPower;
GameEngineState::HardwareExitChannel sExitChannel;
GameEngineState::HardwareExitDataScreen sExitDataScreen;
GameEngineState::HardwareExitManual sExitManual;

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

bool GameEngineState::HardwareExit::TryPerform()
{
    if (!mbRequested || !IsAvailable())
        return false;
    if (IsConfirmed() || Confirm())
        Perform();
    return true;
}

void GameEngineState::HardwareExitReset::Perform()
{
    mbRequested = false;
    GameEngineState::RequestRestart();
}

GameEngineState::HardwareExit* GameEngineState::GetHardwareExitReset() { return &sExitReset; }
GameEngineState::HardwareExit* GameEngineState::GetHardwareExitPower() { return &sExitPower; }
GameEngineState::HardwareExit* GameEngineState::GetHardwareExitChannel() { return &sExitChannel; }
GameEngineState::HardwareExit* GameEngineState::GetHardwareExitDataScreen() { return &sExitDataScreen; }
GameEngineState::HardwareExit* GameEngineState::GetHardwareExitManual() { return &sExitManual; }

void GameEngineState::EnableExitActionsForSave(bool enable)
{
    GetHardwareExitReset()->Enable(enable);
    GetHardwareExitPower()->Enable(enable);
    GetHardwareExitChannel()->Enable(enable);
    GetHardwareExitManual()->Enable(enable);
}

void GameEngineState::PollHardwareExits()
{
    if (sExitReset.CanPerform()) {
        if (sExitReset.IsConfirmed() || sExitReset.Confirm())
            sExitReset.Perform();
        return;
    }
    if (sExitPower.CanPerform() && (sExitPower.IsConfirmed() || sExitPower.Confirm()))
        sExitPower.Perform();
}

void GameEngineState::SetResetReason(uint32_t bits, bool replace)
{
    sResetCode = replace ? (bits | (sResetCode & ~0x70u)) : (sResetCode | bits);
}

void GameEngineState::SetResetUserBit(int index, bool on)
{
    if (index < 0 || index > 7)
        return;
    const uint32_t bit = 1u << (8 + index);
    sResetCode = on ? (sResetCode | bit) : (sResetCode & ~bit);
}

bool GameEngineState::GetResetUserBit(int index)
{
    return index >= 0 && index <= 7 && (sResetCode & (1u << (8 + index))) != 0;
}

int GameEngineState::GetResetReasonForScripts()
{
    if (sResetCode & 0x20)
        return 2;
    if (sResetCode & 0x40)
        return 3;
    return 1;
}

void GameEngineState::SetGameName(const char* text) { CopyBounded(sGameName, sizeof sGameName, text); }
void GameEngineState::SetFriendlyName(const char* text) { CopyBounded(sFriendlyName, sizeof sFriendlyName, text); }
void GameEngineState::SetSaveDataGameName(const char* text)
{
    CopyBounded(sSaveDataGameName, sizeof sSaveDataGameName, text);
}
void GameEngineState::SetSaveDataComment(const char* text)
{
    CopyBounded(sSaveDataComment, sizeof sSaveDataComment, text);
}
const char* GameEngineState::GetGameName() { return sGameName; }
const char* GameEngineState::GetFriendlyName() { return sFriendlyName[0] ? sFriendlyName : sGameName; }
const char* GameEngineState::GetSaveDataGameName()
{
    return sSaveDataGameName[0] ? sSaveDataGameName : GetFriendlyName();
}
const char* GameEngineState::GetSaveDataComment() { return sSaveDataComment; }

void GameEngineState::SetExecutablePath(const char* path) { sExecutablePath = String(path); }
const String& GameEngineState::GetExecutablePath() { return sExecutablePath; }

String GameEngineState::GetExecutableFileName()
{
    return String(os::FileNamePart(sExecutablePath.View()));
}

const char* GameEngineState::GetMainModulePath()
{
    std::string host;
    if (os::GetExecutablePath(host) != os::OsError::Ok)
        host = sExecutablePath.CStr();
    CopyBounded(sMainModulePath, sizeof sMainModulePath, host.c_str());
    return sMainModulePath;
}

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

PreferenceSet* GameEngineState::GetPrefs() { return spEngine ? spEngine->mpPrefs : nullptr; }
PreferenceSet* GameEngineState::GetGamePrefs() { return spEngine ? spEngine->mpGamePrefs : nullptr; }

void GameEngineState::SetStartFolderHost(const std::string& hostFolder)
{
    sStartFolderHost = hostFolder;
    sbStartFolderTaken = !hostFolder.empty();
}

void GameEngineState::SetDoPostUpdateScriptCall(bool on) { sbDoPostUpdateCall = on; }
bool GameEngineState::GetDoPostUpdateScriptCall() { return sbDoPostUpdateCall; }

void GameEngineState::RequestQuit(int exitCode)
{
    // A failure stays the run's result even when a plain quit follows it.
    if (exitCode != 0 || sRunExitCode == 0)
        sRunExitCode = exitCode;
    platform::MessagePump::PostQuit(exitCode);
}

void GameEngineState::EndProcessNow(int code)
{
    // Exit-time destructors would otherwise release the device after the context's window and
    // the graphics library's own exit handlers.
    RenderDeviceConnection::ReleaseDevice();
    delete spGameWindow;
    spGameWindow = nullptr;
    std::exit(code);
}
