// The scripts' own file functions reach only the game's folders and write through no link, and the
// debug and os libraries keep only what is safe; a tool may lift the limits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScriptTestEnv.h"

#include "script/ScriptWrittenFiles.h"

#include "os/EndingDeadline.h"
#include "os/HeldFolder.h"
#include "os/WrittenData.h"
#include "os/AtomicFile.h"
#include "os/OsError.h"

#include <cerrno>
#include <cstring>

namespace {

class ScriptSandbox : public scripttest::ScriptEnv {
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        char pattern[] = "/tmp/zarn-outside-XXXXXX";
        mOutside = mkdtemp(pattern);
        std::ofstream(mOutside + "/secret.txt") << "secret";
        WriteFile("inside.txt", "inside");
        std::filesystem::create_symlink(mOutside + "/secret.txt", mHost + "/link.txt");
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        ScriptEnv::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(mOutside, ec);
    }
    // "ok <content>" or "refused <message>" for io.open(path):read.
    std::string Open(const std::string& path)
    {
        std::string chunk = "local f, m = io.open([[" + path + "]], 'r')\n"
                            "if f then got = 'ok ' .. f:read('*a') f:close() else got = 'refused ' .. m end";
        EXPECT_EQ(Run(chunk), "");
        return Global("got");
    }

    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(mHost + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string mOutside;
};

TEST_F(ScriptSandbox, OpensFilesOnlyInsideTheGameFolders)
{
    std::string backslashed = mHost + "/inside.txt";
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    constexpr const char* kOutside = "scripts may only open files in the game's folders";
    const struct {
        std::string path;
        const char* refusal;  // null: opens
    } cases[] = {
        {mHost + "/inside.txt", nullptr},
        {backslashed, nullptr},
        {mHost + "/./sub/../inside.txt", nullptr},
        {mOutside + "/secret.txt", kOutside},
        {mHost + "/../" + std::filesystem::path(mOutside).filename().string() + "/secret.txt", kOutside},
        // A link in the folder to a file outside is said to be a link, which is not followed.
        {mHost + "/link.txt", "a link, or passes through one, and scripts' files never follow a link"},
        {mHost, kOutside},
        {"/etc/passwd", kOutside},
    };
    for (const auto& c : cases) {
        const std::string got = Open(c.path);
        if (c.refusal == nullptr)
            EXPECT_EQ(got, "ok inside") << c.path;
        else
            EXPECT_EQ(got.rfind("refused " + c.path + ": " + c.refusal, 0), 0u) << c.path << " -> " << got;
    }
    // Writing inside works; the other functions that take a file name are held to the same rule.
    ASSERT_EQ(Run("local f = io.open([[" + mHost + "/written.txt]], 'w') f:write('saved') f:close()"), "");
    EXPECT_EQ(Open(mHost + "/written.txt"), "ok saved");
    const std::string secret = mOutside + "/secret.txt";
    for (const char* call : {"io.lines", "io.input", "io.output"})
        EXPECT_NE(Run(std::string(call) + "([[" + secret + "]])").find("scripts may only "), std::string::npos)
            << call;
    EXPECT_EQ(Run("for line in io.lines([[" + mHost + "/inside.txt]]) do seen = line end"), "");
    EXPECT_EQ(Global("seen"), "inside");
}

// Lua's io takes a number as the name its text gives. A number that names a link in the game's
// folder to a file outside is refused as a link by every function that takes a name, as the text would be;
// a value that gives no text (true, a table) meets Lua's own complaint and opens nothing.
TEST_F(ScriptSandbox, ANumberIsHeldToTheRuleItsTextIs)
{
    std::filesystem::create_symlink(mOutside + "/secret.txt", mHost + "/7");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(mHost);
    for (const char* call : {"io.lines(7)", "io.input(7)", "io.output(7)", "io.lines(7.0)", "io.input(14 / 2)"})
        EXPECT_NE(Run(call).find("7: a link, or passes through one"), std::string::npos) << call;
    EXPECT_EQ(Run("local f, m = io.open(7) got = tostring(f) .. ' ' .. m"), "");
    EXPECT_EQ(Global("got"), "nil 7: a link, or passes through one, and scripts' files never follow a link");
    for (const char* call : {"io.lines(true)", "io.input({})", "io.output(false)", "io.open({})"})
        EXPECT_NE(Run(call).find("bad argument #1"), std::string::npos) << call;
    std::filesystem::current_path(saved);
}

// A pipe in the game folder would hold an open (or a read) until some other program wrote to it,
// and a folder has nothing to read: both are refused at once, with a line. Should an open block
// all the same, a writer comes after a while, so the test fails instead of hanging.
TEST_F(ScriptSandbox, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const std::string fifo = mHost + "/fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(mHost + "/folder");
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        for (int i = 0; i < 50 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!done) {
            const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (const std::string& path : {fifo, mHost + "/folder"}) {
        mCapture.Clear();
        EXPECT_EQ(Open(path), "refused " + path + ": not a regular file; scripts open only regular files") << path;
        for (const char* call : {"io.lines", "io.input", "io.output"})
            EXPECT_NE(Run(std::string(call) + "([[" + path + "]])").find("not a regular file"), std::string::npos)
                << call << " " << path;
        EXPECT_EQ(Run("local f, m = io.open([[" + path + "]], 'w') got = tostring(f)"), "");
        EXPECT_EQ(Global("got"), "nil") << path;
        EXPECT_EQ(LinesOn("ScriptError").size(), 5u) << path;
    }
    done = true;
    rescue.join();
}

// Asking for no characters tells whether the file has more: "" before its end, nil at it.
TEST_F(ScriptSandbox, ReadingNothingTellsWhetherTheFileHasMore)
{
    WriteFile("short.txt", "ab");
    ASSERT_EQ(Run("local f = io.open([[" + mHost + "/short.txt]]) before = f:read(0) f:read('*a')\n"
                  "atEnd = f:read(0) f:close()"),
              "");
    EXPECT_EQ(Global("before"), "");
    EXPECT_EQ(Global("atEnd"), "nil");
}

// Bytes this process has read from files so far, as the system counts them.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// A line is read up to a bound the guide states (1 MiB of the file, zero bytes and the line's end
// counted); past it every way a script reads a line fails with that message, having read little
// more than the bound, however long the file is: a sparse terabyte of zero bytes, one long line, a
// megabyte and more of zero bytes before a line's end. A line within the bound is read whole.
TEST_F(ScriptSandbox, ALineIsReadUpToItsBoundAndPastItTheReadFails)
{
    const std::string sparse = mHost + "/sparse.txt";
    std::ofstream(sparse) << "";
    ASSERT_EQ(truncate(sparse.c_str(), int64_t(1) << 40), 0);
    WriteFile("long.txt", std::string(2 << 20, 'x') + "\nend\n");
    WriteFile("zeros.txt", std::string((1 << 20) + 10, '\0') + "\nend\n");
    WriteFile("within.txt", std::string((1 << 20) - 100, 'w') + "\nend\n");
    const char* const reads[] = {
        "for l in io.lines(NAME) do end",
        "local f = io.open(NAME) for l in f:lines() do end",
        "local f = io.open(NAME) f:read('*l')",
        "io.input(NAME) io.read()",
    };
    for (const char* file : {"sparse.txt", "long.txt", "zeros.txt"}) {
        for (const char* read : reads) {
            SCOPED_TRACE(std::string(file) + ": " + read);
            std::string chunk = read;
            chunk.replace(chunk.find("NAME"), 4, "[[" + mHost + "/" + file + "]]");
            const uint64_t before = BytesRead();
            ASSERT_EQ(Run("local ok, m = pcall(function() " + chunk + " end) got = tostring(m)"), "");
            EXPECT_NE(Global("got").find("a line longer than 1048576 bytes"), std::string::npos) << Global("got");
            EXPECT_LT(BytesRead() - before, uint64_t(8) << 20);
        }
    }
    ASSERT_EQ(Run("local f = io.open([[" + mHost + "/within.txt]]) got = #f:read('*l') .. ' ' .. f:read('*l')"), "");
    EXPECT_EQ(Global("got"), std::to_string((1 << 20) - 100) + " end");
}

TEST_F(ScriptSandbox, TheDebugLibraryCannotReachTheUncheckedFunctions)
{
    // Every function a call hook or an upvalue can hand out, tried on a file outside the folders.
    const std::string secret = mOutside + "/secret.txt";
    const std::string chunk =
        "local found = {}\n"
        "debug.sethook(function() found[#found + 1] = debug.getinfo(2, 'f').func end, 'c')\n"
        "io.open([[" + mHost + "/inside.txt]]):close()\n"
        "for line in io.lines([[" + mHost + "/inside.txt]]) do end\n"
        "io.input([[" + mHost + "/inside.txt]])\n"
        "debug.sethook()\n"
        "for _, f in ipairs({io.open, io.lines, io.input, io.output}) do\n"
        "  for i = 1, 3 do local name, v = debug.getupvalue(f, i) found[#found + 1] = v end\n"
        "end\n"
        "leaked = 0\n"
        "for _, f in ipairs(found) do\n"
        "  if type(f) == 'function' and f ~= debug.sethook then\n"
        "    local ok, h = pcall(f, [[" + secret + "]])\n"
        "    if ok and h then leaked = leaked + 1 end\n"
        "  end\n"
        "end\n"
        "pcall(io.input, io.stdin)\n";
    ASSERT_EQ(Run(chunk), "");
    EXPECT_EQ(Global("leaked"), "0");
}

TEST_F(ScriptSandbox, WritesNeverGoThroughALink)
{
    std::filesystem::create_directory(mHost + "/sub");
    std::filesystem::create_symlink(mHost + "/sub", mHost + "/sublink");
    std::filesystem::create_symlink(mHost + "/inside.txt", mHost + "/alias.txt");
    std::filesystem::create_symlink(mOutside + "/new.txt", mHost + "/dangling.txt");
    std::filesystem::create_symlink(mOutside, mHost + "/out");
    // A refusal says the name is a link (or passes through one) that is not followed.
    constexpr const char* kLink = "a link, or passes through one, and scripts' files never follow a link";
    const struct {
        std::string path;
        const char* mode;
        const char* refusal;  // null: opens
    } cases[] = {
        {mHost + "/fresh.txt", "w", nullptr},
        {mHost + "/sub/fresh.txt", "a", nullptr},
        {mHost + "/sub/../fresh2.txt", "w", nullptr},
        // Nor do reads: what a link leads to may change between a look and the open.
        {mHost + "/alias.txt", "r", kLink},
        {mHost + "/alias.txt", "w", kLink},
        {mHost + "/alias.txt", "r+", kLink},
        {mHost + "/sublink/fresh.txt", "w", kLink},
        {mHost + "/sublink/fresh.txt", "r", kLink},
        {mHost + "/sublink/../fresh3.txt", "w", kLink},
        {mHost + "/dangling.txt", "w", kLink},
        {mHost + "/dangling.txt", "a+", kLink},
        {mHost + "/dangling.txt", "r", kLink},
        {mHost + "/out/new.txt", "w", kLink},
        {mOutside + "/new.txt", "w", "scripts may only write files in the user-data folder"},
        {mOutside + "/secret.txt", "r", "scripts may only open files in the game's folders"},
    };
    for (const auto& c : cases) {
        const std::string chunk = "local f, m = io.open([[" + c.path + "]], '" + c.mode + "')\n"
                                  "if f then f:close() got = 'ok' else got = m end";
        ASSERT_EQ(Run(chunk), "") << c.path;
        if (c.refusal == nullptr)
            EXPECT_EQ(Global("got"), "ok") << c.path << " " << c.mode;
        else
            EXPECT_EQ(Global("got"), c.path + ": " + c.refusal) << c.path << " " << c.mode;
    }
    EXPECT_FALSE(std::filesystem::exists(mOutside + "/new.txt"));
    EXPECT_EQ(Open(mHost + "/inside.txt"), "ok inside");
    // A hard link is no link the path shows, but written in place it changes the file outside.
    std::filesystem::create_hard_link(mOutside + "/secret.txt", mHost + "/shared.txt");
    for (const char* mode : {"w", "a", "r+", "w+"}) {
        ASSERT_EQ(Run(std::string("local f, m = io.open([[") + mHost + "/shared.txt]], '" + mode + "')\n"
                      "if f then f:write('x') f:close() got = 'ok' else got = m end"),
                  "")
            << mode;
        EXPECT_NE(Global("got").find("other names"), std::string::npos) << mode << " -> " << Global("got");
    }
    EXPECT_EQ(Open(mHost + "/shared.txt"), "ok secret");
    EXPECT_NE(Run("io.output([[" + mHost + "/dangling.txt]])").find(kLink), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(mOutside + "/new.txt"));
}

// A file a script rewrites keeps its old contents whole until the script closes it, whichever way
// it was opened and closed (the collector's close of a dropped handle and the state's end
// included), and then holds the new ones, with no temporary left beside it.
TEST_F(ScriptSandbox, ARewrittenFileStaysWholeUntilItIsClosed)
{
    const struct {
        const char* open;  // "@" stands for the file's path
        const char* close;
    } writers[] = {
        {"g = io.open([[@]], 'w') g:write('new')", "g:close()"},
        {"g = io.open([[@]], 'wb') g:write('new')", "io.close(g)"},
        {"g = io.open([[@]], 'w+') g:write('new')", "g:close()"},
        {"io.output([[@]]) io.write('new')", "io.output():close()"},
        {"io.output([[@]]) io.write('new')", "io.close()"},
        {"g = io.open([[@]], 'w') g:write('new')", "g = nil collectgarbage() collectgarbage()"},
        {"g = io.open([[@]], 'w') g:write('new')", nullptr},  // the state ends with it open
    };
    const std::string path = mHost + "/rewritten.txt";
    auto withPath = [&](std::string chunk) {
        chunk.replace(chunk.find('@'), 1, path);
        return chunk;
    };
    auto leftovers = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mHost))
            count += entry.path().filename().string().front() == '.';
        return count;
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.open + std::string(" / ") + (writer.close ? writer.close : "the state's end"));
        ASSERT_TRUE(ScriptManager::CreateState());
        WriteFile("rewritten.txt", "the old contents");
        ASSERT_EQ(Run(withPath(writer.open) + " io.stdout:flush()"), "");
        EXPECT_EQ(ReadFile("rewritten.txt"), "the old contents");
        if (writer.close != nullptr)
            ASSERT_EQ(Run(writer.close), "");
        else
            ScriptManager::Shutdown();
        EXPECT_EQ(ReadFile("rewritten.txt"), "new");
        EXPECT_EQ(leftovers(), 0);
        EXPECT_EQ(ScriptWrittenFiles::OpenCount(), 0u);
    }
    // A file opened to be appended to or changed in place is written there and synced at its close.
    ASSERT_TRUE(ScriptManager::CreateState());
    WriteFile("kept.txt", "kept");
    ASSERT_EQ(Run("local f = io.open([[" + mHost + "/kept.txt]], 'a') f:write('+a') f:close()\n"
                  "f = io.open([[" + mHost + "/kept.txt]], 'r+') f:write('K') got = tostring(f:close())"),
              "");
    EXPECT_EQ(Global("got"), "true");
    EXPECT_EQ(ReadFile("kept.txt"), "Kept+a");
}

