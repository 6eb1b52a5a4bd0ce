// The player's documents on a small file system of the test's own (a tmpfs), filled by another
// program: a save that no longer fits fails with its line and the save before it stays, an
// append to an older log still goes in (it takes the line's room), a copy that cannot fit is
// refused before it writes, and nothing half-written is left behind. Run by ctest through
// tests/platform/with_own_mounts.sh, in a mount namespace of the program's own.
#include "EngineFixture.h"

#include "os/HeldFolder.h"
#include "platform/os/OwnMount.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class OwnMountDisk : public EngineFixture {};

size_t Temporaries(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += os::IsTemporaryName(entry.path().filename().string());
    return count;
}

}  // namespace

TEST_F(OwnMountDisk, AFullDiskLosesNoSaveAndLeavesNothingHalfWritten)
{
    OwnMount disk(OwnMount::Kind::Tmpfs, 8 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    env.Set("XDG_DOCUMENTS_DIR", disk.Path().c_str());
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    Run("U = FileGetUserDirectory()");
    const std::string user = disk.Path() + "/Corvane Games/" + std::string(os::FileNamePart(game.Path()));
    ASSERT_EQ(Run("return SaveGame('first')"), "first.save");
    const std::string save = ReadHost(user + "/first.save");
    ASSERT_EQ(Run("local f = io.open(U .. 'log.txt', 'w') f:write(string.rep('l', 65436)) f:close() return 'ok'"), "ok");

    // Another program takes all the room there is; the log's last page still has room for a line.
    const std::string filler = disk.Path() + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(posix_fallocate(fd, 0, off_t(disk.Free())), 0);
    close(fd);
    ASSERT_EQ(disk.Free(), 0u);

    console.Clear();
    EXPECT_EQ(Run("return SaveGame('first')"), "nil");
    EXPECT_EQ(console.Count("Cannot write the save game"), 1u);
    EXPECT_EQ(ReadHost(user + "/first.save"), save);

    EXPECT_EQ(Run("local f = io.open(U .. 'log.txt', 'a') f:write('line') f:close() return 'ok'"), "ok");
    EXPECT_EQ(std::filesystem::file_size(user + "/log.txt"), 65436u + 4);

    Run("FileCopy('log.txt', 'copy.txt')");
    EXPECT_FALSE(std::filesystem::exists(user + "/copy.txt"));
    EXPECT_EQ(Temporaries(user), 0u);
}
