// What another program of the player's may leave in the user-data folder: a sparse file of a
// terabyte, which takes no room and reads as zero bytes without end. Every reader of the player's
// files stops at once on one, reading little of it, and the game goes on; what it would have
// replaced stays as it was.
#include "EngineFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

constexpr int64_t kTerabyte = int64_t(1) << 40;

void PlantSparse(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "";
    ASSERT_EQ(truncate(path.c_str(), kTerabyte), 0) << path;
}

int64_t SizeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class SparseFilesTest : public EngineFixture {
protected:
    void Start()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
        Run("U = FileGetUserDirectory()");
    }
};

}  // namespace

TEST_F(SparseFilesTest, EveryReaderOfThePlayersFilesStopsAtOnceOnASparseTerabyte)
{
    const std::string user = UserFolder();
    PlantSparse(user + "/prefs.prop");
    uint64_t before = BytesRead();
    Start();
    EXPECT_LT(BytesRead() - before, uint64_t(16) << 20);
    EXPECT_EQ(console.Count("the preference file could not be read"), 1u);

    const struct {
        const char* what;
        const char* file;
        const char* call;
        const char* expected;
    } readers[] = {
        {"the game's registry", "registry.cfg", "return RegistryGetValue('Game', 'name')", "nil"},
        {"a save's picture", "sparse.save", "return GetSaveGameImage('sparse.save')", "nil"},
        {"a text file", "sparse.txt", "return GetTextFileContents('sparse.txt')", ""},
        {"a resource", "sparse.prop", "return Load('sparse.prop')", "nil"},
        {"a script's line", "lines.txt", "return pcall(function() for l in io.lines(U .. 'lines.txt') do end end)",
         "false,a line longer than 1048576 bytes"},
        {"a script's read of a line", "read.txt", "return pcall(function() io.open(U .. 'read.txt'):read('*l') end)",
         "false,a line longer than 1048576 bytes"},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        PlantSparse(user + "/" + reader.file);
        before = BytesRead();
        const std::string got = Run(reader.call);
        EXPECT_LT(BytesRead() - before, uint64_t(16) << 20);
        if (std::string(reader.expected).find("false,") == 0) {
            EXPECT_EQ(got.substr(0, 6), "false,");
            EXPECT_NE(got.find("a line longer than 1048576 bytes"), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, reader.expected);
        }
    }
    // What could not be read is not replaced.
    Run("RegistrySetValue('Game', 'name', 'value')");
    EXPECT_EQ(SizeOf(user + "/registry.cfg"), kTerabyte);
    EXPECT_EQ(Run("return 'still running'"), "still running");
}
