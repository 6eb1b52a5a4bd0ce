// The file script functions: the special and current folders, name completion, file searches,
// existence tests, deleting, copying and access changes, file-name text, the working folder and
// the save-error queries. Names go through the file system, which keeps them inside the mounted
// folders; paths that reach the host directly are held to the game-data and save folders.
#include "foundation/ConsoleLine.h"
#include "os/EnginePath.h"
#include "os/FileOps.h"
#include "os/FolderList.h"
#include "os/ProcessPaths.h"
#include "meta/FileSysBase.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptRegistration.h"

#include <string>
#include <vector>

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sFileGroup;

// The longest path the host search takes, its terminator included.
constexpr uint32_t kMaxGlobalPath = 260;

void PushFileText(lua_State* L, const String& text)
{
    lua_pushlstring(L, text.c_str(), text.Length());
}

// A name, or nil for the empty one that ends a search.
void PushNameOrNil(lua_State* L, const String& name)
{
    if (name.Empty())
        lua_pushnil(L);
    else
        PushFileText(L, name);
}

// Folders go to scripts in host form, which io.open and the file functions that take a folder
// (FileFindFirst, FileExistsGlobal) accept alike.
int PushSpecialPath(lua_State* L, int index)
{
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    PushFileText(L, fs != nullptr ? FileSysBase::GetHostFormOf(fs->GetSpecialDirectory(index)) : String());
    return 1;
}

// FileGetHomeDirectory() → the game-data folder in host form; "" without a file system.
int luaFileGetHomeDirectory(lua_State* L)
{
    return PushSpecialPath(L, FileSysBase::kSpecialGameData);
}

// FileGetProjectDirectory() → the project folder in host form; "" without a file system.
int luaFileGetProjectDirectory(lua_State* L)
{
    return PushSpecialPath(L, FileSysBase::kSpecialProject);
}

// FileGetWorkingDirectory() → the file system's current folder in host form; "" without a file
// system.
int luaFileGetWorkingDirectory(lua_State* L)
{
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    PushFileText(L, fs != nullptr ? FileSysBase::GetHostFormOf(fs->GetCurrentDirectory()) : String());
    return 1;
}

// FileGetUserDirectory() → the user-data folder in host form; "" without a file system.
int luaFileGetUserDirectory(lua_State* L)
{
    // No user archive on this platform: the save folder is the user's place.
    return PushSpecialPath(L, FileSysBase::kSpecialUser);
}

// FileCompleteName(file name) → the host path of the file the search finds for a bare name;
// otherwise the name as given.
int luaFileCompleteName(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileCompleteName"))
        return ScriptReturnNil(L);
    String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    const String given = name;
    FileSysBase* fs = FileSysBase::Get();
    // Only a name the search completed becomes a path; one given with its folder stays as it is.
    if (fs != nullptr && fs->CanLocateFile(name) && !(name == given))
        name = fs->GetHostForm(name);
    PushFileText(L, name);
    return 1;
}

