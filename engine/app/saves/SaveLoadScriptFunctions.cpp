// The script functions of saving and restoring: saves in the user folder, the pending restore or
// new game, save pictures and the run-time property sets. Several are hooks that platforms with a
// system save interface answer; here they do nothing, but games call them everywhere.
#include "app/GameEngineState.h"
#include "app/window/GameWindow.h"
#include "app/window/RenderControl.h"
#include "app/saves/SaveGameConnection.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "os/HeldFolder.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "script/ScriptArguments.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

namespace {

// Larger numbers in the names of saves are taken as this, so that the next one still fits.
constexpr int32_t kLargestSaveNumber = 999999999;

// Argument i as the script manager's string conversion reads it: anything else is empty.
String ArgText(lua_State* L, int i)
{
    return ScriptManager::IsString(L, i) ? String(ScriptManager::ToString(L, i)) : String();
}

// The optional picture flag: true unless exactly two arguments give a false one.
bool ArgWithImage(lua_State* L)
{
    return lua_gettop(L) != 2 || lua_toboolean(L, 2) != 0;
}

// A number truncated toward zero through 64 bits, of which the low 32 are kept.
int32_t SaveLoadArgInt(lua_State* L, int i)
{
    const double value = lua_tonumber(L, i);
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

// A save's name is a bare file name in the user-data folder: a name with a folder in it is saved
// under its last part, and the script is told so at its line rather than finding the save elsewhere.
void ReportFolderDropped(lua_State* L, const char* function, const String& asked, const String& saved)
{
    if (asked.Empty() || saved.Empty() || SaveGame::SaveFileName(asked) == asked)
        return;
    const String text = String(": ") + function + ": \"" + asked + "\" names a folder, which a save cannot have; it is saved as \"" +
                        saved + "\" in the user-data folder.";
    ScriptManager::ReportAt(L, text.c_str());
}

// A name given that leaves no file name ("." or "..", or one that ends in a folder) saves nothing,
// and the script is told so at its line. An empty name is no name given.
bool ReportNoFileName(lua_State* L, const char* function, const String& asked, const String& file)
{
    if (asked.Empty() || !file.Empty())
        return false;
    const String text = String(": ") + function + ": \"" + asked + "\" names no file; a save needs a name of its own.";
    ScriptManager::ReportAt(L, text.c_str());
    return true;
}

FileSys_Directory* SelectUserDirectory()
{
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return nullptr;
    fs->SelectSpecialDirectory(FileSysBase::kSpecialUser);
    return fs->GetSpecialDirectory(FileSysBase::kSpecialUser);
}

int PushNameOrNil(lua_State* L, bool saved, const String& name)
{
    if (saved)
        lua_pushstring(L, name.c_str());
    else
        lua_pushnil(L);
    return 1;
}

// The number a save's name ends in: read from the text after its last " - " (the whole name when
// there is none) as atoi would, held to kLargestSaveNumber.
int32_t SaveNumberOf(const String& fileName)
{
    const uint32_t dash = fileName.RFind(" - ");
    const char* text = fileName.c_str() + (dash == String::npos ? 0 : dash + 3);
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t number = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        number = std::min<int64_t>(number * 10 + (*text - '0'), kLargestSaveNumber);
    return negative ? -int32_t(number) : int32_t(number);
}

// SaveGame(name [, with image = true]) → the save file's name, the name with ".save" added (its
// own dots kept); nil when the name is empty or the game could not be saved (with a line, also for
// a name that leaves no file name, such as "..", or that holds a zero byte).
// With the image, the save carries the picture CacheSaveGameImage last took, when it took one.
int luaSaveGame(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "SaveGame")) {
        lua_settop(L, 0);
        return PushNameOrNil(L, false, String());
    }
    const String asked = ArgText(L, 1);
    const String bare = SaveGame::SaveFileName(asked);
    const bool withImage = ArgWithImage(L);
    lua_settop(L, 0);
    ReportNoFileName(L, "SaveGame", asked, bare);
    if (bare.Empty())
        return PushNameOrNil(L, false, bare);
    SelectUserDirectory();
    const String name = SaveGame::SaveFileOf(bare);
    ReportFolderDropped(L, "SaveGame", asked, name);
    return PushNameOrNil(L, SaveGameConnection::Save(name, withImage), name);
}

