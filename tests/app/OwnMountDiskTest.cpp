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
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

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

    console.Clear();
    Run("FileCopy('log.txt', 'copy.txt')");
    EXPECT_EQ(console.Count("\"copy.txt\": no space left"), 1u);
    EXPECT_FALSE(std::filesystem::exists(user + "/copy.txt"));
    EXPECT_EQ(Temporaries(user), 0u);
}

// Every other writer of the player's files on a full disk: what it would replace stays as it was,
// and nothing half-written is left beside it.
TEST_F(OwnMountDisk, EveryWriterOnAFullDiskLeavesTheOldFileAndNoTemporary)
{
    OwnMount disk(OwnMount::Kind::Tmpfs, 8 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    env.Set("XDG_DOCUMENTS_DIR", disk.Path().c_str());
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    Run("U = FileGetUserDirectory()");
    const std::string user = disk.Path() + "/Corvane Games/" + std::string(os::FileNamePart(game.Path()));
    const struct {
        const char* what;
        const char* file;
        const char* before;  // makes the file while there is room
        const char* full;    // the write on the full disk, larger than the old file
        const char* says;    // its line
    } writers[] = {
        {"the preferences", "prefs.prop", "SavePrefs()", "return SavePrefs()",
         "prefs.prop\" (no space left); the old file stays."},
        {"the game's registry", "registry.cfg", "RegistrySetValue('Game', 'name', 'first')",
         "RegistrySetValue('Game', 'name', string.rep('y', 8000))", "\"name\" of Software\\Corvane Games\\Game is not written"},
        {"a mode change of another program's file", "planted.txt", "", "FileMakeReadOnly('planted.txt')",
         "read-only: no space left"},
        // The write's failure outlives the writes after it and the stream's own mark, which a read clears.
        {"a script's rewrite", "notes.txt",
         "local f = io.open(U .. 'notes.txt', 'w') f:write(string.rep('n', 200000)) f:close()",
         "local f = io.open(U .. 'notes.txt', 'w+') f:write(string.rep('m', 300000)) f:seek('set') f:read(1) "
         "f:write('end') return tostring(f:close())",
         "No space left on device; the file is left as it was before it was opened"},
    };
    // Another program's file, of no one's making here: its mode change copies it.
    const std::string planted = user + "/planted.txt";
    {
        std::ofstream out(planted, std::ios::binary);
        out << std::string(600 << 10, 'p');
    }
    for (const auto& writer : writers)
        Run(writer.before);
    std::vector<std::string> contents;
    for (const auto& writer : writers) {
        contents.push_back(ReadHost(user + "/" + writer.file));
        ASSERT_FALSE(contents.back().empty()) << writer.what;
    }

    const std::string filler = disk.Path() + "/filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(posix_fallocate(fd, 0, off_t(disk.Free())), 0);
    close(fd);
    ASSERT_EQ(disk.Free(), 0u);

    // The preferences grow past the room their old file took.
    for (int i = 0; i < 2000; ++i)
        GameEngine::GetPrefs()->SetValue("Filler " + std::to_string(i), std::string(200, 'x'));
    for (size_t i = 0; i < std::size(writers); ++i) {
        SCOPED_TRACE(writers[i].what);
        console.Clear();
        Run(writers[i].full);
        EXPECT_EQ(console.Count(writers[i].says), 1u);
        EXPECT_EQ(ReadHost(user + "/" + writers[i].file), contents[i]);
        EXPECT_EQ(Temporaries(user), 0u);
    }
    struct stat st {};
    ASSERT_EQ(stat(planted.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}
