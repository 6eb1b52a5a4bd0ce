#include "os/AtomicFile.h"

#include "os/CreationLog.h"
#include "os/OpenTemporaries.h"

#include "os/PathIndex.h"
#include "os/PutInPlace.h"
#include "os/WrittenData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    if (IsTemporaryName(name)) {
        mFolder.Close();
        return Fail(OsError::TemporaryName);
    }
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

OsError AtomicFile::Commit(bool replaceExisting) { return CommitWith(replaceExisting, PutSync::Each); }

size_t AtomicFile::CommitAll(AtomicFile* const* files, size_t count, OsError* results,
                             std::chrono::steady_clock::time_point deadline)
{
    size_t begun = 0;
    // One sync of each file system holds every file's data; where it fails, each file is synced
    // on its own, so that the one that lost data is the one refused.
    std::vector<std::pair<dev_t, bool>> systems;
    std::vector<std::pair<std::pair<dev_t, ino_t>, int>> folders;
    for (size_t i = 0; i < count && std::chrono::steady_clock::now() < deadline; ++i) {
        AtomicFile& file = *files[i];
        ++begun;
        results[i] = Fail(OsError::NotOpen);
        struct stat st {}, folder {};
        if (file.mTemp.empty() || fstat(file.mFile.GetDescriptor(), &st) != 0 ||
            fstat(file.mFolder.GetDescriptor(), &folder) != 0)
            continue;
        auto system = std::find_if(systems.begin(), systems.end(), [&](const auto& s) { return s.first == st.st_dev; });
        if (system == systems.end())
            system = systems.insert(systems.end(), {st.st_dev, SyncFileSystemOf(file.mFile.GetDescriptor()) == 0});
        const std::pair<dev_t, ino_t> key{folder.st_dev, folder.st_ino};
        const bool knownFolder = std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return f.first == key; });
        if (!knownFolder)
            folders.push_back({key, fcntl(file.mFolder.GetDescriptor(), F_DUPFD_CLOEXEC, 0)});
        results[i] = file.CommitWith(true, system->second ? PutSync::Batched : PutSync::Each);
    }
    for (const auto& folder : folders) {
        if (folder.second >= 0) {
            SyncFolderAt(folder.second);
            close(folder.second);
        }
    }
    return begun;
}

OsError AtomicFile::CommitWith(bool replaceExisting, PutSync sync)
{
    if (mTemp.empty())
        return Fail(OsError::NotOpen);
    OsError error = mFile.GetError();
    if (error == OsError::Ok && sync == PutSync::Each)
        error = mFile.Flush();
    const int folder = mFolder.GetDescriptor();
    const char* name = mFolder.GetName().c_str();
    struct stat before {};
    const bool creates = fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0;
    // Synced and checked through the descriptor written: the temporary's name may by now lead elsewhere.
    if (error == OsError::Ok)
        error = PutFileInPlace(folder, mTemp, folder, name, replaceExisting ? PutMode::Replace : PutMode::KeepExisting,
                               mFile.GetDescriptor(), sync);
    if (error != OsError::Ok) {
        Abandon();  // the old file stays whole; the temporary goes
        return error;
    }
    ForgetFailedWrites(mFile.GetDescriptor());
    if (const OsError closed = mFile.Close(); closed != OsError::Ok) {
        // Named already: a close that failed may have lost what it held.
        Abandon();
        return closed;
    }
    if (creates)
        NoteCreated(mTarget, false);
    GetPathIndex().NoteChanged(mTarget);
    mTemp.clear();
    mTarget.clear();
    mFolder.Close();
    return OsError::Ok;
}

void AtomicFile::LeaveTemporary()
{
    if (mFile.IsOpen())
        ForgetFailedWrites(mFile.GetDescriptor());
    mFile.Close();
    mTemp.clear();
    mTarget.clear();
    mFolder.Close();
}

void AtomicFile::Abandon()
{
    if (mTemp.empty()) {
        mFolder.Close();
        return;
    }
    if (mFile.IsOpen())
        ForgetFailedWrites(mFile.GetDescriptor());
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
