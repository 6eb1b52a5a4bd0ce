/*
 * Reads and writes one disk file through os::File. Opening finds the host path for the engine
 * name, sets the flags for the mode and opens the file; later calls keep mPosition in step, so the
 * position can be told without asking the system. Failed opens, seeks and reads of game data are
 * repeated up to kMaxRetries times while the file system reports a media error.
 */
#include "meta/FileWin32.h"

#include "foundation/ConsoleLine.h"
#include "os/EnginePath.h"
#include "os/OsError.h"
#include "os/PathIndex.h"
#include "meta/FileSysBase.h"

#include <algorithm>
#include <climits>
#include <cstdint>

FileWin32::~FileWin32()
{
    // Owners close first; this only keeps a forgotten descriptor from leaking.
    mFile.Close();
}

String FileWin32::HostName(const String& name)
{
    const std::string host = os::ToHostSeparators(name.View());
    return String(host.c_str(), uint32_t(host.size()));
}

bool FileWin32::RetryAfterError()
{
    FileSysBase* fs = FileSysBase::Get();
    return IsGameDataKind() && fs != nullptr && fs->IsMediaError();
}

namespace {

thread_local bool tbQuietOpens = false;

} // namespace

FileWin32::QuietOpens::QuietOpens() : mbWasQuiet(tbQuietOpens) { tbQuietOpens = true; }

// Restoring the saved value instead of false lets these objects nest: the end of an inner one
// leaves the thread quiet until the outer one ends.
FileWin32::QuietOpens::~QuietOpens() { tbQuietOpens = mbWasQuiet; }

bool FileWin32::OpensAreQuiet() { return tbQuietOpens; }

void FileWin32::ReportOpenFailure(const std::string& hostPath, int mode)
{
    if (tbQuietOpens)
        return;
    // The reason comes from the last recorded error, so this must run before another os call can
    // replace it; Ok becomes Failed so that the line never gives success as the reason.
    const os::OsError error = os::GetLastOsError();
    ConsoleLine(0, "FileSystem") << "Cannot open \"" << hostPath << "\"" << (mode == kModeRead ? "" : " for writing")
                                 << ": " << os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
}

bool FileWin32::Open(const String& name, int mode, uint32_t flags)
{
    std::string host;
    // Writing modes resolve for creation, since the file need not exist yet.
    const os::Lookup lookup = mode == kModeRead ? os::Lookup::Existing : os::Lookup::ForCreate;
    if (os::GetPathIndex().Resolve(name.View(), lookup, host) != os::OsError::Ok) {
        mName = name;
        SetFlags(flags);
        ReportOpenFailure(os::ToHostSeparators(name.View()), mode);
        return false;
    }
    return OpenHostPath(name, host, mode, flags);
}

bool FileWin32::OpenHostPath(const String& name, const std::string& hostPath, int mode, uint32_t flags)
{
    if (mFile.IsOpen())
        Close();
    mName = name;
    SetFlags(flags);
    os::FileMode hostMode;
    if (mode == kModeWrite) {
        mFlags |= kFlagWritable;
        hostMode = os::FileMode::CreateTruncate;
    } else if (mode == kModeRead) {
        mFlags |= kFlagReadable;
        hostMode = os::FileMode::ReadExisting;
    } else if (mode == kModeAppend) {
        mFlags |= kFlagWritable;
        hostMode = os::FileMode::OpenAlwaysAtEnd;
    } else if (mode == kModeWriteNew) {
        mFlags |= kFlagWritable;
        hostMode = os::FileMode::CreateNew;
    } else {
        os::Fail(os::OsError::BadArgument);
        ReportOpenFailure(hostPath, mode);
        return false;
    }
    mPosition = 0;
    os::OsError error = mFile.Open(hostPath, hostMode);
    for (int retry = 0; error != os::OsError::Ok && retry < kMaxRetries && RetryAfterError(); ++retry)
        error = mFile.Open(hostPath, hostMode);
    if (error != os::OsError::Ok) {
        ReportOpenFailure(hostPath, mode);
        return false;
    }
    // mPosition starts at 0, so an append must seek to learn where the end is.
    if (mode == kModeAppend)
        Seek(0, kSeekEnd);
    return true;
}

int FileWin32::FlushedDescriptor()
{
    if (!mFile.IsOpen() || mFile.Flush() != os::OsError::Ok)
        return -1;
    return mFile.GetDescriptor();
}

bool FileWin32::Close()
{
    // A second close returns false, just as a failed one does, so false alone does not mean that
    // data was lost.
    if (!mFile.IsOpen())
        return false;
    mPosition = 0;
    return mFile.Close() == os::OsError::Ok;
}

int FileWin32::Seek(int offset, int origin)
{
    if (!mFile.IsOpen())
        return 0;
    // From 2,000,000,000 a move of 500,000,000 reaches 2,500,000,000, above 2,147,483,647, so the
    // result is -1 although the file itself has moved.
    const int64_t pos = Seek64(offset, origin);
    // A place past 2 GB is not one a 32-bit caller can hold.
    if (pos > INT_MAX)
        mPosition = -1;
    return int(mPosition);
}

int64_t FileWin32::Seek64(int64_t offset, int origin)
{
    if (!mFile.IsOpen())
        return 0;
    if (origin != kSeekCur && origin != kSeekEnd) {
        // An absolute seek to the present place needs no system call. After a failure mPosition is
        // -1, so a seek to a real offset does not stop here.
        if (offset == mPosition)
            return mPosition;
        origin = kSeekSet;
    }
    int64_t pos = mFile.Seek(offset, os::SeekOrigin(origin));
    for (int retry = 0; pos < 0 && retry < kMaxRetries && RetryAfterError(); ++retry)
        pos = mFile.Seek(offset, os::SeekOrigin(origin));
    mPosition = pos < 0 ? -1 : pos;
    return mPosition;
}

int FileWin32::GetSize()
{
    const int64_t size = mFile.IsOpen() ? mFile.GetSize() : 0;
    // A file larger than an int can say is as large as one can: every reader's bound refuses it,
    // where its size cut to 32 bits would pass a sparse file past 4 GiB for a small one (or one
    // past 2 GiB for a negative size).
    return size < 0 ? 0 : int(std::min<int64_t>(size, INT32_MAX));
}

int64_t FileWin32::GetSize64()
{
    const int64_t size = mFile.IsOpen() ? mFile.GetSize() : 0;
    return size < 0 ? 0 : size;
}

int FileWin32::Read(void* buffer, int count)
{
    if (!mFile.IsOpen() || buffer == nullptr || count <= 0)
        return 0;
    size_t n = mFile.Read(buffer, size_t(count));
    // A read of 0 bytes is also how the end of the file looks, so only a recorded error leads to a
    // retry; a short read is returned as it is.
    for (int retry = 0; n == 0 && mFile.GetError() != os::OsError::Ok && retry < kMaxRetries && RetryAfterError(); ++retry)
        n = mFile.Read(buffer, size_t(count));
    mPosition += int(n);
    return int(n);
}

int FileWin32::Write(const void* buffer, int count)
{
    if (!mFile.IsOpen() || buffer == nullptr || count <= 0)
        return 0;
    // A write is not repeated, so the caller must compare the returned count with its own to
    // notice a short write.
    const size_t n = mFile.Write(buffer, size_t(count));
    mPosition += int(n);
    return int(n);
}
