// One line appended to a file of the held user-data folder, as a script's io.open(name, "a") does:
// through the engine's opener (in place, from the held folder's descriptor), to a 32 MB log and to
// a small one. The cost should be the line's, whatever the file's size. Against it, the C library
// appending to the same files by name.
#include "os/HeldFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kLine[] = "the player opened the door of the lighthouse at dusk, 100 bytes of log text......\n";

struct Folder {
    std::string path;
    Folder()
    {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zarn-append-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
        os::HoldFolder(path);
    }
    ~Folder()
    {
        os::ReleaseFolder(path);
        std::remove((path + "/log.txt").c_str());
        rmdir(path.c_str());
    }
};

// The log made by the engine's own opener, so the run owns it as it owns a file a script made.
std::string MakeLog(const Folder& folder, size_t bytes)
{
    const std::string log = folder.path + "/log.txt";
    int fd = -1;
    if (os::OpenFileForWriting(log, O_RDWR | O_CREAT | O_TRUNC, fd) != os::OsError::Ok)
        return std::string();
    std::vector<char> block(1 << 20, 'l');
    for (size_t done = 0; done < bytes; done += block.size())
        if (write(fd, block.data(), std::min(block.size(), bytes - done)) < 0)
            break;
    close(fd);
    return log;
}

void BM_EngineAppend(benchmark::State& state)
{
    Folder folder;
    const std::string log = MakeLog(folder, size_t(state.range(0)));
    if (log.empty()) {
        state.SkipWithError("no log");
        return;
    }
    for (auto _ : state) {
        int fd = -1;
        if (os::OpenFileForWriting(log, O_WRONLY | O_CREAT | O_APPEND, fd) != os::OsError::Ok) {
            state.SkipWithError("append refused");
            return;
        }
        FILE* file = fdopen(fd, "a");
        std::fputs(kLine, file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof kLine - 1));
}
BENCHMARK(BM_EngineAppend)->Arg(4 << 10)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

void BM_LibraryAppendByName(benchmark::State& state)
{
    Folder folder;
    const std::string log = MakeLog(folder, size_t(state.range(0)));
    for (auto _ : state) {
        FILE* file = std::fopen(log.c_str(), "a");
        std::fputs(kLine, file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof kLine - 1));
}
BENCHMARK(BM_LibraryAppendByName)->Arg(4 << 10)->Arg(32 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
