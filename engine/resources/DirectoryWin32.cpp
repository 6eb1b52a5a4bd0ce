/*
 * Maps engine file names onto one host folder. The file operations start with HostPathOf, which
 * ignores case and reports whether the file is there, and work from its result. The engine path is
 * lower-cased for matching while the host folder keeps its spelling, so the two are not
 * interchangeable. Opened files point back to their directory, which therefore has to outlive
 * them.
 */
#include "resources/DirectoryWin32.h"

#include "foundation/ConsoleLine.h"
#include "resources/FileWin32.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <strings.h>

namespace fs = std::filesystem;

DirectoryWin32::DirectoryWin32(const String& path, const String& hostFolder)
{
    SetPath(path);
    // Starts from the argument, since SetPath has lower-cased mPath: "C:\Game\Save" gives the
    // engine path "c:\game\save\" but the host folder "C:/Game/Save/".
    std::string host = hostFolder.Length() ? std::string(hostFolder.CStr()) : std::string(FileWin32::HostName(path).CStr());
    if (!host.empty() && host.back() != '/')
        host += '/';
    mHostFolder = String(host.c_str(), uint32_t(host.size()));
}

String DirectoryWin32::HostPathOf(const String& name, bool* exists) const
{
    const String bare = BareName(name);
    const std::string folder(mHostFolder.CStr(), mHostFolder.Length());
    const std::string exact = folder + bare.CStr();
    std::error_code ec;
    *exists = false;
    if (bare.Length() == 0 || bare == "." || bare == "..")
        return String(exact.c_str(), uint32_t(exact.size()));
    // The exact spelling is tried first, which avoids a folder scan and decides between entries
    // that differ only in case.
    if (fs::is_regular_file(exact, ec)) {
        *exists = true;
        return String(exact.c_str(), uint32_t(exact.size()));
    }
    // With ec passed, a folder that cannot be opened yields no entries, and the exact path is
    // returned with exists false.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (strcasecmp(entryName.c_str(), bare.CStr()) == 0 && entry.is_regular_file(ec)) {
            *exists = true;
            const std::string found = folder + entryName;
            return String(found.c_str(), uint32_t(found.size()));
        }
    }
    return String(exact.c_str(), uint32_t(exact.size()));
}

FileInterface* DirectoryWin32::OpenFile(const String& name, int mode)
{
    if (IsUnavailable())
        return nullptr;
    bool exists = false;
    const String host = HostPathOf(name, &exists);
    if (mode != 1 && !exists)
        return nullptr;
    FileWin32* file = new FileWin32();
    if (!file->Open(host, mode, 0)) {
        CloseAndDeleteFile(file);
        return nullptr;
    }
    file->SetName(BareName(name));
    file->SetDirectory(this);
    return file;
}

bool DirectoryWin32::HasFile(const String& name)
{
    bool exists = false;
    HostPathOf(name, &exists);
    return exists;
}

bool DirectoryWin32::DeleteFile(const String& name)
{
    bool exists = false;
    const String host = HostPathOf(name, &exists);
    if (exists && std::remove(host.CStr()) == 0)
        return true;
    ConsoleLine(0, "FileSystem") << "Unable to delete file: " << GetPath() << BareName(name);
    return false;
}

bool DirectoryWin32::RenameFile(const String& name, const String& newName)
{
    if (IsUnavailable())
        return false;
    bool exists = false, targetExists = false;
    const String from = HostPathOf(name, &exists);
    // If newName matches an entry in another case, this is that entry's path, so it is replaced
    // rather than joined by a second file.
    const String to = HostPathOf(newName, &targetExists);
    return exists && std::rename(from.CStr(), to.CStr()) == 0;
}
