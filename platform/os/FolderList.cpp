/*
 * Reads a folder's names through one descriptor, drops those that the pattern or the wanted kind
 * rules out, and sorts what is left before returning.
 */
#include "os/FolderList.h"

#include "os/EnginePath.h"
#include "os/HeldFolder.h"
#include "os/Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace os {

OsError ListFolder(const std::string& hostFolder, std::string_view pattern, ListWhat what,
                   std::vector<FolderEntry>& out)
{
    out.clear();
    // Below a held folder its names are read from the descriptor held, as writes reach them.
    const int fd = OpenFolderForReading(hostFolder);
    // Once fdopendir succeeds the stream owns fd and closedir releases it; only when it fails is
    // fd still to be closed here.
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved first, since close may overwrite errno.
        const int code = errno;
        if (fd >= 0)
            close(fd);
        return FailFromErrno(code);
    }
    std::string prefix = hostFolder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    while (dirent* item = readdir(dir)) {
        std::string_view name(item->d_name);
        if (name == "." || name == ".." || !MatchWildcard(pattern, name))
            continue;
        FolderEntry entry;
        entry.name = name;
        if (GetFileInfo(prefix + entry.name, entry.info) != OsError::Ok)
            entry.info.isHidden = name.starts_with('.');  // a dangling link: a file of no size
        if ((what == ListWhat::FilesOnly && entry.info.isFolder) ||
            (what == ListWhat::FoldersOnly && !entry.info.isFolder))
            continue;
        out.push_back(std::move(entry));
    }
    closedir(dir);
    // Names equal but for case are ordered by their bytes, so b, B, a comes out as a, B, b
    // whatever order readdir gave.
    std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) {
        std::string la = LowerAscii(a.name), lb = LowerAscii(b.name);
        return la != lb ? la < lb : a.name < b.name;
    });
    return OsError::Ok;
}

}  // namespace os
