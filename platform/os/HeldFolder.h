#pragma once
// Every file the engine writes, replaces, removes or changes the mode of is reached from here. A
// folder the engine writes into (the user-data folder) is opened once and held; a name below it is
// then reached one step at a time from that descriptor, never following a link, so another program
// that swaps a folder or a file for a link meanwhile only makes the write fail. A name outside
// every held folder (a tool's output named on its command line) starts from its folder opened once.

#include "os/OsError.h"

#include <string>
#include <sys/types.h>

namespace os {

// Holds hostFolder open as the root its names are reached from; a folder held before under the
// same name is let go (it may have been removed and made again).
OsError HoldFolder(const std::string& hostFolder);
void ReleaseFolder(const std::string& hostFolder);
// Whether hostPath lies below a held folder (by name).
bool IsBelowHeldFolder(const std::string& hostPath);

// The folder a name lies in, open, and the name's last part.
class ParentFolder {
public:
    ParentFolder() = default;
    ~ParentFolder() { Close(); }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;

    // makeFolders creates the missing folders on the way (never through a link).
    OsError Open(const std::string& hostPath, bool makeFolders = false);
    void Close();
    int GetDescriptor() const { return mFd; }
    const std::string& GetName() const { return mName; }

private:
    int mFd = -1;
    std::string mName;
};

// Opens a plain file for writing from its folder (flags: open's O_CREAT, O_EXCL, O_TRUNC and
// O_APPEND; the file is always open for reading and writing). The file written is always one this
// call made with O_EXCL: an existing file is replaced at once by a new one holding its contents
// (none with O_TRUNC) and its permissions, so a file that was there, a link or another name for a
// file elsewhere included, is never written. A link at the name is refused (ThroughLink), so is a
// read-only file (AccessDenied) and, where its contents are kept, a file with other names
// (SharedFile). fd is the open file (close-on-exec).
OsError OpenFileForWriting(const std::string& hostPath, int flags, int& fd, bool* created = nullptr);
// The same from a folder already open.
OsError OpenFileForWritingAt(int folderFd, const std::string& name, int flags, int& fd, bool* created = nullptr);

// The existing plain file at name (in the folder folderFd) replaced by a new one of this process's
// own making with the given permissions, holding the old contents when kept, and left open as fd.
// The file that was there is never written, whatever it is and whatever other names it has; with
// its contents kept, a file with other names is refused (SharedFile).
OsError RemakeFile(int folderFd, const std::string& name, bool keepContents, mode_t mode, int& fd);

// A name for a temporary file beside name, random enough that no other program guesses it.
std::string TemporaryNameFor(const std::string& name);

}  // namespace os
