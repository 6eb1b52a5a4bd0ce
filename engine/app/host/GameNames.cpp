/*
 * Stores the names in fixed static buffers, which the setters fill through one bounded copy and
 * the getters hand out as pointers. Fallbacks are worked out on reading, so a later SetGameName
 * shows through until a more specific name is set. A pointer stays valid, but its text changes
 * with the next set.
 */
#include "app/host/GameNames.h"

#include "language/graph/LanguageResID.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"

#include <cstring>
#include <string>

int32_t GameNames::sProjectID = 0;
bool GameNames::sbPermitsManualSaves = false;

namespace {

char sGameName[GameNames::kGameNameBytes];
char sFriendlyName[GameNames::kGameNameBytes];
char sSaveDataGameName[GameNames::kSaveDataGameNameBytes];
char sSaveDataComment[GameNames::kSaveDataCommentBytes] = "by Corvane";
char sMainModulePath[1024];
String sExecutablePath;

// Cuts the text to fit, keeping the terminator.
void CopyBounded(char* buffer, size_t bytes, const char* text)
{
    // Null is stored as empty text, which for the friendly and save data names turns the fallback
    // on again.
    if (text == nullptr)
        text = "";
    size_t n = std::strlen(text);
    // One byte is left for the terminator: a 70-byte comment in the 64-byte buffer keeps its first
    // 63.
    if (n >= bytes)
        n = bytes - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

void GameNames::SetGameName(const char* text) { CopyBounded(sGameName, sizeof sGameName, text); }
void GameNames::SetFriendlyName(const char* text) { CopyBounded(sFriendlyName, sizeof sFriendlyName, text); }
void GameNames::SetSaveDataGameName(const char* text) { CopyBounded(sSaveDataGameName, sizeof sSaveDataGameName, text); }
void GameNames::SetSaveDataComment(const char* text) { CopyBounded(sSaveDataComment, sizeof sSaveDataComment, text); }
const char* GameNames::GetGameName() { return sGameName; }
const char* GameNames::GetFriendlyName() { return sFriendlyName[0] ? sFriendlyName : sGameName; }
const char* GameNames::GetSaveDataGameName()
{
    // The first non-empty one wins: save data name, friendly name, game name.
    return sSaveDataGameName[0] ? sSaveDataGameName : GetFriendlyName();
}
const char* GameNames::GetSaveDataComment() { return sSaveDataComment; }

void GameNames::SetProjectID(int32_t id)
{
    sProjectID = id;
    SetCurrentLanguageProjectID(uint32_t(id));
}

void GameNames::SetExecutablePath(const char* path) { sExecutablePath = String(path); }
const String& GameNames::GetExecutablePath() { return sExecutablePath; }

String GameNames::GetExecutableFileName()
{
    return String(os::FileNamePart(sExecutablePath.View()));
}

const char* GameNames::GetMainModulePath()
{
    std::string host;
    // If the system can't tell the path, the one given to SetExecutablePath is used.
    if (os::GetExecutablePath(host) != os::OsError::Ok)
        host = sExecutablePath.CStr();
    // Copied to a static buffer because host ends with this call; the next call overwrites the
    // text.
    CopyBounded(sMainModulePath, sizeof sMainModulePath, host.c_str());
    return sMainModulePath;
}
