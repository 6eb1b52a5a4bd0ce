// The desktop's opener comes from the system's program folders, never from a PATH search: with
// the working folder in the game's data folder, an empty PATH entry would run a program the game
// ships under the opener's name.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "LinkRival.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "os/DocumentOpener.h"

namespace {

TEST(DocumentOpener, TheOpenerIsAnAbsolutePathInASystemFolder)
{
    const std::string& path = os::GetDocumentOpenerPath();
    if (path.empty())
        GTEST_SKIP() << "no xdg-open in the system folders";
    const std::string folder = std::filesystem::path(path).parent_path().string();
    EXPECT_TRUE(folder == "/usr/bin" || folder == "/bin" || folder == "/usr/local/bin") << path;
    EXPECT_EQ(std::filesystem::path(path).filename(), "xdg-open");
}

TEST(DocumentOpener, AProgramInTheWorkingFolderNeverRunsAsTheOpener)
{
    TempFolder game;
    const std::string marker = game / "ran";
    const std::string fake = game.Write("xdg-open", "#!/bin/sh\necho ran > '" + marker + "'\n");
    ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(game.Path());
    for (const char* path : {":/usr/bin:/bin", ".", "/usr/bin::/bin", ""}) {
        SCOPED_TRACE(path);
        ScopedEnv env;
        env.Set("PATH", path);
        os::SetDocumentOpener(nullptr);
        const os::OsError result = os::OpenDocument("https://example.invalid/");
        // Without an opener in the system folders the open fails; either way the game's program
        // must not run.
        EXPECT_EQ(result == os::OsError::Ok, !os::GetDocumentOpenerPath().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    std::filesystem::current_path(before);
}

}  // namespace

// A document the game ships is looked at as it was opened, never waiting: another program trading
// it for a pipe over and over between the look and the open holds nothing, and a pipe is never
// taken for a document.
TEST(DocumentOpener, ADocumentTradedForAPipeIsNeverWaitedOn)
{
    TempFolder folder;
    const std::string document = folder.Write("readme.txt", "Read me.\n");
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(os::CouldRunAsProgram(pipe));
    int pipes = 0;
    {
        LinkRival rival(LinkRival::Kind::Exchange, document, pipe);
        for (int i = 0; i < 2000; ++i)
            pipes += os::CouldRunAsProgram(document);
    }
    EXPECT_GT(2000 - pipes, 0);
}