// A rewrite whose write or sync failed (a full disk, a device error), whichever way the script
// wrote and closed it, is never put in place: the close says why, the old file stays whole and the
// temporary goes. A failure the stream itself forgot (a read after it clears the stream's mark)
// counts all the same.
TEST_F(ScriptSandbox, ARewriteThatFailedToWriteIsNeverPutInPlace)
{
    const std::string path = mHost + "/rewritten.txt";
    const std::string old(200000, 'o');
    const struct {
        const char* chunk;  // "@" stands for the file's path; leaves the close's results in got
    } writers[] = {
        {"local g = io.open([[@]], 'w') g:write(string.rep('n', 300000)) got = {g:close()}"},
        {"local g = io.open([[@]], 'w+') g:write(string.rep('n', 300000)) g:seek('set') g:read('*a') "
         "g:write('end') got = {g:close()}"},
        {"io.output([[@]]) io.write(string.rep('n', 300000)) got = {io.close()}"},
        {"local g = io.open([[@]], 'w') g:setvbuf('no') g:write(string.rep('n', 300000)) g:write('x') "
         "got = {g:close()}"},
    };
    const struct {
        const char* name;
        int code;
        size_t after;
        bool sync;
    } faults[] = {
        {"a full disk", ENOSPC, 0, false},
        {"a full disk part-way", ENOSPC, 28672, false},
        {"a device error", EIO, 1000, false},
        {"a sync that fails", EIO, 0, true},
    };
    for (const auto& writer : writers) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(writer.chunk) + " / " + fault.name);
            ASSERT_TRUE(ScriptManager::CreateState());
            WriteFile("rewritten.txt", old);
            std::string chunk = writer.chunk;
            chunk.replace(chunk.find('@'), 1, path);
            if (fault.sync)
                os::FailNextSyncForTests(fault.code);
            else
                os::FailWritesForTests(fault.code, fault.after);
            const std::string error = Run(chunk + " closed = tostring(got[1]) why = tostring(got[2])");
            os::FailWritesForTests(0, 0);
            os::FailNextSyncForTests(0);
            ASSERT_EQ(error, "");
            EXPECT_EQ(Global("closed"), "nil");
            // The reason: the system's words for a failed write, the engine's for a failed sync.
            const std::string why = fault.sync ? os::OsErrorText(os::OsErrorFromErrno(fault.code)) : std::strerror(fault.code);
            EXPECT_NE(Global("why").find(why), std::string::npos) << Global("why");
            EXPECT_NE(Global("why").find("left as it was"), std::string::npos) << Global("why");
            EXPECT_EQ(ReadFile("rewritten.txt"), old);
            int left = 0;
            for (const auto& entry : std::filesystem::directory_iterator(mHost))
                left += os::IsTemporaryName(entry.path().filename().string());
            EXPECT_EQ(left, 0);
            EXPECT_EQ(ScriptWrittenFiles::OpenCount(), 0u);
        }
    }
}

