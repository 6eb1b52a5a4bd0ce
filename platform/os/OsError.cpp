/*
 * Translates between host errno values, OsError and readable text, and keeps the last failure for
 * each thread. Failing code passes through FailFromErrno when the system reported the fault, or
 * through Fail when the layer found it; both record the failure and return it, so a caller can
 * write it as one return statement. NotAFileError only classifies and records nothing.
 */
#include "os/OsError.h"

#include <cerrno>
#include <sys/stat.h>

namespace os {

namespace {
// One pair per thread, so a failure in one thread never replaces what another is about to read.
// The two are set together and describe the same failure.
thread_local OsError tLastError = OsError::Ok;
thread_local int tLastCode = 0;
}  // namespace

// The returned texts are literals, so callers may keep the pointer and must not free it. The
// switch has no default, which lets a compiler that checks enum switches point out a value left
// without a text.
const char* OsErrorText(OsError error)
{
    switch (error) {
    case OsError::Ok: return "no error";
    case OsError::NotFound: return "not found";
    case OsError::AlreadyExists: return "already exists";
    case OsError::AccessDenied: return "access denied";
    case OsError::NotAFolder: return "not a folder";
    case OsError::IsAFolder: return "is a folder";
    case OsError::NotEmpty: return "folder not empty";
    case OsError::OutsideFolder: return "name leaves its folder";
    case OsError::ThroughLink: return "writes do not go through links";
    case OsError::SharedFile: return "the file has other names (hard links), which a write in place would change too";
    case OsError::BadName: return "bad name";
    case OsError::BadArgument: return "bad argument";
    case OsError::WrongType: return "value of another type";
    case OsError::BadData: return "damaged data";
    case OsError::Locked: return "held by another owner";
    case OsError::NoSpace: return "no space left";
    case OsError::MediaError: return "media error";
    case OsError::NotOpen: return "not open";
    case OsError::Unsupported: return "unsupported";
    case OsError::Failed: return "system call failed";
    case OsError::NotHeld: return "the name lies in no folder the engine writes in";
    case OsError::Exchanged: return "another program exchanged the file while it was written";
    case OsError::TemporaryName:
        return "the name has the form of the engine's temporary files, which are removed at the next start; "
               "choose another name";
    case OsError::IsALink: return "is a link, or passes through one, and links are not followed";
    case OsError::IsAPipe: return "is a pipe, not a file";
    case OsError::IsADevice: return "is a device, not a file";
    case OsError::IsASocket: return "is a socket, not a file";
    case OsError::TooManyOpen: return "too many files open";
    }
    // Reached only by a number outside the enumerators, such as one cast from an integer.
    return "unknown error";
}

// Several host codes share one result, so the mapping cannot be reversed; the exact code is kept
// apart in tLastCode. This function itself records nothing.
OsError OsErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0: return OsError::Ok;
    case ENOENT: return OsError::NotFound;
    case EEXIST: return OsError::AlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS: return OsError::AccessDenied;
    case ENOTDIR: return OsError::NotAFolder;
    case EISDIR: return OsError::IsAFolder;
    case ENOTEMPTY: return OsError::NotEmpty;
    case ENAMETOOLONG:
    case EINVAL:
    // A link loop counts as a bad name here; IsALink comes from looking at a file's mode in
    // NotAFileError.
    case ELOOP: return OsError::BadName;
    case EWOULDBLOCK: return OsError::Locked;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return OsError::NoSpace;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EUCLEAN: return OsError::MediaError;
    case EBADF: return OsError::NotOpen;
    case EMFILE:
    case ENFILE: return OsError::TooManyOpen;
    case ENOSYS:
    case EOPNOTSUPP: return OsError::Unsupported;
    default: return OsError::Failed;
    }
}

OsError GetLastOsError() { return tLastError; }
int GetLastSystemCode() { return tLastCode; }

void SetLastOsError(OsError error, int systemCode)
{
    tLastError = error;
    tLastCode = systemCode;
}

// Pass errno before any other call can change it. With ENOSPC the thread keeps NoSpace together
// with that errno value.
OsError FailFromErrno(int errnoValue)
{
    OsError error = OsErrorFromErrno(errnoValue);
    // A caller is already failing when it comes here, so an errno of 0 must not turn into Ok; it
    // becomes Failed with system code 0.
    if (error == OsError::Ok)
        error = OsError::Failed;
    SetLastOsError(error, errnoValue);
    return error;
}

OsError Fail(OsError error)
{
    // Code 0 replaces the errno of an earlier failure, which would otherwise seem to belong to
    // this one.
    SetLastOsError(error, 0);
    return error;
}

OsError NotAFileError(unsigned mode)
{
    // The mode is a whole st_mode, type bits included. A link shows up only if the mode was read
    // without following links; otherwise the type is that of its target.
    if (S_ISREG(mode))
        return OsError::Ok;
    if (S_ISDIR(mode))
        return OsError::IsAFolder;
    if (S_ISLNK(mode))
        return OsError::IsALink;
    if (S_ISFIFO(mode))
        return OsError::IsAPipe;
    if (S_ISSOCK(mode))
        return OsError::IsASocket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return OsError::IsADevice;
    return OsError::Unsupported;
}

}  // namespace os
