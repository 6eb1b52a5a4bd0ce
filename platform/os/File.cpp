#include "os/File.h"

#include "os/CreationLog.h"
#include "os/HeldFolder.h"
#include "os/WrittenData.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

File::~File() { Close(); }

File::File(File&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mWritable(other.mWritable), mPosition(other.mPosition),
      mError(other.mError)
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        Close();
        mFd = std::exchange(other.mFd, -1);
        mWritable = other.mWritable;
        mPosition = other.mPosition;
        mError = other.mError;
    }
    return *this;
}

OsError File::Open(const std::string& hostPath, FileMode mode)
{
    Close();
    int flags = 0;
    switch (mode) {
    case FileMode::CreateTruncate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case FileMode::ReadExisting: flags = O_RDONLY; break;
    case FileMode::OpenAlwaysAtEnd: flags = O_RDWR | O_CREAT; break;
    case FileMode::ReadWriteExisting: flags = O_RDWR; break;
    case FileMode::CreateNew: flags = O_RDWR | O_CREAT | O_EXCL; break;
    default: return mError = Fail(OsError::BadArgument);
    }
    int fd = -1;
    if (mode != FileMode::ReadExisting) {
        // Every write goes through the one opener: from the folder held open, never via a link.
        bool created = false;
        if (const OsError error = OpenFileForWriting(hostPath, flags, fd, &created); error != OsError::Ok)
            return mError = error;
        if (created)
            NoteCreated(hostPath, false);
    } else {
        // Below a held folder from its descriptor, never through a link.
        if (const OsError error = OpenFileForReading(hostPath, fd); error != OsError::Ok)
            return mError = error;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int code = errno;
        close(fd);
        return mError = FailFromErrno(code);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return mError = Fail(NotAFileError(st.st_mode));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    mFd = fd;
    mWritable = mode != FileMode::ReadExisting;
    mPosition = mode == FileMode::OpenAlwaysAtEnd ? st.st_size : 0;
    return mError = OsError::Ok;
}

void File::Adopt(int fd, bool writable, int64_t position)
{
    Close();
    mFd = fd;
    mWritable = writable;
    mPosition = position;
    mError = OsError::Ok;
}

OsError File::Close()
{
    if (mFd < 0)
        return OsError::NotOpen;
    // The handle's own failed writes are its close's to tell; the record goes with the handle.
    const int failed = FailedWriteOf(mFd);
    ForgetFailedWrites(mFd);
    int result = close(mFd);
    mFd = -1;
    mPosition = 0;
    if (failed != 0)
        return mError = FailFromErrno(failed);
    // A failed close can mean written data was lost (a full disk on a network share).
    return mError = (result == 0 || errno == EINTR) ? OsError::Ok : FailFromErrno(errno);
}

size_t File::Read(void* buffer, size_t count)
{
    if (mFd < 0) {
        mError = Fail(OsError::NotOpen);
        return 0;
    }
    mError = OsError::Ok;
    size_t done = 0;
    while (done < count) {
        ssize_t got = pread(mFd, static_cast<char*>(buffer) + done, count - done, mPosition);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            mError = FailFromErrno(errno);
            break;
        }
        if (got == 0)
            break;
        done += size_t(got);
        mPosition += got;
    }
    return done;
}

size_t File::Write(const void* buffer, size_t count)
{
    if (mFd < 0) {
        mError = Fail(OsError::NotOpen);
        return 0;
    }
    if (!mWritable) {
        mError = Fail(OsError::AccessDenied);
        return 0;
    }
    mError = OsError::Ok;
    // A write cut short is taken back to the old end by the writer itself.
    const size_t done = WriteData(mFd, buffer, count, mPosition);
    mPosition += int64_t(done);
    if (done < count)
        mError = FailFromErrno(errno);
    return done;
}

int64_t File::Seek(int64_t offset, SeekOrigin origin)
{
    if (mFd < 0) {
        mError = Fail(OsError::NotOpen);
        return -1;
    }
    int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = mPosition; break;
    case SeekOrigin::End: base = GetSize(); break;
    }
    if (base < 0 || (offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        mError = Fail(OsError::BadArgument);
        return -1;
    }
    mError = OsError::Ok;
    mPosition = base + offset;
    return mPosition;
}

int64_t File::GetSize() const
{
    struct stat st {};
    if (mFd < 0 || fstat(mFd, &st) != 0)
        return -1;
    return st.st_size;
}

OsError File::SetSize(int64_t size)
{
    if (mFd < 0)
        return mError = Fail(OsError::NotOpen);
    if (!mWritable)
        return mError = Fail(OsError::AccessDenied);
    if (size < 0)
        return mError = Fail(OsError::BadArgument);
    return mError = ftruncate(mFd, size) == 0 ? OsError::Ok : FailFromErrno(errno);
}

OsError File::Flush()
{
    if (mFd < 0)
        return mError = Fail(OsError::NotOpen);
    // A write of this handle's that failed is not made good by a sync that succeeds.
    int code = FailedWriteOf(mFd);
    if (code == 0)
        code = SyncData(mFd);
    return mError = code == 0 ? OsError::Ok : FailFromErrno(code);
}

OsError ReadWholeFile(const std::string& hostPath, int64_t maxBytes, std::string& out)
{
    out.clear();
    File file;
    if (const OsError error = file.Open(hostPath, FileMode::ReadExisting); error != OsError::Ok)
        return error;
    const int64_t size = file.GetSize();
    if (size < 0 || size > maxBytes)
        return Fail(OsError::BadData);
    // One byte more than the size said: a file that grew meanwhile is found out, not read on.
    out.resize(size_t(size) + 1);
    const size_t got = file.Read(out.data(), out.size());
    if (file.GetError() != OsError::Ok)
        return file.GetError();
    if (int64_t(got) > maxBytes)
        return Fail(OsError::BadData);
    out.resize(got);
    return OsError::Ok;
}

}  // namespace os