// A name of the form the engine's temporaries take, which the next start removes, is refused to
// every way a script writes, with a line that says why; reading one is no harm.
TEST_F(ScriptSandbox, AScriptCannotWriteUnderATemporarysName)
{
    const std::string path = mHost + "/.notes.0123456789abcdef01234567.tmp";
    const char* const writes[] = {
        "got = select(2, io.open([[@]], 'w'))",
        "got = select(2, io.open([[@]], 'w+'))",
        "got = select(2, io.open([[@]], 'a'))",
        "got = select(2, io.open([[@]], 'r+'))",
        "got = select(2, pcall(io.output, [[@]]))",
    };
    for (const char* write : writes) {
        SCOPED_TRACE(write);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        for (const bool existing : {false, true}) {
            if (existing)
                WriteFile(".notes.0123456789abcdef01234567.tmp", "theirs");
            std::string chunk = write;
            chunk.replace(chunk.find('@'), 1, path);
            ASSERT_EQ(Run(chunk), "");
            EXPECT_NE(Global("got").find("the form of the engine's temporary files"), std::string::npos) << Global("got");
            EXPECT_EQ(std::filesystem::exists(path), existing);
            if (existing)
                EXPECT_EQ(ReadFile(".notes.0123456789abcdef01234567.tmp"), "theirs");
        }
    }
    EXPECT_EQ(Open(path), "ok theirs");
}

