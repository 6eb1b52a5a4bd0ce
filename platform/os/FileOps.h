#pragma once
// Whole-file and folder operations on host paths (found through PathIndex). Copies are atomic:
// a failed copy leaves the destination as it was.

#include "os/OsError.h"

#include <cstdint>
#include <string>

namespace os {

struct FileInfo {
    int64_t size = 0;
    int64_t writeTimeNs = 0;     // since 1970-01-01 UTC
    int64_t creationTimeNs = 0;  // where the file system keeps none, the write time
    bool isFolder = false;
    bool isReadOnly = false;     // this process may not write it
    bool isHidden = false;       // the name starts with '.'
};

OsError GetFileInfo(const std::string& hostPath, FileInfo& out);
bool Exists(const std::string& hostPath);
// Whether the name itself is a symbolic link (dangling or not).
bool IsLink(const std::string& hostPath);
// A file that other names (hard links) share: written in place, it changes under those names too,
// wherever they lie.
bool HasOtherNames(const std::string& hostPath);
// Whether what hostPath leads to, links followed, lies inside what folderHost leads to (the folder
// itself included). False for a name that leads nowhere (a dangling link could create a file
// anywhere); error gets the system's reason when the folder itself cannot be resolved.
bool IsWithinRealFolder(const std::string& folderHost, const std::string& hostPath, OsError* error = nullptr);

// Copies contents, permissions and write time; an existing destination is replaced only when
// asked (else AlreadyExists).
OsError CopyFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting);
// Files only; a folder gives IsAFolder.
OsError DeleteFile(const std::string& hostPath);
// heldFile: the writer's open descriptor of fromHost, if it has one (see PutFileInPlace).
OsError RenameFile(const std::string& fromHost, const std::string& toHost, bool replaceExisting, int heldFile = -1);

// An existing folder is no error; recursive creates the missing folders above it as well.
OsError CreateFolder(const std::string& hostPath, bool recursive);
// Removes a folder and everything in it. Links inside are removed, never followed.
OsError DeleteFolderTree(const std::string& hostPath);

enum FileAccessBits : int { AccessWrite = 1, AccessRead = 2 };
// What this process may do with the file: AccessWrite | AccessRead; 0 for a missing file.
int GetFileAccess(const std::string& hostPath);
// Grants or takes away reading and writing for the owner; a file without write is read-only.
OsError SetFileAccess(const std::string& hostPath, int access);

}  // namespace os
