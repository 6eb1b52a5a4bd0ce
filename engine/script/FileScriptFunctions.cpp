// The file script functions: the special and current folders, name completion, file searches,
// existence tests, deleting, copying and access changes, file-name text, the working folder and
// the save-error queries. Names go through the file system, which keeps them inside the mounted
// folders; paths that reach the host directly are held to the game-data and save folders.
#include "foundation/ConsoleLine.h"
#include "os/EnginePath.h"
#include "os/FileOps.h"
#include "os/FolderList.h"
#include "os/ProcessPaths.h"
#include "resources/FileSysBase.h"
#include "script/ScriptArguments.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptRegistration.h"

#include <string>
#include <vector>

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sGroup;

// The longest path the host search takes, its terminator included.
constexpr uint32_t kMaxGlobalPath = 260;

void PushText(lua_State* L, const String& text)
{
    lua_pushlstring(L, text.c_str(), text.Length());
}

// A name, or nil for the empty one that ends a search.
void PushNameOrNil(lua_State* L, const String& name)
{
    if (name.Empty())
        lua_pushnil(L);
    else
        PushText(L, name);
}

// Folders go to scripts in host form, which io.open and the file functions that take a folder
// (FileFindFirst, FileExistsGlobal) accept alike.
int PushSpecialPath(lua_State* L, int index)
{
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    PushText(L, fs != nullptr ? FileSysBase::GetHostFormOf(fs->GetSpecialDirectory(index)) : String());
    return 1;
}

int luaFileGetHomeDirectory(lua_State* L)
{
    return PushSpecialPath(L, FileSysBase::kSpecialGameData);
}

int luaFileGetProjectDirectory(lua_State* L)
{
    return PushSpecialPath(L, FileSysBase::kSpecialProject);
}

int luaFileGetWorkingDirectory(lua_State* L)
{
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    PushText(L, fs != nullptr ? FileSysBase::GetHostFormOf(fs->GetCurrentDirectory()) : String());
    return 1;
}

int luaFileGetUserDirectory(lua_State* L)
{
    // No user archive on this platform: the save folder is the user's place.
    ScriptStorageAccess access;
    return PushSpecialPath(L, FileSysBase::kSpecialUser);
}

int luaFileCompleteName(lua_State* L)
{
    String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    const String given = name;
    FileSysBase* fs = FileSysBase::Get();
    // Only a name the search completed becomes a path; one given with its folder stays as it is.
    if (fs != nullptr && fs->CanLocateFile(name) && !(name == given))
        name = fs->GetHostForm(name);
    PushText(L, name);
    return 1;
}

int luaFileFindFirst(lua_State* L)
{
    const String mask = ScriptTextArg(L, 1);
    const String folder = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    ScriptStorageAccess access;
    String found;
    if (FileSysBase* fs = FileSysBase::Get()) {
        // The game-data folder unless the folder names another of the chain.
        fs->SelectSpecialDirectory(FileSysBase::kSpecialGameData);
        fs->SetWorkingDirectory(folder);
        found = fs->FindFirstFile(mask);
    }
    PushNameOrNil(L, found);
    return 1;
}

int luaFileFindNext(lua_State* L)
{
    const String mask = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    ScriptStorageAccess access;
    FileSysBase* fs = FileSysBase::Get();
    PushNameOrNil(L, fs != nullptr ? fs->FindNextFile(mask) : String());
    return 1;
}

int luaFileExists(lua_State* L)
{
    const String name = ScriptTextArg(L, 1).FileName();
    lua_settop(L, 0);
    ScriptStorageAccess access;
    FileSysBase* fs = FileSysBase::Get();
    lua_pushboolean(L, fs != nullptr && fs->ExistFile(name));
    return 1;
}

// Like the host's own search for the path: a mask in its last name finds any entry it matches.
bool ExistsOnHost(const String& path)
{
    if (path.Empty() || path.Length() >= kMaxGlobalPath)
        return false;
    const std::string_view last = os::FileNamePart(path.View());
    std::string host;
    if (last.find_first_of("*?") == std::string_view::npos)
        return ScriptFileAccess::MapPlace(path.c_str(), host) && os::Exists(host);
    // A bare mask searches the working folder.
    const std::string_view folderPart = os::FolderPart(path.View());
    const std::string folder = folderPart.empty() ? std::string(".") : std::string(folderPart);
    std::vector<os::FolderEntry> entries;
    return ScriptFileAccess::MapPlace(folder.c_str(), host) &&
           os::ListFolder(host, last, os::ListWhat::FilesAndFolders, entries) == os::OsError::Ok && !entries.empty();
}

