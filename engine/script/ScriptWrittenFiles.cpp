#include "script/ScriptWrittenFiles.h"

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"
#include "os/EndingDeadline.h"
#include "os/WrittenData.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>
#include <algorithm>
#include <sys/stat.h>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
}

namespace {

struct Written {
    FILE** mpHandle = nullptr;  // the io library's handle, marked closed when the engine closes it
    int mFd = -1;
    std::unique_ptr<os::AtomicFile> mpReplacement;  // the file that takes the name at the close; null: in place
};

// Each open handle's stream.
std::unordered_map<FILE*, Written>& Open()
{
    static std::unordered_map<FILE*, Written> sOpen;
    return sOpen;
}

// The stream's own calls, over the descriptor the cookie holds.
ssize_t StreamRead(void* cookie, char* buffer, size_t size)
{
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t StreamWrite(void* cookie, const char* buffer, size_t size)
{
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    // A handle that lost a write writes no more: what came after would follow a gap. The writer
    // takes a write cut short back to the old end. Nothing written is a failure to the C library;
    // the reason is in errno.
    if (const int code = os::FailedWriteOf(fd); code != 0) {
        errno = code;
        return 0;
    }
    return ssize_t(os::WriteData(fd, buffer, size, -1));
}

int StreamSeek(void* cookie, off64_t* offset, int whence)
{
    const off64_t at = lseek64(int(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int StreamClose(void* cookie)
{
    const int fd = int(reinterpret_cast<intptr_t>(cookie));
    os::ForgetFailedWrites(fd);
    return close(fd) == 0 || errno == EINTR ? 0 : -1;
}

// The handle's close (file:close, io.close, and the collector's for a handle left open).
int CloseWritten(lua_State* L)
{
    FILE** handle = static_cast<FILE**>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    FILE* file = *handle;
    *handle = nullptr;
    std::unique_ptr<os::AtomicFile> replacement;
    int fd = -1;
    if (auto it = Open().find(file); it != Open().end()) {
        replacement = std::move(it->second.mpReplacement);
        fd = it->second.mFd;
        Open().erase(it);
    }
    int code = 0;
    if (fflush(file) != 0)
        code = errno;
    // Any write of the handle's that failed, the stream's own mark cleared since or not.
    if (code == 0 && fd >= 0)
        code = os::FailedWriteOf(fd);
    // A replacement is synced as it is put in place; a file written in place is synced here.
    if (code == 0 && !replacement && fd >= 0)
        code = os::SyncData(fd);
    if (fclose(file) != 0 && code == 0)
        code = errno;
    os::OsError error = code == 0 ? os::OsError::Ok : os::OsErrorFromErrno(code);
    if (replacement) {
        if (error == os::OsError::Ok)
            error = replacement->Commit();
        else
            replacement->Abandon();  // the old file stays as it was
    }
    if (error == os::OsError::Ok) {
        lua_pushboolean(L, 1);
        return 1;
    }
    const std::string why = std::string(code != 0 ? std::strerror(code) : os::OsErrorText(error)) +
                            (replacement ? "; the file is left as it was before it was opened" : "");
    lua_pushnil(L);
    lua_pushstring(L, why.c_str());
    lua_pushinteger(L, code);
    // A handle the collector closes has no one to hand the failure to.
    const std::string line = ": a file a script wrote could not be closed: " + why + "\n";
    ScriptManager::ReportAt(L, line.c_str());
    return 3;
}

} // namespace

FILE* ScriptWrittenFiles::OpenWriteStream(int fd, const char* mode)
{
    const cookie_io_functions_t calls{StreamRead, StreamWrite, StreamSeek, StreamClose};
    FILE* file = fopencookie(reinterpret_cast<void*>(intptr_t(fd)), mode, calls);
    if (file != nullptr)
        Open()[file].mFd = fd;
    return file;
}

void ScriptWrittenFiles::Track(lua_State* L, int index, std::unique_ptr<os::AtomicFile> replacement)
{
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    FILE* file = *static_cast<FILE**>(lua_touserdata(L, index));
    if (file == nullptr)
        return;
    Written& written = Open()[file];
    written.mpReplacement = std::move(replacement);
    written.mpHandle = static_cast<FILE**>(lua_touserdata(L, index));
    // The io library closes a handle through its environment's "__close".
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CloseWritten);
    lua_setfield(L, -2, "__close");
    lua_setfenv(L, index);
}

namespace {
// What putting the rewritten files in place may take of a quit or a restart.
constexpr int kCloseBudgetMs = 2000;
}  // namespace

void ScriptWrittenFiles::CloseAll()
{
    // Taken whole first: nothing below meets an entry of its own again.
    std::unordered_map<FILE*, Written> open;
    open.swap(Open());
    if (open.empty())
        return;
    struct Closing {
        FILE* mpFile;
        Written mWritten;
        int mCode;
    };
    std::vector<Closing> closing;
    closing.reserve(open.size());
    for (auto& [file, written] : open) {
        if (written.mpHandle != nullptr)
            *written.mpHandle = nullptr;  // the collector finds it closed
        int code = fflush(file) != 0 ? errno : 0;
        if (code == 0 && written.mFd >= 0)
            code = os::FailedWriteOf(written.mFd);
        closing.push_back({file, std::move(written), code});
    }
    // Files written in place: one sync of each file system holds them all; where it fails, each
    // is synced on its own to learn which lost data.
    std::vector<std::pair<dev_t, bool>> systems;
    for (Closing& c : closing) {
        struct stat st {};
        if (c.mCode != 0 || c.mWritten.mpReplacement || c.mWritten.mFd < 0 || fstat(c.mWritten.mFd, &st) != 0)
            continue;
        auto system = std::find_if(systems.begin(), systems.end(), [&](const auto& s) { return s.first == st.st_dev; });
        if (system == systems.end())
            system = systems.insert(systems.end(), {st.st_dev, os::SyncFileSystemOf(c.mWritten.mFd) == 0});
        if (!system->second)
            c.mCode = os::SyncData(c.mWritten.mFd);
    }
    for (Closing& c : closing) {
        if (fclose(c.mpFile) != 0 && c.mCode == 0)
            c.mCode = errno;
    }
    // The rewritten files take their names together.
    std::vector<os::AtomicFile*> batch;
    for (Closing& c : closing) {
        if (c.mCode == 0 && c.mWritten.mpReplacement)
            batch.push_back(c.mWritten.mpReplacement.get());
        else if (c.mWritten.mpReplacement)
            c.mWritten.mpReplacement->Abandon();
    }
    std::vector<os::OsError> results(batch.size(), os::OsError::Ok);
    const size_t begun = os::AtomicFile::CommitAll(batch.data(), batch.size(), results.data(),
                                                   os::BoundFromNow(std::chrono::milliseconds(kCloseBudgetMs)));
    for (size_t i = begun; i < batch.size(); ++i)
        batch[i]->LeaveTemporary();
    results.resize(begun);
    const size_t late = batch.size() - begun;
    size_t failed = 0;
    std::string first;
    for (const Closing& c : closing) {
        if (c.mCode != 0 && failed++ == 0)
            first = std::strerror(c.mCode);
    }
    for (os::OsError result : results) {
        if (result != os::OsError::Ok && failed++ == 0)
            first = os::OsErrorText(result);
    }
    if (failed != 0)
        ConsoleLine(0, "ScriptError") << "Of the " << closing.size() << " files the scripts left open to write, "
                                      << failed << " could not be closed whole (" << first.c_str()
                                      << "); a file rewritten is left as it was before it was opened.";
    if (late != 0)
        ConsoleLine(0, "ScriptError") << "Of the " << closing.size() << " files the scripts left open to write, "
                                      << late << " rewritten ones could not be put in place within "
                                      << kCloseBudgetMs << " ms while the scripts closed; each is left as it was "
                                      << "before it was opened, its new contents in a temporary file beside it that "
                                      << "the next start removes.";
}

size_t ScriptWrittenFiles::OpenCount()
{
    return Open().size();
}