// Files a script leaves open to write are closed whole at the state's end, together: however many
// there are, their data takes a sync of the file system, not one each, and one that failed to write
// is the only one left as it was, told in one line.
TEST_F(ScriptSandbox, FilesLeftOpenAreClosedTogetherAtTheEnd)
{
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        WriteFile("left" + std::to_string(i) + ".txt", "old");
    WriteFile("bad.txt", "old");
    ASSERT_EQ(Run("U = [[" + mHost + "/]] kept = {} for i = 0, " + std::to_string(kFiles - 1) + " do\n"
                  "  local f = io.open(U .. 'left' .. i .. '.txt', i % 3 == 0 and 'a' or 'w') f:write('new' .. i)\n"
                  "  kept[#kept + 1] = f end\n"
                  "bad = io.open(U .. 'bad.txt', 'w') bad:write('x')"),
              "");
    // The last file's write fails at the end.
    os::FailWritesForTests(ENOSPC, 0);
    ASSERT_EQ(Run("bad:write(string.rep('y', 100000))"), "");
    os::FailWritesForTests(0, 0);
    mCapture.Clear();
    const size_t syncs = os::SyncCountForTests();
    ScriptManager::Shutdown();
    EXPECT_LE(os::SyncCountForTests() - syncs, 4u);
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(ReadFile("left" + std::to_string(i) + ".txt"), (i % 3 == 0 ? "old" : "") + ("new" + std::to_string(i)));
    EXPECT_EQ(ReadFile("bad.txt"), "old");
    EXPECT_EQ(mCapture.Count("could not be closed whole"), 1u);
    EXPECT_EQ(ScriptWrittenFiles::OpenCount(), 0u);
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mHost))
        left += os::IsTemporaryName(entry.path().filename().string());
    EXPECT_EQ(left, 0);
}