int luaFileExistsGlobal(lua_State* L)
{
    const String path = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, ExistsOnHost(path));
    return 1;
}

int luaFileDelete(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    ScriptStorageAccess access;
    if (FileSysBase* fs = FileSysBase::Get())
        fs->DeleteFile(name);
    return 0;
}

int luaFileGetFileName(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    PushText(L, name.FileName());
    return 1;
}

int luaFileSetExtention(lua_State* L)
{
    String name = ScriptTextArg(L, 1);
    const String extension = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    name.SetExtension(extension.c_str());
    PushText(L, name);
    return 1;
}

int luaFileStripExtention(lua_State* L)
{
    String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    name.RemoveExtension();
    PushText(L, name);
    return 1;
}

int luaFileCopy(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    // The copy stays beside its source: only the file part of the new name counts.
    const String newName = name.FilePath() + ScriptTextArg(L, 2).FileName();
    lua_settop(L, 0);
    ScriptStorageAccess access;
    if (FileSysBase* fs = FileSysBase::Get())
        fs->CopyFile(name, newName);
    return 0;
}

int SetAccess(lua_State* L, int access)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    ScriptStorageAccess storage;
    if (FileSysBase* fs = FileSysBase::Get())
        fs->SetFileAccess(name, access);
    return 0;
}

int luaFileMakeWriteable(lua_State* L)
{
    return SetAccess(L, 1);
}

int luaFileMakeReadOnly(lua_State* L)
{
    return SetAccess(L, 2);
}

int luaFileSetCWD(lua_State* L)
{
    const String path = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    std::string host;
    if (ScriptFileAccess::MapPlace(path.c_str(), host) && os::SetCurrentFolder(host) == os::OsError::Ok)
        return 0;
    // The path as the host call took it, each separator doubled.
    String doubled;
    for (char c : path) {
        doubled.Append(c);
        if (c == '\\')
            doubled.Append(c);
    }
    ConsoleLine(0, nullptr) << "Unable to set current working directory to " << doubled;
    return 0;
}

int luaFileIsLastErrorCorruptSaveFile(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

int luaFileClearLastErrorCorruptSaveFile(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

ScriptRegistration sFileGetHomeDirectory(sGroup, luaFileGetHomeDirectory, "FileGetHomeDirectory");
ScriptRegistration sFileGetProjectDirectory(sGroup, luaFileGetProjectDirectory, "FileGetProjectDirectory");
ScriptRegistration sFileGetWorkingDirectory(sGroup, luaFileGetWorkingDirectory, "FileGetWorkingDirectory");
ScriptRegistration sFileGetUserDirectory(sGroup, luaFileGetUserDirectory, "FileGetUserDirectory");
ScriptRegistration sFileCompleteName(sGroup, luaFileCompleteName, "FileCompleteName");
ScriptRegistration sFileFindFirst(sGroup, luaFileFindFirst, "FileFindFirst");
ScriptRegistration sFileFindNext(sGroup, luaFileFindNext, "FileFindNext");
ScriptRegistration sFileExists(sGroup, luaFileExists, "FileExists");
ScriptRegistration sFileExistsGlobal(sGroup, luaFileExistsGlobal, "FileExistsGlobal");
ScriptRegistration sFileDelete(sGroup, luaFileDelete, "FileDelete");
ScriptRegistration sFileGetFileName(sGroup, luaFileGetFileName, "FileGetFileName");
ScriptRegistration sFileSetExtention(sGroup, luaFileSetExtention, "FileSetExtention");
ScriptRegistration sFileStripExtention(sGroup, luaFileStripExtention, "FileStripExtention");
ScriptRegistration sFileCopy(sGroup, luaFileCopy, "FileCopy");
ScriptRegistration sFileMakeWriteable(sGroup, luaFileMakeWriteable, "FileMakeWriteable");
ScriptRegistration sFileMakeReadOnly(sGroup, luaFileMakeReadOnly, "FileMakeReadOnly");
ScriptRegistration sFileSetCWD(sGroup, luaFileSetCWD, "FileSetCWD");
ScriptRegistration sFileIsLastErrorCorruptSaveFile(sGroup, luaFileIsLastErrorCorruptSaveFile, "FileIsLastErrorCorruptSaveFile");
ScriptRegistration sFileClearLastErrorCorruptSaveFile(sGroup, luaFileClearLastErrorCorruptSaveFile,
                                                      "FileClearLastErrorCorruptSaveFile");

} // namespace