// FileFindFirst(mask, folder) → the first file name in the folder matching the mask; nil when
// none does. A folder of the search chain in host form (FileGetUserDirectory() for the saves) is
// searched as it is; any other name is taken under the game-data folder.
int luaFileFindFirst(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileFindFirst") || ScriptRefusesCutName(L, 2, "FileFindFirst"))
        return ScriptReturnNil(L);
    const String mask = ScriptTextArg(L, 1);
    const String folder = ScriptTextArg(L, 2);
    lua_settop(L, 0);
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

// FileFindNext(mask) → the next matching file name of the search FileFindFirst began; nil at the
// end.
int luaFileFindNext(lua_State* L)
{
    const String mask = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    FileSysBase* fs = FileSysBase::Get();
    PushNameOrNil(L, fs != nullptr ? fs->FindNextFile(mask) : String());
    return 1;
}

// FileExists(file name) → true when the file (by its name without folder) exists in the searched
// places.
int luaFileExists(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileExists"))
        return ScriptReturnBool(L, false);
    const String name = ScriptTextArg(L, 1).FileName();
    lua_settop(L, 0);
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

// FileExistsGlobal(host path) → true when the file exists on the host.
int luaFileExistsGlobal(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileExistsGlobal"))
        return ScriptReturnBool(L, false);
    const String path = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, ExistsOnHost(path));
    return 1;
}

// FileDelete(file name) → nothing; deletes the file if it can.
int luaFileDelete(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileDelete"))
        return ScriptReturnNothing(L);
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    if (FileSysBase* fs = FileSysBase::Get())
        fs->DeleteFile(name);
    return 0;
}

// FileGetFileName(path) → the file-name part of the path.
int luaFileGetFileName(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    PushFileText(L, name.FileName());
    return 1;
}

// FileSetExtention(file name, extension) → the name with its extension replaced (or added).
int luaFileSetExtention(lua_State* L)
{
    String name = ScriptTextArg(L, 1);
    const String extension = ScriptTextArg(L, 2);
    lua_settop(L, 0);
    name.SetExtension(extension.c_str());
    PushFileText(L, name);
    return 1;
}

// FileStripExtention(file name) → the name without its extension.
int luaFileStripExtention(lua_State* L)
{
    String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    name.RemoveExtension();
    PushFileText(L, name);
    return 1;
}

// FileCopy(file name, new name) → nothing; copies the file to the new name in the same folder.
int luaFileCopy(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileCopy") || ScriptRefusesCutName(L, 2, "FileCopy"))
        return ScriptReturnNothing(L);
    const String name = ScriptTextArg(L, 1);
    // The copy stays beside its source: only the file part of the new name counts.
    const String asked = ScriptTextArg(L, 2);
    const String newName = name.FilePath() + asked.FileName();
    ScriptReportFolderDropped(L, "FileCopy", asked, asked.FileName());
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return ScriptReturnNothing(L);
    // Said as what it is: a folder's name is no file to copy, and a source found nowhere is missing.
    const String bare = name.FileName();
    const char* refusal = nullptr;
    if (bare.Empty() || bare.EqualsNoCase(".") || bare.EqualsNoCase(".."))
        refusal = "names a folder, not a file";
    else if (fs->FindDirectoryForFile(name) == nullptr)
        refusal = "was not found in the game's folders";
    if (refusal != nullptr) {
        const std::string line = ": FileCopy: \"" + std::string(name.View()) + "\" " + refusal + "; nothing copied\n";
        ScriptManager::ReportAt(L, line.c_str());
        return ScriptReturnNothing(L);
    }
    lua_settop(L, 0);
    fs->CopyFile(name, newName);
    return 0;
}

int SetAccess(lua_State* L, int access)
{
    if (ScriptRefusesCutName(L, 1, access == 1 ? "FileMakeWriteable" : "FileMakeReadOnly"))
        return ScriptReturnNothing(L);
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    if (FileSysBase* fs = FileSysBase::Get())
        fs->SetFileAccess(name, access);
    return 0;
}

// FileMakeWriteable(file name) → nothing; clears the file's read-only flag.
int luaFileMakeWriteable(lua_State* L)
{
    return SetAccess(L, 1);
}

// FileMakeReadOnly(file name) → nothing; sets the file's read-only flag.
int luaFileMakeReadOnly(lua_State* L)
{
    return SetAccess(L, 2);
}

// FileSetCWD(folder) → nothing; sets the process's current folder. A folder that cannot be set is a
// console line.
int luaFileSetCWD(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "FileSetCWD"))
        return ScriptReturnNothing(L);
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

// FileIsLastErrorCorruptSaveFile() → false; a damaged save is reported when it is loaded instead.
int luaFileIsLastErrorCorruptSaveFile(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, false);
    return 1;
}

// FileClearLastErrorCorruptSaveFile() → nothing.
int luaFileClearLastErrorCorruptSaveFile(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

ScriptRegistration sFileGetHomeDirectory(sFileGroup, luaFileGetHomeDirectory, "FileGetHomeDirectory");
ScriptRegistration sFileGetProjectDirectory(sFileGroup, luaFileGetProjectDirectory, "FileGetProjectDirectory");
ScriptRegistration sFileGetWorkingDirectory(sFileGroup, luaFileGetWorkingDirectory, "FileGetWorkingDirectory");
ScriptRegistration sFileGetUserDirectory(sFileGroup, luaFileGetUserDirectory, "FileGetUserDirectory");
ScriptRegistration sFileCompleteName(sFileGroup, luaFileCompleteName, "FileCompleteName");
ScriptRegistration sFileFindFirst(sFileGroup, luaFileFindFirst, "FileFindFirst");
ScriptRegistration sFileFindNext(sFileGroup, luaFileFindNext, "FileFindNext");
ScriptRegistration sFileExists(sFileGroup, luaFileExists, "FileExists");
ScriptRegistration sFileExistsGlobal(sFileGroup, luaFileExistsGlobal, "FileExistsGlobal");
ScriptRegistration sFileDelete(sFileGroup, luaFileDelete, "FileDelete");
ScriptRegistration sFileGetFileName(sFileGroup, luaFileGetFileName, "FileGetFileName");
ScriptRegistration sFileSetExtention(sFileGroup, luaFileSetExtention, "FileSetExtention");
ScriptRegistration sFileStripExtention(sFileGroup, luaFileStripExtention, "FileStripExtention");
ScriptRegistration sFileCopy(sFileGroup, luaFileCopy, "FileCopy");
ScriptRegistration sFileMakeWriteable(sFileGroup, luaFileMakeWriteable, "FileMakeWriteable");
ScriptRegistration sFileMakeReadOnly(sFileGroup, luaFileMakeReadOnly, "FileMakeReadOnly");
ScriptRegistration sFileSetCWD(sFileGroup, luaFileSetCWD, "FileSetCWD");
ScriptRegistration sFileIsLastErrorCorruptSaveFile(sFileGroup, luaFileIsLastErrorCorruptSaveFile, "FileIsLastErrorCorruptSaveFile");
ScriptRegistration sFileClearLastErrorCorruptSaveFile(sFileGroup, luaFileClearLastErrorCorruptSaveFile,
                                                      "FileClearLastErrorCorruptSaveFile");

} // namespace
