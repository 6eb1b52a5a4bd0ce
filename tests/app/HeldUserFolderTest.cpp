// The user-data folder held once per process, and everything a script writes or reads reached from
// it: a documents folder that is a link, a folder exchanged for a link during a run or before a
// restart, a link or a pipe raced at a name a script reads, and whatever lies at the lock's name
// change nothing outside and stop nothing. The engine's own rule holds here (no folder is written
// that is not held), as in the program.
#include "EngineScriptFixture.h"

#include "os/HeldFolder.h"
#include "os/InstanceLock.h"
#include "platform/os/LinkRival.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HeldUserFolderTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        os::AllowUnheldFolders(false);
        secret = outside.Write("secret.txt", "the player's own file");
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        os::AllowUnheldFolders(true);
    }
    void Start()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
        user = Run("return FileGetUserDirectory()");
        while (!user.empty() && user.back() == '/')
            user.pop_back();
    }
    void Restart()
    {
        GameEngine::Shutdown();
        Start();
    }
    // Appends a character to a file of the user-data folder, as a script does; "ok" or why not.
    static std::string Append(const std::string& path)
    {
        return Run("local f, m = io.open([[" + path + "]], 'a') if not f then return m end f:write('x') f:close() "
                   "return 'ok'");
    }
    // The user-data folder the run chose, as scripts are given it.
    std::string U() const { return user + "/"; }
    // The one a run on this documents folder chooses.
    std::string UserFolderIn(const std::string& documents) const
    {
        return documents + "/Corvane Games/" + std::string(os::FileNamePart(game.Path()));
    }

    std::string user;
    TempFolder outside;
    std::string secret;
};

}  // namespace

// The documents folder kept elsewhere through a link is the player's choice: the user-data folder
// below it is held through it once, and a script's appends land there, never in a file another
// program links at the name.
TEST_F(HeldUserFolderTest, ADocumentsFolderThatIsALinkKeepsEveryScriptWriteInside)
{
    const std::string real = home.MakeFolder("real-docs");
    const std::string linked = home / "linked-docs";
    ASSERT_EQ(symlink(real.c_str(), linked.c_str()), 0);
    env.Set("XDG_DOCUMENTS_DIR", linked.c_str());
    Start();
    const std::string before = TreeSnapshot(outside.Path());
    int appended = 0;
    for (const auto kind : {LinkRival::Kind::SymbolicLink, LinkRival::Kind::HardLink}) {
        LinkRival rival(kind, U() + "race.txt", secret);
        for (int i = 0; i < 1000; ++i)
            appended += Append(U() + "race.txt") == "ok";
    }
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
    EXPECT_GT(appended, 0);
    // Once the rival is gone (its last link taken away) the appends are found below the folder
    // the documents link leads to.
    unlink((U() + "race.txt").c_str());
    EXPECT_EQ(Append(U() + "race.txt"), "ok");
    const std::string inside = real + "/Corvane Games/" + std::string(os::FileNamePart(game.Path())) + "/race.txt";
    const std::string got = ReadHost(inside);
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}

// Another program trades the user-data folder for a link to a folder outside, over and over,
// while scripts append and the preferences are saved: nothing reaches the outside folder.
TEST_F(HeldUserFolderTest, AUserDataFolderExchangedWithALinkDuringTheRunTakesNoWriteOutside)
{
    Start();
    const std::string link = user + "-elsewhere";
    ASSERT_EQ(symlink(outside.Path().c_str(), link.c_str()), 0);
    const std::string before = TreeSnapshot(outside.Path());
    {
        LinkRival rival(LinkRival::Kind::Exchange, user, link);
        for (int i = 0; i < 3000; ++i) {
            Append(U() + "log.txt");
            if (i % 100 == 0)
                Run("SavePrefs()");
        }
    }
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
}

// A restart keeps the folder held at the start: a link put at its name meanwhile takes no write,
// and a script's files go on into the folder the run began with, wherever it now lies. (The
// engine's own writers, which look their names up in the folder's listing, see the link there and
// refuse; they write nothing outside either.)
TEST_F(HeldUserFolderTest, ARestartKeepsTheFolderHeldAtTheStart)
{
    Start();
    const std::string moved = home / "moved-away";
    ASSERT_EQ(rename(user.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), user.c_str()), 0);
    const std::string before = TreeSnapshot(outside.Path());
    Restart();
    EXPECT_EQ(Append(U() + "after.txt"), "ok");
    Run("SavePrefs()");
    Run("SaveGame('after')");
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
    EXPECT_EQ(ReadHost(moved + "/after.txt"), "x");
}

