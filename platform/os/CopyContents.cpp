#include "os/CopyContents.h"

#include "os/WrittenData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

bool IsAllZero(const char* data, size_t size)
{
    return size == 0 || (data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0);
}

// Writes [at, at + size) of from into to, leaving zero blocks unwritten (holes).
OsError CopyRange(int from, int to, off_t at, off_t end, std::vector<char>& buffer)
{
    while (at < end) {
        const size_t want = size_t(std::min<off_t>(off_t(buffer.size()), end - at));
        const ssize_t got = pread(from, buffer.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FailFromErrno(errno);
        if (got == 0)
            return OsError::Ok;  // cut short meanwhile: the size is set at the end all the same
        if (!IsAllZero(buffer.data(), size_t(got))) {
            if (WriteData(to, buffer.data(), size_t(got), at) != size_t(got))
                return FailFromErrno(errno);
        }
        at += got;
    }
    return OsError::Ok;
}

}  // namespace

OsError CopyContents(int from, int to)
{
    struct stat source {};
    if (fstat(from, &source) != 0)
        return FailFromErrno(errno);
    if (!S_ISREG(source.st_mode))
        return Fail(OsError::Unsupported);
    // What the source holds takes at most the blocks it has now; holes take none.
    struct statvfs space {};
    if (fstatvfs(to, &space) == 0 && space.f_frsize > 0 &&
        uint64_t(source.st_blocks) * 512 > uint64_t(space.f_bavail) * space.f_frsize)
        return Fail(OsError::NoSpace);
    const off_t size = source.st_size;
    std::vector<char> buffer(size_t(1) << 16);
    for (off_t at = 0; at < size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;  // nothing but a hole to the end
        off_t hole = data < 0 ? size : lseek(from, data, SEEK_HOLE);
        if (data < 0) {
            data = at;  // a file system that cannot tell: read it all, keeping zero blocks unwritten
        }
        if (hole <= data || hole > size)
            hole = size;
        if (const OsError error = CopyRange(from, to, data, hole, buffer); error != OsError::Ok)
            return error;
        at = hole;
    }
    if (ftruncate(to, size) != 0)
        return FailFromErrno(errno);
    return OsError::Ok;
}

}  // namespace os
