#include "os/AtomicFile.h"

#include "os/CreationLog.h"
#include "os/OpenTemporaries.h"

#include "os/PathIndex.h"
#include "os/PutInPlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

AtomicFile::~AtomicFile() { Abandon(); }

OsError AtomicFile::Begin(const std::string& hostTarget)
{
    Abandon();
    OsError error = mFolder.Open(hostTarget);
    if (error != OsError::Ok)
        return error;
    const int folder = mFolder.GetDescriptor();
    const std::string& name = mFolder.GetName();
    struct stat st {};
    // A link is replaced by the new file, never followed: what it leads to may lie anywhere, and
    // another program may have put it there.
    const bool exists = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        mFolder.Close();
        return Fail(S_ISDIR(st.st_mode) ? OsError::IsAFolder : OsError::Unsupported);
    }
    // A read-only file stays, as a writer in place would leave it.
    if (exists && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        mFolder.Close();
        return Fail(OsError::AccessDenied);
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = TemporaryNameFor(name);
        int fd = -1;
        error = OpenFileForWritingAt(folder, temp, O_RDWR | O_CREAT | O_EXCL, fd);
        if (error == OsError::AlreadyExists)
            continue;
        if (error != OsError::Ok)
            break;
        if (exists && S_ISREG(st.st_mode))
            fchmod(fd, st.st_mode & 07777);  // the replacement keeps the old file's permissions
        mFile.Adopt(fd, true, 0);
        mTarget = hostTarget;
        mTemp = std::move(temp);
        return OsError::Ok;
    }
    mFolder.Close();
    return error == OsError::Ok ? Fail(OsError::AlreadyExists) : error;
}

OsError AtomicFile::Commit(bool replaceExisting)
{
    if (mTemp.empty())
        return Fail(OsError::NotOpen);
    OsError error = mFile.GetError();
    if (error == OsError::Ok)
        error = mFile.Flush();
    const int folder = mFolder.GetDescriptor();
    const char* name = mFolder.GetName().c_str();
    struct stat before {};
    const bool creates = fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0;
    // Synced and checked through the descriptor written: the temporary's name may by now lead elsewhere.
    if (error == OsError::Ok)
        error = PutFileInPlace(folder, mTemp, folder, name, replaceExisting ? PutMode::Replace : PutMode::KeepExisting,
                               mFile.GetDescriptor());
    const OsError closed = mFile.Close();
    if (error == OsError::Ok)
        error = closed;
    if (error != OsError::Ok) {
        Abandon();
        return error;
    }
    if (creates)
        NoteCreated(mTarget, false);
    GetPathIndex().NoteChanged(mTarget);
    mTemp.clear();
    mTarget.clear();
    mFolder.Close();
    return OsError::Ok;
}

void AtomicFile::Abandon()
{
    if (mTemp.empty()) {
        mFolder.Close();
        return;
    }
    mFile.Close();
    ForgetOwnFileAt(mFolder.GetDescriptor(), mTemp.c_str());
    unlinkat(mFolder.GetDescriptor(), mTemp.c_str(), 0);
    ForgetTemporary(mFolder.GetDescriptor(), mTemp);
    mTemp.clear();
    mTarget.clear();
    mFolder.Close();
}

OsError WriteFileAtomically(const std::string& hostTarget, const void* data, size_t size)
{
    AtomicFile file;
    OsError error = file.Begin(hostTarget);
    if (error != OsError::Ok)
        return error;
    if (file.GetFile().Write(data, size) != size)
        return file.GetFile().GetError();  // the destructor abandons the temporary
    return file.Commit();
}

}  // namespace os