// While the folder is swapped for a link, a save or a preference write that fails leaves no
// temporary in the folder held (nor anywhere else): each failure takes its own away.
TEST_F(HeldUserFolderTest, AFailedSaveWhileTheFolderIsALinkLeavesNoTemporary)
{
    Start();
    const std::string moved = home / "moved-away";
    ASSERT_EQ(rename(user.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(outside.Path().c_str(), user.c_str()), 0);
    const std::string before = TreeSnapshot(outside.Path());
    for (int i = 0; i < 20; ++i) {
        Run("SaveGame('slot')");
        Run("SavePrefs()");
        Run("SaveGameIncremental('auto')");
    }
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(moved))
        left += os::IsTemporaryName(entry.path().filename().string());
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
}

// Without the desktop's documents folder the engine keeps the player's files in a folder of its
// own below the user's data folder. Removed during a run and replaced by a link to a folder
// outside, it is not followed at the script's restart: nothing reaches the outside folder.
TEST_F(HeldUserFolderTest, TheFallbackDocumentsFolderRemovedAndReplacedByALinkIsNotFollowedAtARestart)
{
    env.Set("XDG_DOCUMENTS_DIR", nullptr);
    Start();
    const std::string documents = home / "data/zarn/Documents";
    ASSERT_EQ(user.rfind(documents, 0), 0u) << user;
    const std::string before = TreeSnapshot(outside.Path());
    std::filesystem::remove_all(documents);
    ASSERT_EQ(symlink(outside.Path().c_str(), documents.c_str()), 0);
    Restart();
    Append(U() + "after.txt");
    Run("SavePrefs()");
    Run("SaveGame('after')");
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
}

// The engine-wide store every game of a maker shares lives in the config folder, held at its first
// use. Removed during a run and replaced by a link to a folder outside, it is not held anew through
// the link: the store's next write fails and the outside folder's file of the same name stays.
TEST_F(HeldUserFolderTest, TheConfigFolderRemovedAndReplacedByALinkIsNotFollowedByTheEngineWideStore)
{
    SetRegistryForEngine(nullptr);  // the player's own store, in the config folder
    Start();
    ASSERT_EQ(Run("return PlatformGlobalData_Set('Lantern', 'Progress', 'first')"), "true");
    const std::string config = home / "config";
    ASSERT_TRUE(std::filesystem::is_regular_file(config + "/zarn/registry.cfg"));
    outside.Write("zarn/registry.cfg", "the player's own file");
    const std::string before = TreeSnapshot(outside.Path());
    std::filesystem::remove_all(config);
    ASSERT_EQ(symlink(outside.Path().c_str(), config.c_str()), 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Run("return PlatformGlobalData_Set('Lantern', 'Progress', 'again')"), "false");
    Restart();
    EXPECT_EQ(Run("return PlatformGlobalData_Set('Lantern', 'Progress', 'restarted')"), "false");
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
}

// A read opens the name itself from the held folder: a link (to a file outside) or a pipe raced at
// the name is refused at once, never read through and never waited on.
TEST_F(HeldUserFolderTest, AReadRacedWithALinkOrAPipeReadsNothingOutsideAndNeverWaits)
{
    Start();
    for (const auto kind : {LinkRival::Kind::SymbolicLink, LinkRival::Kind::Fifo}) {
        LinkRival rival(kind, U() + "raced.txt", secret);
        int leaked = 0;
        for (int i = 0; i < 2000; ++i) {
            const std::string got = Run("local f = io.open([[" + U() + "raced.txt]], 'r') if not f then return '' end "
                                        "local t = f:read('*a') f:close() return t");
            leaked += got.find("player's own") != std::string::npos;
        }
        EXPECT_EQ(leaked, 0);
    }
    // io.lines and io.input take the same way; a link placed beforehand is refused as a link.
    ASSERT_EQ(symlink(secret.c_str(), (U() + "placed.txt").c_str()), 0);
    for (const char* call : {"io.lines", "io.input"})
        EXPECT_NE(Run(std::string(call) + "([[" + U() + "placed.txt]])").find("scripts' files never follow a link"),
                  std::string::npos)
            << call;
    std::ofstream(U() + "lines.txt") << "one\ntwo\n";
    EXPECT_EQ(Run("local n = 0 for l in io.lines([[" + U() + "lines.txt]]) do n = n + 1 end return n"), "2");
}