// A quit whose deadline has passed puts no rewrite in place: each old file stays whole, the new
// contents stay in their temporaries for the next start to remove, and the line says just that.
TEST_F(ScriptSandbox, RewritesPastTheQuitsDeadlineAreLeftAsTheirTemporaries)
{
    WriteFile("late.txt", "old");
    WriteFile("kept.txt", "old");
    ASSERT_EQ(Run("U = [[" + mHost + "/]] late = io.open(U .. 'late.txt', 'w') late:write('new') "
                  "kept = io.open(U .. 'kept.txt', 'a') kept:write('+')"),
              "");
    mCapture.Clear();
    {
        os::Ending ending(std::chrono::milliseconds(0));
        ScriptManager::Shutdown();
    }
    EXPECT_EQ(ReadFile("late.txt"), "old");
    EXPECT_EQ(ReadFile("kept.txt"), "old+");  // written in place, synced with the rest
    EXPECT_EQ(mCapture.Count("1 rewritten ones could not be put in place"), 1u);
    EXPECT_EQ(mCapture.Count("the next start removes"), 1u);
    EXPECT_EQ(os::RemoveLeftTemporaries(mHost), 1);
}

TEST_F(ScriptSandbox, TheDebugLibraryKeepsWhatObservesAndLosesWhatRewrites)
{
    const char* const kept[] = {"sethook", "gethook", "getinfo", "traceback", "getlocal", "getupvalue", "getmetatable"};
    const char* const removed[] = {"setfenv", "setmetatable", "getregistry", "setupvalue", "setlocal", "getfenv", "debug"};
    for (const char* name : kept)
        EXPECT_EQ(Command((std::string("type(debug.") + name + ")").c_str()), std::vector<std::string>{"function"}) << name;
    for (const char* name : removed)
        EXPECT_EQ(Command((std::string("type(debug.") + name + ")").c_str()), std::vector<std::string>{"nil"}) << name;
    // What crashed the process through the io library's environment is gone.
    EXPECT_NE(Run("debug.setfenv(io.write, {}) io.write()"), "");
    EXPECT_NE(Run("debug.getfenv(io.stdout).__close = function() end io.stdout:close()"), "");
    // Line hooks still observe.
    ASSERT_EQ(Run("lines = 0 debug.sethook(function() lines = lines + 1 end, 'l')\n"
                  "local a = 1\nlocal b = 2\ndebug.sethook()"),
              "");
    EXPECT_NE(Global("lines"), "0");

    // A tool that lifted the file limit has them all.
    ScriptFileAccess::SetUnrestricted(true);
    ASSERT_TRUE(ScriptManager::CreateState());
    for (const char* name : removed)
        EXPECT_EQ(Command((std::string("type(debug.") + name + ")").c_str()), std::vector<std::string>{"function"}) << name;
}

