#pragma once
// Every file the engine writes, replaces, appends to, removes or changes the mode of is reached
// from here. A folder the engine writes into (the user-data folder, the engine's config folder) is
// opened once and held; a name below it is then reached one step at a time from that descriptor,
// never following a link, so another program that swaps a folder or a file for a link meanwhile
// only makes the write fail. A name below no held folder is refused (NotHeld): only a tool, whose
// output is named on its command line, lifts that with AllowUnheldFolders. Reads of a name below a
// held folder go the same way, and open only a plain file.
#include "os/OsError.h"
#include "os/OwnFiles.h"

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace os {

// Holds hostFolder open as the root its names are reached from; a folder held before under the
// same name is let go (it may have been removed and made again). The name is followed once, here:
// a link above the folder is the player's own choice of place.
OsError HoldFolder(const std::string& hostFolder);
// The same, but a folder held already under that name is kept as it was held: what another program
// puts at the name later is never taken up. A held folder removed since is reached anew only from
// the folder it lay in (one held above it, or the one it was found in when first held), never
// through a link and never by its name; below it nothing is reached until then. A folder below one
// held already is reached from it, never through a link.
OsError HoldFolderOnce(const std::string& hostFolder);
void ReleaseFolder(const std::string& hostFolder);
// Holds fd, a folder opened one name at a time from parentFd, as hostFolder, once (as
// HoldFolderOnce); both descriptors are taken over. parentFd is kept to reach the folder again by
// its last name, never through a link, should it be removed.
OsError HoldOpenedFolder(const std::string& hostFolder, int fd, int parentFd);
// The folder name in the folder parentFd, opened never through a link; made first (with mode,
// synced in its parent) when missing and make is set. -1 with error set when it cannot be.
int OpenChildFolder(int parentFd, const std::string& name, bool make, mode_t mode, OsError& error);
bool IsFolderHeld(const std::string& hostFolder);
// Whether hostPath lies below a held folder (by the name it was held under, or by where that name
// led when it was held).
bool IsBelowHeldFolder(const std::string& hostPath);
// Whether hostPath is a held folder's name or a folder on the way to one: the held folder is
// reached from its descriptor, whatever another program has put at these names since.
bool LeadsToHeldFolder(const std::string& hostPath);

// What is at hostPath, as stat (followLink) or lstat answers (0, or -1 with errno set). At or below
// a held folder it is looked at from the held descriptor one name at a time, never through a link
// on the way, so a folder on the way exchanged for a link meanwhile shows nothing of where the link
// leads; elsewhere by its name.
int LookAtName(const std::string& hostPath, struct stat& st, bool followLink);
// The same as statx answers, with what mask asks for.
int LookAtNameX(const std::string& hostPath, unsigned mask, struct statx& st, bool followLink);
// What access(hostPath, mode) answers, the name reached as LookAtName reaches it.
int AccessName(const std::string& hostPath, int mode);
// Lets writes start from a folder opened by its name when no held folder holds it. The engine never
// does this; a tool writing where its command line says does.
void AllowUnheldFolders(bool allow);

// The folder a name lies in, open, and the name's last part.
class ParentFolder {
public:
    ParentFolder() = default;
    ~ParentFolder() { Close(); }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;

    // makeFolders creates the missing folders on the way (never through a link). A name below no
    // held folder is NotHeld, unless unheld folders are allowed (or forReading).
    OsError Open(const std::string& hostPath, bool makeFolders = false, bool forReading = false);
    void Close();
    int GetDescriptor() const { return mFd; }
    const std::string& GetName() const { return mName; }

private:
    int mFd = -1;
    std::string mName;
};

// Opens a plain file for writing from its folder (flags: open's O_CREAT, O_EXCL, O_TRUNC and
// O_APPEND; the file is always open for reading and writing). With O_TRUNC an existing file is
// replaced at once by a new one of this call's making with its permissions, so a file that was
// there, a link or another name for a file elsewhere included, is never written. Without it the
// existing file is opened in place, never through a link, and kept only when it is a plain file
// with this one name (else SharedFile) that this process made itself; one an earlier run made is
// replaced once by a copy of this run's making. A name another program links elsewhere at any
// moment takes nothing of what is written. A link at the name is refused (ThroughLink), so is a read-only
// file (AccessDenied). fd is the open file (close-on-exec).
OsError OpenFileForWriting(const std::string& hostPath, int flags, int& fd, bool* created = nullptr);
// The same from a folder already open.
OsError OpenFileForWritingAt(int folderFd, const std::string& name, int flags, int& fd, bool* created = nullptr);

// The existing plain file at name (in the folder folderFd) replaced by a new one of this process's
// own making with the given permissions, holding the old contents when kept, and left open as fd.
// The file that was there is never written, whatever it is and whatever other names it has; with
// its contents kept, a file with other names is refused (SharedFile).
OsError RemakeFile(int folderFd, const std::string& name, bool keepContents, mode_t mode, int& fd);

// Opens a plain file for reading: below a held folder from its descriptor one name at a time,
// never through a link and never waiting on a pipe or device (O_NONBLOCK, then fstat: a plain file
// or Unsupported); elsewhere (a tool's input, the engine's own files) by its name.
OsError OpenFileForReading(const std::string& hostPath, int& fd);
OsError OpenFileForReadingAt(int folderFd, const std::string& name, int& fd);

// A folder open for reading its names: at or below a held folder from its descriptor, one name at
// a time and never through a link; elsewhere by its name. -1 with errno set on failure.
int OpenFolderForReading(const std::string& hostFolder);

// Whether the file open as fd is a plain file whose one and only name is name in folderFd. The name
// and the count come from one look at the name, after the open: a name linked to a file elsewhere
// shows two names there, and one taken away shows none.
bool IsOnlyNameOf(int folderFd, const std::string& name, int fd);

// A name for a temporary file beside name, random enough that no other program guesses it.
std::string TemporaryNameFor(const std::string& name);
// Whether name is one TemporaryNameFor makes.
bool IsTemporaryName(const std::string& name);
// Whether name (one name, any case) is one the engine keeps for itself in the folders it writes: the
// user-data folder's lock, the settings registry and its lock and set-aside copies. Those who write
// for scripts refuse such a name, as they refuse a temporary's.
bool IsEngineOwnName(const std::string& name);
// Removes the temporaries (plain files only) a killed run left in a held folder and the folders
// below it (never through a link); the count.
int RemoveLeftTemporaries(const std::string& hostFolder);

}  // namespace os
