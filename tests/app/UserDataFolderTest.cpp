// The player's files go into the user-data folder and nowhere else: scripts write there alone, a
// folder that cannot be had is never replaced by the game's, and deleting a resource deletes the
// player's copy of it.
#include "app/host/GameNames.h"
#include "EngineScriptFixture.h"

#include "os/InstanceLock.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Every file below a folder with its contents.
std::map<std::string, std::string> FilesWithContents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[entry.path().string()] = text.str();
    }
    return files;
}

class UserDataFolderTest : public EngineFixture {
protected:
    void Start()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    // "opened", or the message io.open gave.
    static std::string Open(const std::string& path, const char* mode)
    {
        return Run("local f, m = io.open([[" + path + "]], '" + mode + "')\n"
                   "if f then f:close() return 'opened' end return m");
    }
};

TEST_F(UserDataFolderTest, ScriptsWriteOnlyIntoTheUserDataFolder)
{
    game.Write("Pack/default/notes.txt", "the game's notes");
    Start();
    const std::map<std::string, std::string> shipped = FilesWithContents(game.Path());
    const std::string gameData = game.Path() + "/Pack/default/";
    const struct {
        std::string mPath;
        const char* mpMode;
    } refused[] = {
        {"_boot.lua", "a"},         // the working folder is the game's data folder
        {"fresh.txt", "w"},
        {gameData + "_boot.lua", "w"},
        {gameData + "notes.txt", "r+"},
        {gameData + "fresh.txt", "a+"},
        {game.Path() + "/top.txt", "w"},
    };
    for (const auto& c : refused) {
        const std::string got = Open(c.mPath, c.mpMode);
        EXPECT_NE(got.find("scripts may only write files in the user-data folder"), std::string::npos)
            << c.mPath << " " << c.mpMode << " -> " << got;
    }
    EXPECT_EQ(FilesWithContents(game.Path()), shipped);

    // Reading the game's files stays as it was; writing the player's works.
    EXPECT_EQ(Run("local f = io.open('notes.txt') local t = f:read('*a') f:close() return t"), "the game's notes");
    EXPECT_EQ(Run("local f = io.open(FileGetUserDirectory() .. 'journal.txt', 'w') f:write('kept') f:close()"), "");
    EXPECT_EQ(ReadHost(UserFolder() + "/journal.txt"), "kept");
}

// Lua's io takes a number for a file name as its text: 7 names "7", 1e300 "1e+300". From the game's
// data folder and a folder below it (each in turn the working folder), io.output, io.open, io.input
// and io.lines given numbers change and make nothing in the game's folders, writes being refused
// as any name's are; a number still reads the game's file of that name, and reads and writes the
// player's file of that name from the user-data folder.
TEST_F(UserDataFolderTest, ANumberNamesTheFileItsTextNames)
{
    game.Write("Pack/default/7", "the game's seven");
    game.Write("Pack/default/Sub/notes.txt", "notes");
    const std::string data = game.Path() + "/Pack/default";
    game.Write("Pack/default/_boot.lua",
               "local names = {7, 1e300, 2^53, -0, 0/0, 1/0, -1e-300}\n"
               "local refused = 0\n"
               "local function Count(message)\n"
               "  if tostring(message):find('only write files in the user-data folder', 1, true) then refused = refused + 1 end\n"
               "end\n"
               "local function Open(name, mode) local f, m = io.open(name, mode) if f then f:close() else Count(m) end end\n"
               "local function Attempt(folder)\n"
               "  FileSetCWD(folder)\n"
               "  for _, name in ipairs(names) do\n"
               "    local ok, m = pcall(io.output, name) if not ok then Count(m) end\n"
               "    Open(name, 'w') Open(name, 'a+')\n"
               "    pcall(io.input, name) pcall(io.lines, name)\n"
               "  end\n"
               "end\n"
               "Attempt([[" + data + "]]) Attempt([[" + data + "/Sub]])\n"
               "print('REFUSED ' .. refused)\n"
               "local function ReadBoth(name)\n"
               "  io.input(name) local text = io.read('*a') io.close(io.input())\n"
               "  local lines = {} for line in io.lines(name) do lines[#lines + 1] = line end\n"
               "  return text .. '|' .. table.concat(lines)\n"
               "end\n"
               "FileSetCWD([[" + data + "]]) print('GAME ' .. ReadBoth(7))\n"
               "FileSetCWD(FileGetUserDirectory()) io.output(7) io.write('mine') io.close()\n"
               "print('MINE ' .. ReadBoth(7))\n"
               "EngineQuit()\n");
    const std::map<std::string, std::string> shipped = FilesWithContents(game.Path());
    GameEngine::SetFrameLimit(600);
    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    EXPECT_EQ(FilesWithContents(game.Path()), shipped);
    EXPECT_TRUE(console.Contains("REFUSED 42"));
    EXPECT_TRUE(console.Contains("GAME the game's seven|the game's seven"));
    EXPECT_TRUE(console.Contains("MINE mine|mine"));
    EXPECT_EQ(ReadHost(UserFolder() + "/7"), "mine");
}