TEST_F(ScriptSandbox, TheOsLibraryKeepsTimeAndLosesTheEnvironmentAndTheLocale)
{
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_EQ(Run("home = os.getenv('HOME') path = os.getenv('PATH')\n"
                  "set = os.setlocale('de_DE.UTF-8') numeric = os.setlocale('C', 'numeric') asked = os.setlocale()\n"
                  "same = os.setlocale(os.setlocale())\n"
                  "times = type(os.time()) .. type(os.clock()) .. type(os.date('%Y')) .. type(os.difftime(2, 1))"),
              "");
    EXPECT_EQ(Global("home"), "nil");
    EXPECT_EQ(Global("path"), "nil");
    // A locale that is not set is not reported as set; asking for the one in force is no change.
    EXPECT_EQ(Global("set"), "nil");
    EXPECT_EQ(Global("same"), before);
    EXPECT_EQ(Global("asked"), before);
    EXPECT_EQ(Global("numeric"), std::setlocale(LC_NUMERIC, nullptr));
    EXPECT_EQ(Global("times"), "numbernumberstringnumber");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_NE(Run("os.setlocale(nil, 'everything')"), "");
}

// The console's input with a line waiting: a read would take it (or, with nothing typed, wait for
// ever); every way to it fails at once instead.
TEST_F(ScriptSandbox, ScriptsCannotReadTheConsole)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "typed\n", 6), 6);
    close(pipeEnds[1]);
    const int savedInput = dup(0);
    dup2(pipeEnds[0], 0);
    ASSERT_TRUE(ScriptManager::CreateState());
    const char* const reads[] = {"io.read()", "io.read('*l')", "io.stdin:read('*l')", "io.lines()()",
                                 "io.input(io.stdin) io.read()"};
    for (const char* read : reads) {
        const std::string error = Run(std::string("got = ") + read);
        EXPECT_NE(error, "") << read << " read " << Global("got");
    }
    EXPECT_EQ(Run("kind = io.type(io.stdin)"), "");
    EXPECT_EQ(Global("kind"), "closed file");
    dup2(savedInput, 0);
    close(savedInput);
    close(pipeEnds[0]);
    // The process's own input is untouched.
    EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST_F(ScriptSandbox, ScriptsCannotMakeTemporaryFilesOutsideTheFolders)
{
    ASSERT_EQ(Run("f, message = io.tmpfile()"), "");
    EXPECT_EQ(Global("f"), "nil");
    EXPECT_EQ(Global("message"), "scripts may not create temporary files");
}

