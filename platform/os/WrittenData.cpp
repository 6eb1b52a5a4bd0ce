#include "os/WrittenData.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <cstdint>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

// The device, the number and (where the file system keeps one) the birth time: a number reused by a
// later file is another key.
struct FileKey {
    uint64_t device = 0, inode = 0;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    bool operator<(const FileKey& other) const
    {
        return std::tie(device, inode, bornSeconds, bornNanoseconds) <
               std::tie(other.device, other.inode, other.bornSeconds, other.bornNanoseconds);
    }
};

std::mutex gMutex;
std::map<FileKey, int> gFailed;  // under gMutex

std::atomic<int> gWriteFault{0};
std::atomic<size_t> gWriteFaultAfter{0};
std::atomic<int> gSyncFault{0};
std::atomic<size_t> gSyncCount{0};

bool KeyOf(int fd, FileKey& key)
{
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return false;
    key.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    key.inode = st.stx_ino;
    if (st.stx_mask & STATX_BTIME) {
        key.bornSeconds = st.stx_btime.tv_sec;
        key.bornNanoseconds = st.stx_btime.tv_nsec;
    }
    return true;
}

void NoteFailure(int fd, int code)
{
    FileKey key;
    if (!KeyOf(fd, key))
        return;
    std::lock_guard lock(gMutex);
    gFailed.emplace(key, code);  // the first failure is the one said
}

// How much of count the injected fault lets through (count when none is set).
size_t AllowedByFault(size_t count, int& code)
{
    code = gWriteFault.load();
    if (code == 0)
        return count;
    size_t left = gWriteFaultAfter.load();
    const size_t allowed = count < left ? count : left;
    gWriteFaultAfter.store(left - allowed);
    return allowed;
}

}  // namespace

size_t WriteData(int fd, const void* data, size_t size, off_t at)
{
    const char* bytes = static_cast<const char*>(data);
    int fault = 0;
    const size_t allowed = AllowedByFault(size, fault);
    size_t done = 0;
    while (done < allowed) {
        const ssize_t put = at < 0 ? write(fd, bytes + done, allowed - done)
                                   : pwrite(fd, bytes + done, allowed - done, at + off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int code = put < 0 ? errno : ENOSPC;
            NoteFailure(fd, code);
            errno = code;
            return done;
        }
        done += size_t(put);
    }
    if (done < size) {
        NoteFailure(fd, fault);
        errno = fault;
    }
    return done;
}

int SyncData(int fd)
{
    ++gSyncCount;
    int code = gSyncFault.exchange(0);
    if (code == 0) {
        while (fsync(fd) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EINVAL && errno != EROFS)
                code = errno;
            break;
        }
    }
    if (code != 0) {
        NoteFailure(fd, code);
        errno = code;
    }
    return code;
}

int SyncFileSystemOf(int fd)
{
    ++gSyncCount;
    if (const int code = gSyncFault.exchange(0); code != 0)
        return code;
    return syncfs(fd) == 0 ? 0 : errno;
}

int FailedWriteOf(int fd)
{
    FileKey key;
    if (!KeyOf(fd, key))
        return 0;
    std::lock_guard lock(gMutex);
    const auto it = gFailed.find(key);
    return it == gFailed.end() ? 0 : it->second;
}

void ForgetFailedWrites(int fd)
{
    FileKey key;
    if (!KeyOf(fd, key))
        return;
    std::lock_guard lock(gMutex);
    gFailed.erase(key);
}

void FailWritesForTests(int code, size_t after)
{
    gWriteFaultAfter.store(after);
    gWriteFault.store(code);
}

void FailNextSyncForTests(int code) { gSyncFault.store(code); }

size_t SyncCountForTests() { return gSyncCount.load(); }

}  // namespace os
