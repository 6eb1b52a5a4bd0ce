#pragma once
// The names in one folder that match a search pattern, with their attributes: what the engine's
// folder searches walk through. The order is fixed (lower-cased names, byte order), so a listing
// does not depend on the host file system's.

#include "os/FileOps.h"

#include <string>
#include <string_view>
#include <vector>

namespace os {

struct FolderEntry {
    std::string name;
    FileInfo info;
};

enum class ListWhat : uint8_t { FilesAndFolders, FilesOnly, FoldersOnly };

// "." and ".." are never listed; a link is listed as what it leads to (a dangling one as a file).
OsError ListFolder(const std::string& hostFolder, std::string_view pattern, ListWhat what,
                   std::vector<FolderEntry>& out);

}  // namespace os
