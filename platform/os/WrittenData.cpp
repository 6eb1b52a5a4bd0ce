#include "os/WrittenData.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdint>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

// The file a descriptor was open on when its mark was made: a number closed without being forgotten
// and opened again on another file finds no mark of the old one's.
struct FileKey {
    uint64_t device = 0, inode = 0;
    bool operator==(const FileKey&) const = default;
};

struct Mark {
    FileKey file;
    int code = 0;
};

std::mutex gMutex;
std::map<int, Mark> gFailed;  // by descriptor, under gMutex: one per handle open, gone at its close

std::atomic<int> gWriteFault{0};
std::atomic<size_t> gWriteFaultAfter{0};
std::atomic<int> gSyncFault{0};
std::atomic<size_t> gSyncCount{0};

bool KeyOf(int fd, FileKey& key)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    key.device = uint64_t(st.st_dev);
    key.inode = uint64_t(st.st_ino);
    return true;
}

void NoteFailure(int fd, int code)
{
    FileKey key;
    if (!KeyOf(fd, key))
        return;
    std::lock_guard lock(gMutex);
    auto [it, made] = gFailed.try_emplace(fd, Mark{key, code});
    if (!made && !(it->second.file == key))
        it->second = Mark{key, code};  // a stale mark of a number reused
    // else: the first failure is the one said
}

// Where a write at (or at the descriptor's position) begins, and the file's end before it.
bool PlaceOf(int fd, off_t at, off_t& start, off_t& end)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    end = st.st_size;
    if (at >= 0) {
        start = at;
        return true;
    }
    const int flags = fcntl(fd, F_GETFL);
    start = (flags >= 0 && (flags & O_APPEND)) ? end : lseek(fd, 0, SEEK_CUR);
    return start >= 0;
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
    off_t start = 0, end = 0;
    const bool placed = size > 0 && PlaceOf(fd, at, start, end);
    int fault = 0;
    const size_t allowed = AllowedByFault(size, fault);
    size_t done = 0;
    int code = 0;
    while (done < allowed) {
        const ssize_t put = at < 0 ? write(fd, bytes + done, allowed - done)
                                   : pwrite(fd, bytes + done, allowed - done, at + off_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            code = put < 0 ? errno : ENOSPC;
            break;
        }
        done += size_t(put);
    }
    if (done == size)
        return done;
    if (code == 0)
        code = fault;
    NoteFailure(fd, code);
    // A write cut short past the old end (a full disk) leaves no half of it: the file ends where it
    // did, so an append never leaves a cut-off record for the next one to follow.
    if (placed && done > 0 && start + off_t(done) > end) {
        if (ftruncate(fd, end) == 0) {
            done = end > start ? size_t(end - start) : 0;
            if (at < 0)
                lseek(fd, start + off_t(done), SEEK_SET);
        }
    }
    errno = code;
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
    std::lock_guard lock(gMutex);
    const auto it = gFailed.find(fd);
    if (it == gFailed.end())
        return 0;
    FileKey key;
    if (!KeyOf(fd, key) || !(key == it->second.file)) {
        gFailed.erase(it);
        return 0;
    }
    return it->second.code;
}

void ForgetFailedWrites(int fd)
{
    std::lock_guard lock(gMutex);
    gFailed.erase(fd);
}

size_t FailedWriteMarksForTests()
{
    std::lock_guard lock(gMutex);
    return gFailed.size();
}

void FailWritesForTests(int code, size_t after)
{
    gWriteFaultAfter.store(after);
    gWriteFault.store(code);
}

void FailNextSyncForTests(int code) { gSyncFault.store(code); }

size_t SyncCountForTests() { return gSyncCount.load(); }

}  // namespace os