// A data home below a regular file, and the launcher (autorun.exe), whose user folder is the game's:
// neither makes the game's folders the player's. The game runs, one line says why, and every
// write is refused with its own line.
TEST_F(UserDataFolderTest, AUserDataFolderThatCannotBeHadLeavesTheGamesFoldersAlone)
{
    game.Write("README.txt", "read me");
    game.Write(".gitignore", "*.save\n");
    game.Write("Pack/default/demo.prop", "");
    const std::string blocked = home.Write("blocked", "a file, not a folder");
    const std::string name(os::FileNamePart(game.Path()));
    const struct {
        const char* mpWhat;
        std::string mExpectedFolder;
    } cases[] = {
        {"below a file", blocked + "/share/zarn/Documents/Corvane Games/" + name},
        {"autorun", game.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpWhat);
        if (std::string(c.mpWhat) == "below a file") {
            env.Set("XDG_DOCUMENTS_DIR", nullptr).Set("XDG_DATA_HOME", blocked + "/share");
            GameNames::SetExecutablePath("/opt/game/zarn");
        } else {
            env.Set("XDG_DOCUMENTS_DIR", (home / "docs").c_str()).Set("XDG_DATA_HOME", (home / "data").c_str());
            GameNames::SetExecutablePath("/opt/game/autorun.exe");
        }
        const std::map<std::string, std::string> shipped = FilesWithContents(game.Path());
        console.Clear();
        Start();
        EXPECT_EQ(console.Count("Warning, the user-data folder \"" + c.mExpectedFolder + "\" cannot be used ("), 1u);

        console.Clear();
        Run("SaveGame('slot')");
        Run("Create('made.prop')");
        Run("Create('mine.prop', true)");
        Run("SceneCreate('made.scene', 'demo.prop')");
        Run("LanguageCreateDatabase('made.langdb')");
        Run("SavePrefs()");
        Run("SaveLoadRemoveUserFiles()");
        EXPECT_NE(Open(Run("return FileGetUserDirectory()") + "x.txt", "w"), "opened");
        EXPECT_GE(console.Count("is not written: the user-data folder \"" + c.mExpectedFolder + "\" cannot be used."),
                  3u);
        GameEngine::Shutdown();
        EXPECT_EQ(FilesWithContents(game.Path()), shipped);
        EXPECT_FALSE(std::filesystem::exists(blocked + "/share"));
    }
}

// Two copies of the engine never write in one user-data folder: a start that finds another copy
// holding it says so, ends with the already-running code and leaves the folder as it was. Once the
// other lets go, the next start runs.
TEST_F(UserDataFolderTest, AUserDataFolderAnotherCopyWritesInEndsTheStart)
{
    std::filesystem::create_directories(UserFolder());
    {
        std::ofstream(UserFolder() + "/prefs.prop") << "the other copy's preferences";
    }
    os::InstanceLock other;
    ASSERT_EQ(other.AcquireIn(UserFolder(), GameEngine::kUserDataLockFile), os::OsError::Ok);
    const std::map<std::string, std::string> before = FilesWithContents(UserFolder());

    EXPECT_FALSE(GameEngine::Initialize(nullptr));
    EXPECT_TRUE(GameEngine::IsUserDataFolderInUse());
    EXPECT_EQ(console.Count("Another copy of zarn is running a game that keeps its player's files in \"" + UserFolder() +
                            "\""),
              1u);
    GameEngine::Shutdown();
    EXPECT_EQ(FilesWithContents(UserFolder()), before) << "the refused start wrote into the folder";

    other.Release();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_FALSE(GameEngine::IsUserDataFolderInUse());
    // The running copy holds the folder now.
    os::InstanceLock late;
    EXPECT_EQ(late.AcquireIn(UserFolder(), GameEngine::kUserDataLockFile), os::OsError::Locked);
}

// A resource the game ships and the player made a copy of: deleting it deletes the player's copy,
// which would otherwise hide the game's for good.
TEST_F(UserDataFolderTest, DeletingAShippedResourceDeletesThePlayersCopy)
{
    game.Write("Pack/default/shipped.prop", "");
    Start();
    ASSERT_EQ(Run("return Create('shipped.prop', true)"), "true");
    ASSERT_TRUE(std::filesystem::exists(UserFolder() + "/shipped.prop"));
    EXPECT_EQ(Run("return ResourceDelete('shipped.prop')"), "true");
    EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/shipped.prop"));
    EXPECT_TRUE(std::filesystem::exists(game.Path() + "/Pack/default/shipped.prop"));
}

} // namespace
