// What another program of the player's may leave in the user-data folder: a sparse file of a
// terabyte, which takes no room and reads as zero bytes without end. Every reader of the player's
// files stops at once on one, reading little of it, and the game goes on; what it would have
// replaced stays as it was.
#include "EngineFixture.h"

#include <chrono>
#include <cstring>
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

    // Each reader gives what it gives for a file it cannot read; a failure with a message starts
    // "false," (or "nil,") and says it.
    const struct {
        const char* what;
        const char* file;
        const char* call;
        const char* result;
        const char* says;
    } readers[] = {
        {"the game's registry", "registry.cfg", "return RegistryGetValue('Game', 'name')", "nil", ""},
        {"a save's picture", "sparse.save", "return GetSaveGameImage('sparse.save')", "nil", ""},
        {"a text file", "sparse.txt", "return GetTextFileContents('sparse.txt')", "", ""},
        {"a resource", "sparse.prop", "return Load('sparse.prop')", "nil", ""},
        {"a script's line", "lines.txt", "return pcall(function() for l in io.lines(U .. 'lines.txt') do end end)",
         "false,", "a line longer than 1048576 bytes"},
        {"a script's read of a line", "read.txt", "return pcall(function() io.open(U .. 'read.txt'):read('*l') end)",
         "false,", "a line longer than 1048576 bytes"},
        {"a script's read of the whole file", "all.txt",
         "return pcall(function() return io.open(U .. 'all.txt'):read('*a') end)", "false,",
         "a read of 1099511627776 bytes is more than the scripts' memory"},
        {"a script's read of a count", "count.txt",
         "return pcall(function() return io.open(U .. 'count.txt'):read(2 ^ 40) end)", "false,",
         "a read of 1099511627776 bytes is more than the scripts' memory"},
        {"a script run", "run.lua", "return pcall(dofile, 'run.lua')", "false,", "cannot read run.lua: File too large"},
        {"a script loaded", "load.lua", "return loadfile('load.lua')", "nil,", "cannot read load.lua: File too large"},
    };
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        PlantSparse(user + "/" + reader.file);
        before = BytesRead();
        const std::string got = Run(reader.call);
        EXPECT_LT(BytesRead() - before, uint64_t(16) << 20);
        if (*reader.says != '\0') {
            EXPECT_EQ(got.substr(0, std::strlen(reader.result)), reader.result) << got;
            EXPECT_NE(got.find(reader.says), std::string::npos) << got;
        } else {
            EXPECT_EQ(got, reader.result);
        }
    }
    // What could not be read is not replaced: it is kept whole under another name, said in a line,
    // and the value lands in a fresh file.
    Run("RegistrySetValue('Game', 'name', 'value')");
    EXPECT_EQ(SizeOf(user + "/registry.cfg.damaged"), kTerabyte);
    EXPECT_EQ(console.Count("registry.cfg.damaged\" and a fresh file begun"), 1u);
    EXPECT_EQ(Run("return RegistryGetValue('Game', 'name')"), "value");
    EXPECT_EQ(Run("return 'still running'"), "still running");
}

// Every copier of the player's files on a sparse terabyte: the copy keeps its holes, so it takes
// no room and reads nothing of it.
TEST_F(SparseFilesTest, EveryCopyOfASparseTerabyteKeepsItsHoles)
{
    const std::string user = UserFolder();
    Start();
    const struct {
        const char* what;
        const char* file;
        const char* call;
        const char* copy;
        int64_t size;
    } copiers[] = {
        {"FileCopy", "source.txt", "FileCopy('source.txt', 'copy.txt')", "copy.txt", kTerabyte},
        {"an append", "log.txt", "local f = io.open(U .. 'log.txt', 'a') f:write('+') f:close()", "log.txt",
         kTerabyte + 1},
        {"FileMakeReadOnly", "mode.txt", "FileMakeReadOnly('mode.txt')", "mode.txt", kTerabyte},
    };
    for (const auto& copier : copiers) {
        SCOPED_TRACE(copier.what);
        PlantSparse(user + "/" + copier.file);
        const uint64_t before = BytesRead();
        Run(copier.call);
        EXPECT_LT(BytesRead() - before, uint64_t(16) << 20);
        struct stat st {};
        ASSERT_EQ(stat((user + "/" + copier.copy).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, copier.size);
        EXPECT_LE(st.st_blocks * 512, 1 << 20);
    }
}

// What runs at the next frame: the restore LoadGame asks for, and a picture conversion.
TEST_F(SparseFilesTest, ALoadAndAConversionAtTheNextFrameStopAtOnceOnASparseTerabyte)
{
    const std::string user = UserFolder();
    Start();
    PlantSparse(user + "/sparse.save");
    PlantSparse(user + "/sparse.tga");
    const uint64_t before = BytesRead();
    Run("LoadGame('sparse.save')");
    Run("TextureConvert(U .. 'sparse.tga', 'sparse.d3dtx')");
    // The conversion's refusal comes from its own thread, handed over by a frame: a busy machine
    // may take more frames to run it; a deadline of minutes only catches a conversion that hangs.
    const char* refusal = "(the file is too large to be a picture); nothing was written";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (int frame = 0; frame < 8 || (console.Count(refusal) == 0 && std::chrono::steady_clock::now() < deadline);
         ++frame)
        GameEngine::Loop();
    EXPECT_LT(BytesRead() - before, uint64_t(16) << 20);
    EXPECT_EQ(console.Count("sparse.save\": the file is not a save game"), 1u);
    EXPECT_EQ(console.Count(refusal), 1u);
    EXPECT_FALSE(std::filesystem::exists(user + "/Textures/sparse.d3dtx"));
    EXPECT_EQ(Run("return 'still running'"), "still running");
}