TEST_F(ScriptSandbox, AToolSettingLiftsTheFolderLimit)
{
    EXPECT_FALSE(ScriptFileAccess::IsUnrestricted());
    ScriptFileAccess::SetUnrestricted(true);
    EXPECT_EQ(Open(mOutside + "/secret.txt"), "ok secret");
    ScriptFileAccess::SetUnrestricted(false);
    EXPECT_EQ(Open(mOutside + "/secret.txt").rfind("refused ", 0), 0u);
}

} // namespace

namespace {

// Running out of descriptors is named as such, by either limit.
TEST(DescriptorLimits, AreNamedAsTooManyFilesOpen)
{
    for (const int code : {EMFILE, ENFILE}) {
        EXPECT_EQ(os::OsErrorFromErrno(code), os::OsError::TooManyOpen);
        EXPECT_STREQ(os::OsErrorText(os::OsErrorFromErrno(code)), "too many files open");
    }
}

// However many files the scripts open and keep, reading or writing, half the process's descriptors
// stay free for the engine: the open past that is refused with a line, and the engine's own write
// still lands.
TEST_F(ScriptSandbox, ScriptsKeepNoMoreThanHalfTheDescriptors)
{
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    struct rlimit lowered = before;
    lowered.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int i = 1; i <= 300; ++i)
        WriteFile("many" + std::to_string(i) + ".txt", "x");
    for (const char* mode : {"r", "w", "a"}) {
        SCOPED_TRACE(mode);
        mCapture.Clear();
        ASSERT_EQ(Run(std::string("H = {} refused = nil for i = 1, 300 do\n"
                                  "  local name = [[") + mHost + "/many]] .. i .. '.txt'\n"
                                  "  local f, m = io.open(name, '" + mode + "')\n"
                                  "  if not f then refused = i .. ' ' .. m break end H[i] = f end"),
                  "");
        const std::string refused = Global("refused");
        EXPECT_NE(refused.find("too many files open"), std::string::npos) << refused;
        EXPECT_LE(std::stoi(refused), 129);
        EXPECT_FALSE(mCapture.Lines().empty());
        EXPECT_EQ(os::WriteFileAtomically(mHost + "/engine.txt", "mine", 4), os::OsError::Ok);
        ASSERT_EQ(Run("for _, f in pairs(H) do f:close() end H = nil collectgarbage()"), "");
    }
    setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
