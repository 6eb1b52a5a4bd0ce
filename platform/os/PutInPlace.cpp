#include "os/PutInPlace.h"

#include "os/HeldFolder.h"
#include "os/WrittenData.h"
#include "os/OpenTemporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Some file systems cannot sync a folder: what was asked has happened all the same.
void SyncFolder(int folderFd)
{
    while (fsync(folderFd) != 0 && errno == EINTR) {
    }
}

void (*gBeforePutHook)() = nullptr;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The writer's own file, synced through its descriptor: the name may meanwhile lead elsewhere.
OsError SyncHeldFile(int fromFolder, const char* from, int heldFile, struct stat& held, bool synced)
{
    if (fstat(heldFile, &held) != 0)
        return FailFromErrno(errno);
    if (const int code = FailedWriteOf(heldFile); code != 0)
        return FailFromErrno(code);
    if (const int code = synced ? 0 : SyncData(heldFile); code != 0)
        return FailFromErrno(code);
    if (void (*hook)() = gBeforePutHook) {
        gBeforePutHook = nullptr;
        hook();
    }
    struct stat named {};
    if (fstatat(fromFolder, from, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, held))
        return Fail(OsError::Exchanged);
    return OsError::Ok;
}

// No descriptor of the writer's: the file is reached by its name, and a link there is moved as it is.
OsError SyncNamedFile(int fromFolder, const char* from)
{
    const int file = openat(fromFolder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
        // A handle of this call's own: its writer's failures are that writer's to tell.
        const int code = SyncData(file);
        ForgetFailedWrites(file);
        if (code != 0) {
            close(file);
            return FailFromErrno(code);
        }
    }
    if (file >= 0)
        close(file);
    return OsError::Ok;
}

}  // namespace

void SetBeforePutHookForTests(void (*hook)()) { gBeforePutHook = hook; }

OsError PutFileInPlace(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName,
                       PutMode mode, int heldFile, PutSync sync)
{
    const bool batched = sync == PutSync::Batched && heldFile >= 0;
    const char* from = fromName.c_str();
    const char* to = toName.c_str();
    // What is left under a temporary's name is removed at the next start: nothing takes one.
    if (IsTemporaryName(toName))
        return Fail(OsError::TemporaryName);
    // On the device before it takes the name: a power cut after the rename must find the new bytes.
    struct stat held {};
    if (const OsError error = heldFile >= 0 ? SyncHeldFile(fromFolder, from, heldFile, held, batched)
                                            : SyncNamedFile(fromFolder, from);
        error != OsError::Ok)
        return error;
    const bool replace = mode != PutMode::KeepExisting;
    struct stat target {};
    if (fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!replace)
            return Fail(OsError::AlreadyExists);
        // A read-only file stays, as a writer in place would leave it.
        if (S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0 && mode != PutMode::ReplaceEvenReadOnly)
            return Fail(OsError::AccessDenied);
        if (S_ISDIR(target.st_mode))
            return Fail(OsError::IsAFolder);
    }
    if (replace)
        ForgetOwnFileAt(toFolder, to);
    int result = replace ? renameat(fromFolder, from, toFolder, to)
                         : renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    if (result != 0 && !replace && errno == EINVAL) {
        // The file system cannot refuse atomically; a hard link can.
        result = linkat(fromFolder, from, toFolder, to, 0);
        if (result == 0)
            unlinkat(fromFolder, from, 0);
        else if (errno == EPERM || errno == EXDEV) {
            if (fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0)
                return Fail(OsError::AlreadyExists);
            result = renameat(fromFolder, from, toFolder, to);
        }
    }
    if (result != 0)
        return FailFromErrno(errno);
    ForgetTemporary(fromFolder, fromName);
    if (!batched) {
        SyncFolder(toFolder);
        if (fromFolder != toFolder)
            SyncFolder(fromFolder);
    }
    // Exchanged between the check and the rename: what took the name is not what was written.
    struct stat named {};
    if (heldFile >= 0 && (fstatat(toFolder, to, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, held)))
        return Fail(OsError::Exchanged);
    return OsError::Ok;
}

void SyncFolderAt(int folderFd) { SyncFolder(folderFd); }

OsError MakeFolderAt(int parentFd, const std::string& name, mode_t mode)
{
    // A folder there already is no failure of the thread's: the caller decides what it means.
    if (mkdirat(parentFd, name.c_str(), mode) != 0)
        return errno == EEXIST ? OsError::AlreadyExists : FailFromErrno(errno);
    SyncFolder(parentFd);
    return OsError::Ok;
}

}  // namespace os