// Whatever lies at the lock's name (a link to a file outside, a pipe, a folder, another name of a
// file outside) is replaced by the lock: the run is locked, and the thing outside is unchanged.
TEST_F(HeldUserFolderTest, WhateverLiesAtTheLockNameIsReplacedByTheLock)
{
    const std::string lockName = std::string(GameEngine::kUserDataLockFile) + ".lock";
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"link", [&](const std::string& at) { ASSERT_EQ(symlink(secret.c_str(), at.c_str()), 0); }},
        {"pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
        {"folder", [](const std::string& at) {
             std::filesystem::create_directories(at + "/inner");
             std::ofstream(at + "/inner/file") << "x";
         }},
        {"hard link", [&](const std::string& at) { ASSERT_EQ(link(secret.c_str(), at.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A documents folder of its own for each: the lock is kept across restarts of one folder.
        const std::string documents = home.MakeFolder(std::string("docs-") + c.what);
        env.Set("XDG_DOCUMENTS_DIR", documents.c_str());
        const std::string folder = UserFolderIn(documents);
        std::filesystem::create_directories(folder);
        c.plant(folder + "/" + lockName);
        const std::string before = TreeSnapshot(outside.Path());
        console.Clear();
        Start();
        ASSERT_EQ(user, folder);
        EXPECT_EQ(console.Count("no lock could be made"), 0u);
        os::AllowUnheldFolders(true);
        os::InstanceLock other;
        EXPECT_EQ(other.AcquireIn(folder, GameEngine::kUserDataLockFile), os::OsError::Locked);
        os::AllowUnheldFolders(false);
        EXPECT_EQ(TreeSnapshot(outside.Path()), before);
        GameEngine::Shutdown();
    }
}

// A save made read-only stays as it is: saving over it is refused with a line, as a writer in
// place would be.
TEST_F(HeldUserFolderTest, ASaveMadeReadOnlyIsNotReplaced)
{
    Start();
    Run("SaveGame('ro')");
    const std::string save = U() + "ro.save";
    ASSERT_TRUE(std::filesystem::exists(save));
    const std::string kept = ReadHost(save);
    Run("FileMakeReadOnly('ro.save')");
    console.Clear();
    Run("SaveGame('ro')");
    EXPECT_EQ(console.Count("Cannot write the save game"), 1u);
    EXPECT_EQ(ReadHost(save), kept);
    struct stat st {};
    ASSERT_EQ(stat(save.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
}

// After the player's files are removed the preferences are written again, where they lived.
TEST_F(HeldUserFolderTest, SavePrefsWritesAfterThePlayersFilesAreRemoved)
{
    Start();
    ASSERT_TRUE(std::filesystem::exists(U() + "prefs.prop"));
    Run("SaveLoadRemoveUserFiles()");
    ASSERT_FALSE(std::filesystem::exists(U() + "prefs.prop"));
    EXPECT_EQ(Run("return SavePrefs()"), "true");
    EXPECT_TRUE(std::filesystem::exists(U() + "prefs.prop"));
}

// What a killed run left half-written under the engine's temporary names goes at the next start,
// with a line; the player's own files stay.
TEST_F(HeldUserFolderTest, TemporariesAKilledRunLeftAreRemovedAtTheNextStart)
{
    const std::string folder = UserFolderIn(home / "docs");
    std::filesystem::create_directories(folder);
    const std::string left = os::TemporaryNameFor("slot.save");
    std::ofstream(folder + "/" + left) << "half a save";
    std::ofstream(folder + "/slot.save") << "a whole save";
    Start();
    ASSERT_EQ(user, folder);
    EXPECT_FALSE(std::filesystem::exists(U() + left));
    EXPECT_EQ(ReadHost(U() + "slot.save"), "a whole save");
    EXPECT_EQ(console.Count("Removed 1 unfinished file an earlier run left in"), 1u);
}

// The game's registry is its own: while the user-data folder takes no writes a value is refused
// with a line and the engine's shared store is left alone; a long text reads back whole.
TEST_F(HeldUserFolderTest, TheGamesRegistryNeverFallsBackToTheSharedStore)
{
    const std::string blocked = home.Write("blocked", "a file, not a folder");
    env.Set("XDG_DOCUMENTS_DIR", nullptr).Set("XDG_DATA_HOME", blocked + "/share");
    Start();
    const std::string shared = ReadHost(home / "registry.cfg");
    console.Clear();
    Run("RegistrySetValue('Game', 'name', 'value')");
    EXPECT_EQ(console.Count("RegistrySetValue: the user-data folder takes no writes this run"), 1u);
    EXPECT_EQ(ReadHost(home / "registry.cfg"), shared);
    GameEngine::Shutdown();

    env.Set("XDG_DOCUMENTS_DIR", (home / "docs").c_str()).Set("XDG_DATA_HOME", (home / "data").c_str());
    Start();
    const std::string text(5000, 't');
    Run("RegistrySetValue('Game', 'long', '" + text + "')");
    EXPECT_EQ(Run("return RegistryGetValue('Game', 'long')"), text);
    EXPECT_EQ(ReadHost(home / "registry.cfg"), shared);
}