// SaveGameIncremental(name [, with image = true]) → the name of a new numbered save ("name -
// 03.save"); "" for an empty name; nil when it could not be saved.
int luaSaveGameIncremental(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "SaveGameIncremental")) {
        lua_settop(L, 0);
        return PushNameOrNil(L, false, String());
    }
    const String argument = ArgText(L, 1);
    const bool withImage = ArgWithImage(L);
    lua_settop(L, 0);
    if (argument.Empty()) {
        lua_pushstring(L, "");
        return 1;
    }
    String base = SaveGame::SaveFileName(argument);
    if (ReportNoFileName(L, "SaveGameIncremental", argument, base))
        return PushNameOrNil(L, false, base);
    // Only the save's own extension goes: the name's other dots are part of it.
    if (base.Extension().EqualsNoCase("save"))
        base.RemoveExtension();
    const uint32_t numbered = base.Find(" - ");
    if (numbered != String::npos)
        base = base.Substr(0, numbered);

    int32_t largest = 0;
    if (FileSys_Directory* user = SelectUserDirectory()) {
        const String mask = String("*") + base + "*.save";
        for (String found = user->FindFirstFile(mask); !found.Empty(); found = user->FindNextFile(mask))
            largest = std::max(largest, SaveNumberOf(FileSys_Directory::BareName(found)));
        user->EndFind();
        // A folder at a numbered name takes its number as a file does: the next save is past it,
        // not refused there at every call.
        for (String found = user->FindFirstPath(mask); !found.Empty(); found = user->FindNextPath(mask)) {
            String folder = found;
            while (!folder.Empty() && (folder.EndsWith("\\") || folder.EndsWith("/")))
                folder = folder.Substr(0, folder.Length() - 1);
            largest = std::max(largest, SaveNumberOf(folder.FileName()));
        }
        user->EndFind();
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02d", int(largest) + 1);
    const String name = base + " - " + number + ".save";
    ReportFolderDropped(L, "SaveGameIncremental", argument, name);
    return PushNameOrNil(L, SaveGameConnection::Save(name, withImage), name);
}

// LoadGame(save name) → nothing; the game is restored from the save at the next update.
int luaLoadGame(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "LoadGame")) {
        lua_settop(L, 0);
        return 0;
    }
    const String name = ArgText(L, 1);
    lua_settop(L, 0);
    // Leaves the editor's input mode; the game's stays as it is.
    if (GameWindow* window = GameEngineState::GetGameWindow())
        window->EnterGameMode();
    if (!name.Empty()) {
        RequestFrameSkip(3);
        SaveGame::SetPendingRestore(name);
    }
    return 0;
}

// NewGame(script or save name) → nothing; at the next frame a ".lua" script starts on a reset game,
// any other name is restored as a save; "" cancels a pending restore. A script that cannot be
// found, like a save that cannot be restored, is refused with a line and the game goes on.
int luaNewGame(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "NewGame")) {
        lua_settop(L, 0);
        return 0;
    }
    const String name = ArgText(L, 1);
    lua_settop(L, 0);
    SaveGame::SetPendingRestore(name);
    return 0;
}

// The script object of a cache entry whose object is there (loaded when due), else nil.
int PushEntryObject(lua_State* L, const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || handle.GetHandleObjectPointer() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
    return 1;
}

// GetSaveGameImage(save name) → the save's picture as a texture; nil when it has none.
int luaGetSaveGameImage(lua_State* L)
{
    const String name = ArgText(L, 1);
    lua_settop(L, 0);
    return PushEntryObject(L, SaveGameConnection::LoadSaveImage(name));
}

// CacheSaveGameImage(...) → its arguments; keeps the frame last shown on the screen as the picture
// of every save made after it, until it is called again (a run without a display shows none).
int luaCacheSaveGameImage(lua_State* L)
{
    SaveGameConnection::CacheSaveImage();
    return lua_gettop(L);
}

