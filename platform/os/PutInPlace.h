#pragma once
// The one way a file takes its name and a folder comes to be. What a power cut leaves is then the
// old state or the new one, whole: a file's bytes are on the device before the rename that names
// it, and the rename after it (its folder is synced); a new folder is synced in its parent, so
// that the saves inside it are never found without it. The source check (tests/files) refuses a
// rename, link or folder made anywhere else.
#include "os/OsError.h"

#include <string>
#include <sys/types.h>

namespace os {

enum class PutMode : uint8_t {
    KeepExisting,         // a name taken already stays as it is (AlreadyExists)
    Replace,              // a plain file or a link at the name is replaced; a read-only file is not
    ReplaceEvenReadOnly,  // the same, a read-only file too (a mode change put on a copy)
};

// Renames fromName (in fromFolder) to toName (in toFolder). A read-only file at toName is not
// replaced unless asked (AccessDenied); neither is anything but a plain file or a link.
// heldFile is the writer's own descriptor of fromName, when it has one: that file is synced, and
// the names are checked to hold it before and after the rename (Exchanged when another program
// put something else there; after the rename the name may then hold that other thing).
// Batched: the caller has synced the held file's whole file system already (SyncFileSystemOf,
// WrittenData.h) and
// syncs the folders once the batch is in place, so that many files cost one sync, not two each.
enum class PutSync : uint8_t { Each, Batched };
OsError PutFileInPlace(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                       PutMode mode, int heldFile = -1, PutSync sync = PutSync::Each);
// Syncs a folder (a batch's, once its files are in place).
void SyncFolderAt(int folderFd);

// Tests only: runs once, just before the next PutFileInPlace of a held file looks at its names.
void SetBeforePutHookForTests(void (*hook)());

// Makes the folder name in the folder parentFd (mode as mkdir takes it). A name taken already is
// AlreadyExists, whatever it holds: the caller looks at it.
OsError MakeFolderAt(int parentFd, const std::string& name, mode_t mode);

}  // namespace os
