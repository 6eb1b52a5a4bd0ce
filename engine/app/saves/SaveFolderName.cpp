#include "app/saves/SaveFolderName.h"

#include "app/preferences/PreferenceFile.h"
#include "app/preferences/PreferenceSet.h"
#include "app/host/RegistrySettings.h"
#include "os/EnginePath.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A game's own name is at most this long as a folder name; a longer title is cut.
constexpr size_t kMaxNameLength = 100;

// The sub-folder of parent named name without regard to case; empty when there is none.
std::string FindChildFolder(const std::string& parent, const char* name)
{
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        if (os::EqualsNoCase(entry.path().filename().string(), name) && entry.is_directory(ec))
            return entry.path().string();
    }
    return std::string();
}

// Characters no folder name holds on some system become spaces; runs of spaces shrink to one and
// the ends are trimmed, so "The Lighthouse: Part 2" becomes "The Lighthouse Part 2".
std::string AsFolderName(const std::string& title)
{
    std::string name;
    for (unsigned char c : title) {
        const bool bad = c < 0x20 || c == 0x7f || std::string_view("\\/:*?\"<>|").find(char(c)) != std::string_view::npos;
        const char out = bad ? ' ' : char(c);
        if (out == ' ' && (name.empty() || name.back() == ' '))
            continue;
        name += out;
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    if (name == "." || name == ".." || os::CheckContainedName(name) != os::OsError::Ok)
        return std::string();
    return name;
}

bool FolderExists(const std::string& parent, const String& name)
{
    std::error_code ec;
    return fs::is_directory(fs::path(parent) / name.c_str(), ec);
}

} // namespace

String ReadGameFolderName(const std::string& startFolderHost)
{
    const std::string pack = FindChildFolder(startFolderHost, "Pack");
    if (pack.empty())
        return String();
    std::string data = FindChildFolder(pack, "default");
    if (data.empty())
        data = pack;
    // The defaults in byte order, as start-up reads them; the first that names the game counts.
    std::set<std::string> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(data, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 6 && os::EqualsNoCase(file.substr(0, 6), "prefs_") && entry.is_regular_file(ec))
            files.insert(file);
    }
    DirectoryWin32 folder(String("c:\\game defaults\\"), String(data.c_str()));
    for (const std::string& file : files) {
        PreferenceSet defaults;
        if (!PreferenceFile::Read(folder.OpenFile(String(file.c_str()), FileInterface::kModeRead), defaults))
            continue;
        const PrefValue* title = defaults.Find("Game Window Name", false);
        const std::string* text = title != nullptr ? std::get_if<std::string>(title) : nullptr;
        const std::string name = text != nullptr ? AsFolderName(*text) : std::string();
        if (!name.empty())
            return String(name.c_str());
    }
    return String();
}

String ChooseSaveFolderName(const std::string& parent, const std::string& startFolderHost)
{
    String installed = GetRegistrySaveFolderName();
    if (!installed.Empty())
        return installed;
    std::string trimmed = startFolderHost;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    std::string start(os::FileNamePart(trimmed));
    if (start.empty() || start == "." || start == ".." || os::CheckContainedName(start) != os::OsError::Ok)
        start = "Game";
    const String folderName(start.c_str());
    const String own = ReadGameFolderName(startFolderHost);
    if (own.Empty() || own == folderName)
        return folderName;
    // Saves an earlier version kept under the folder's name stay the player's.
    if (!FolderExists(parent, own) && FolderExists(parent, folderName))
        return folderName;
    return own;
}