// SaveLoadGetRuntimeProperties(name) → the run-time property set of that name, which saves keep;
// a new, empty one when there is none yet; nil when none can be made.
int luaSaveLoadGetRuntimeProperties(lua_State* L)
{
    const String name = ArgText(L, 1);
    lua_settop(L, 0);
    Handle<PropertySet> handle = SaveGame::GetRuntimeProperties(name);
    if (handle.GetObject() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushTypedValue(L, &handle, GetMetaClassDescription<Handle<PropertySet>>());
    return 1;
}

// SaveLoadClearRuntimeProperties(...) → its arguments; clears the runtime properties.
int luaSaveLoadClearRuntimeProperties(lua_State* L)
{
    SaveGame::ClearRuntimeProperties(false);
    return lua_gettop(L);
}

// SaveLoadRemoveUserFiles() → nothing; deletes every file in the user-data folder.
int luaSaveLoadRemoveUserFiles(lua_State* L)
{
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* user = fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : nullptr;
    lua_settop(L, 0);
    // A conversion asked for before must not bring a texture back into the emptied folder.
    TextureConvertQueue::Drop("the player's files were removed");
    if (user == nullptr)
        return 0;
    Set<String> names;
    user->GetFileNames(names, String("*.*"));
    // The engine's own files stay: the lock that keeps a second copy out (another copy would lock a
    // new file of that name) and the settings registry.
    for (const String& name : names) {
        if (!os::IsEngineOwnName(std::string(FileSys_Directory::BareName(name).View())))
            user->DeleteFile(name);
    }
    return 0;
}

// SaveLoadHasAvailableSpace(files, bytes) → true when the user-data folder has room.
int luaSaveLoadHasAvailableSpace(lua_State* L)
{
    const int32_t a = SaveLoadArgInt(L, 1);
    const int32_t b = SaveLoadArgInt(L, 2);
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* user = fs != nullptr ? fs->GetSpecialDirectory(FileSysBase::kSpecialUser) : nullptr;
    lua_pushboolean(L, user != nullptr && user->HasAvailableSpace(a, b, 1));
    return 1;
}

// (...) → nothing.
int luaNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

// SaveLoadCreateBanner() → false.
int luaSaveLoadCreateBanner(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

// SaveLoadGetSystemWriteOpUnderwayMessage() → "".
int luaSaveLoadGetSystemWriteOpUnderwayMessage(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

ScriptFunctionGroup sSaveLoadGroup;
ScriptRegistration sSaveGame(sSaveLoadGroup, luaSaveGame, "SaveGame");
ScriptRegistration sSaveGameIncremental(sSaveLoadGroup, luaSaveGameIncremental, "SaveGameIncremental");
ScriptRegistration sLoadGame(sSaveLoadGroup, luaLoadGame, "LoadGame");
ScriptRegistration sNewGame(sSaveLoadGroup, luaNewGame, "NewGame");
ScriptRegistration sGetSaveGameImage(sSaveLoadGroup, luaGetSaveGameImage, "GetSaveGameImage");
ScriptRegistration sCacheSaveGameImage(sSaveLoadGroup, luaCacheSaveGameImage, "CacheSaveGameImage");
ScriptRegistration sGetRuntimeProperties(sSaveLoadGroup, luaSaveLoadGetRuntimeProperties, "SaveLoadGetRuntimeProperties");
ScriptRegistration sClearRuntimeProperties(sSaveLoadGroup, luaSaveLoadClearRuntimeProperties, "SaveLoadClearRuntimeProperties");
ScriptRegistration sRemoveUserFiles(sSaveLoadGroup, luaSaveLoadRemoveUserFiles, "SaveLoadRemoveUserFiles");
ScriptRegistration sHasAvailableSpace(sSaveLoadGroup, luaSaveLoadHasAvailableSpace, "SaveLoadHasAvailableSpace");
ScriptRegistration sPreSave(sSaveLoadGroup, luaNothing, "SaveLoadPreSave");
ScriptRegistration sPostSave(sSaveLoadGroup, luaNothing, "SaveLoadPostSave");
ScriptRegistration sCreateBanner(sSaveLoadGroup, luaSaveLoadCreateBanner, "SaveLoadCreateBanner");
ScriptRegistration sWriteOpMessage(sSaveLoadGroup, luaSaveLoadGetSystemWriteOpUnderwayMessage,
                                   "SaveLoadGetSystemWriteOpUnderwayMessage");
ScriptRegistration sSetSaveDisplayName(sSaveLoadGroup, luaNothing, "SaveLoadSetSaveDisplayName");

}  // namespace
