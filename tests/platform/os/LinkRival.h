#pragma once
// Another program racing the engine's writes: a child process that, until it is ended, keeps
// putting a link to a file outside at a name the engine writes and taking it away again, or keeps
// exchanging two names. The paths are made ready before the fork, so the child only makes calls.

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class LinkRival {
public:
    enum class Kind { SymbolicLink, HardLink, Exchange, Fifo };

    // SymbolicLink and HardLink: name is linked to target and unlinked again, over and over.
    // Exchange: name and target trade places over and over. Fifo: a pipe is made at name and
    // removed again (target unused); a pipe opened to read waits for a writer that never comes.
    LinkRival(Kind kind, const std::string& name, const std::string& target)
    {
        mPid = fork();
        if (mPid != 0)
            return;
        const char* n = name.c_str();
        const char* t = target.c_str();
        for (;;) {
            switch (kind) {
            case Kind::SymbolicLink:
                symlink(t, n);
                unlink(n);
                break;
            case Kind::HardLink:
                link(t, n);
                unlink(n);
                break;
            case Kind::Exchange:
                renameat2(AT_FDCWD, n, AT_FDCWD, t, RENAME_EXCHANGE);
                break;
            case Kind::Fifo:
                mkfifo(n, 0600);
                unlink(n);
                break;
            }
        }
    }
    ~LinkRival() { Stop(); }
    LinkRival(const LinkRival&) = delete;
    LinkRival& operator=(const LinkRival&) = delete;

    void Stop()
    {
        if (mPid <= 0)
            return;
        kill(mPid, SIGKILL);
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
};

// Everything below a folder, each entry with its mode and contents, to compare before and after.
inline std::string TreeSnapshot(const std::string& folder)
{
    std::ostringstream out;
    std::vector<std::string> lines;
    std::error_code code;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
        struct stat st {};
        const std::string path = it->path().string();
        lstat(path.c_str(), &st);
        std::ostringstream line;
        line << path << " " << std::oct << (st.st_mode & 0177777);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            line << " " << std::string(std::istreambuf_iterator<char>(in), {});
        }
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        out << line << "\n";
    return out.str();
}
