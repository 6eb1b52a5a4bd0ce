#pragma once
// Results of the operating-system layer. Every call answers with an OsError (or a plain value and
// an OsError kept for the calling thread), never with an exception; the engine turns them into
// console lines.

#include <cstdint>

namespace os {

enum class OsError : int32_t {
    Ok = 0,
    NotFound,        // no such file, folder, key or value
    AlreadyExists,
    AccessDenied,
    NotAFolder,      // a folder was needed on the way
    IsAFolder,       // a file was needed
    NotEmpty,
    OutsideFolder,   // the name would leave the folder it was given against
    ThroughLink,     // a write to a name that is, or passes through, a symbolic link
    SharedFile,      // a write in place to a file that has other names (hard links) as well
    BadName,         // empty, "..", absolute, a drive letter, a control byte
    BadArgument,     // a position before the start, a size below zero, an unknown mode
    WrongType,       // a settings value of another type
    BadData,         // a stored file that cannot be read as what it should be
    Locked,          // held by another owner
    NoSpace,
    MediaError,      // the device failed: read fault, vanished medium
    NotOpen,
    Unsupported,
    Failed,          // anything else the system reported
    NotHeld,         // a write below no folder the engine holds open for its writes
    Exchanged,       // another program put something else at a name while the engine wrote it
    TemporaryName,   // a name of the form the engine's temporary files take, which no other file may
    IsALink,         // a read of a name that is, or passes through, a symbolic link, which reads never follow
    IsAPipe,         // a file was needed: a pipe (FIFO) stands at the name
    IsADevice,       // a file was needed: a device stands at the name
    IsASocket,       // a file was needed: a socket stands at the name
    TooManyOpen,     // the process (or the system) has as many files open as it may
};

// What stands at a name in place of a plain file, as the failure a read of it gives: IsAFolder,
// IsALink, IsAPipe, IsADevice, IsASocket; Ok for a plain file. One answer for every reader, so each
// says the same truthful thing of the same name.
OsError NotAFileError(unsigned mode);

const char* OsErrorText(OsError error);

// Maps a host errno value; 0 maps to Ok.
OsError OsErrorFromErrno(int errnoValue);

// The calling thread's last failure, like the system's per-thread last error: set by every
// failing call of this layer, left alone by successful ones.
OsError GetLastOsError();
int GetLastSystemCode();  // the host errno behind it, 0 when the layer found the fault itself
void SetLastOsError(OsError error, int systemCode = 0);

// Records errno as the thread's last failure and returns the mapped error.
OsError FailFromErrno(int errnoValue);
// Records a failure the layer found itself and returns it.
OsError Fail(OsError error);

}  // namespace os
