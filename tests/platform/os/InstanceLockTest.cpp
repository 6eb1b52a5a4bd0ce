#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "os/InstanceLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using os::OsError;

namespace {

// Each case gets a runtime folder of its own, as engines started side by side in tests do.
struct PrivateRuntime {
    TempFolder folder;
    ScopedEnv env;
    PrivateRuntime()
    {
        chmod(folder.Path().c_str(), 0700);
        env.Set("XDG_RUNTIME_DIR", folder.Path());
    }
};

}  // namespace

TEST(InstanceLock, ASecondHolderIsRefusedWhileTheFirstLives)
{
    PrivateRuntime runtime;
    os::InstanceLock first;
    ASSERT_EQ(first.Acquire("game.exe"), OsError::Ok);
    EXPECT_TRUE(std::filesystem::exists(runtime.folder / "game.exe.lock"));

    os::InstanceLock second;
    EXPECT_EQ(second.Acquire("game.exe"), OsError::Locked);
    EXPECT_FALSE(second.IsHeld());
    // Another process is refused too; an executable of another name is not.
    EXPECT_EQ(InChild([] { return os::InstanceLock().Acquire("game.exe") == OsError::Locked ? 0 : 1; }), 0);
    EXPECT_EQ(InChild([] { return os::InstanceLock().Acquire("renamed.exe") == OsError::Ok ? 0 : 1; }), 0);

    first.Release();
    EXPECT_EQ(second.Acquire("game.exe"), OsError::Ok);
}

TEST(InstanceLock, TheLockEndsWithItsHolderHoweverItEnds)
{
    PrivateRuntime runtime;
    // One pipe each way: the child says it holds the lock, the parent says when to end.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    if (child == 0) {
        os::InstanceLock lock;
        char ok = lock.Acquire("game.exe") == OsError::Ok ? 'y' : 'n';
        [[maybe_unused]] ssize_t put = write(toParent[1], &ok, 1);
        char wait;
        [[maybe_unused]] ssize_t got = read(toChild[0], &wait, 1);
        _exit(0);  // no destructor runs: the system must drop the lock
    }
    char answer = 0;
    ASSERT_EQ(read(toParent[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    os::InstanceLock mine;
    EXPECT_EQ(mine.Acquire("game.exe"), OsError::Locked);
    char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine.Acquire("game.exe"), OsError::Ok);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

TEST(InstanceLock, NamesThatWouldPointElsewhereAreRefused)
{
    PrivateRuntime runtime;
    for (const char* name : {"", ".", "..", "../game.exe", "sub/game.exe", "sub\\game.exe", "c:game.exe"}) {
        os::InstanceLock lock;
        EXPECT_EQ(lock.Acquire(name), OsError::BadName) << name;
    }
    // A link planted in place of the lock file is not followed: the lock takes its place.
    TempFolder elsewhere;
    ASSERT_EQ(symlink((elsewhere / "target").c_str(), (runtime.folder / "planted.exe.lock").c_str()), 0);
    os::InstanceLock lock;
    EXPECT_EQ(lock.Acquire("planted.exe"), OsError::Ok);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "target"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(runtime.folder / "planted.exe.lock")));
}

// A folder at the lock's name that cannot be emptied (a read-only folder inside holds a file) is
// locked itself: a second holder is refused as it would be by the lock file, never let run beside.
TEST(InstanceLock, AFolderAtTheLockNameThatWillNotGoIsLockedItself)
{
    PrivateRuntime runtime;
    const std::string kept = runtime.folder.Write("game.exe.lock/inner/kept", "a file that stays");
    chmod(std::filesystem::path(kept).parent_path().c_str(), 0555);
    const int code = InChildAsPlayer(runtime.folder.Path(), [&] {
        os::InstanceLock first;
        if (first.Acquire("game.exe") != OsError::Ok)
            return 1;
        if (!std::filesystem::exists(kept))
            return 2;  // emptied after all: not the case this test is for
        os::InstanceLock second;
        if (second.Acquire("game.exe") != OsError::Locked)
            return 3;
        first.Release();
        return second.Acquire("game.exe") == OsError::Ok ? 0 : 4;
    });
    chmod(std::filesystem::path(kept).parent_path().c_str(), 0755);
    ASSERT_NE(code, 125) << "could not become an unprivileged player";
    EXPECT_EQ(code, 0);
}
