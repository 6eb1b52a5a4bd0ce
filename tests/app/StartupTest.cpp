/*
 * Starts and stops the whole engine against temporary game and user folders, and checks what a
 * player would find: which folder a file is read from, what the preference file holds and where it
 * is kept. The usual path is to lay out files and install settings first, call
 * GameEngine::Initialize, then look at the file chain, the live preferences and the console. Tests
 * about written values call Shutdown before they read the stored file again. Restart tests call
 * RequestRestart before Shutdown, because the stop itself behaves differently then.
 */
#include "app/host/EngineRestart.h"
#include "EngineFixture.h"

#include <filesystem>

TEST_F(EngineFixture, FirstStartMountsTheFoldersInOrderAndCreatesThePreferenceFile)
{
    // The same name lies at five levels with a different text in each, so the text read back tells
    // which folder won. The files that exist at one level only show that the lower folders are
    // still reachable.
    game.Write("shared.txt", "tool");
    game.Write("Pack/shared.txt", "project");
    game.Write("Pack/project-only.txt", "project");
    game.Write("Pack/default/shared.txt", "game data");
    game.Write("Pack/default/Localized/shared.txt", "localized");
    game.Write("Pack/default/Localized/french/shared.txt", "hidden until enabled");
    game.Write("Pack/default/Localized/french/french-only.txt", "french");
    std::filesystem::create_directories(UserFolder());
    std::ofstream(UserFolder() + "/user-only.txt") << "user";

    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_TRUE(console.Contains("Creating preferences!"));
    EXPECT_TRUE(console.Contains("Global archives: looking in"));
    PreferenceSet created;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", created));
    EXPECT_EQ(created.GetLocalKeys().size(), 2u);
    // The fallback is the opposite of the expected value, so a missing key fails the check too.
    EXPECT_EQ(created.Get<bool>("Windowed", true), false);
    EXPECT_TRUE(created.ExistKey("Enable Subtitles"));

    EXPECT_EQ(ReadThroughChain("shared.txt"), "localized");
    EXPECT_EQ(ReadThroughChain("user-only.txt"), "user");
    EXPECT_EQ(ReadThroughChain("project-only.txt"), "project");
    FileSysBase* fs = FileSysBase::Get();
    // Slot 2 is the game data folder, 1 the project folder and 0 the player's; the paths come back
    // in lower case with backslashes.
    EXPECT_NE(std::string(fs->GetSpecialDirectoryPath(2).CStr()).find("\\pack\\default\\"), std::string::npos);
    EXPECT_NE(std::string(fs->GetSpecialDirectoryPath(1).CStr()).find("\\pack\\"), std::string::npos);
    EXPECT_NE(std::string(fs->GetSpecialDirectoryPath(0).CStr()).find("corvane games"), std::string::npos);
    // The stored file read above held two keys and this was neither of them, so the count is at
    // first in the live preferences only.
    EXPECT_EQ(GameEngine::GetPrefs()->Get<int32_t>("Usage Launch Count", 0), 1);

    EXPECT_EQ(ReadThroughChain("french-only.txt"), "<missing>");
    // The name is given as "French" while the folder is "french"; the match ignores case and the
    // console reports the folder's spelling.
    GameEngine::Get()->SetLocalizationEnabled("French", true);
    GameEngine::GetPrefs()->ProcessModified();
    // An enabled language adds its folder below "Localized": the shared name still reads
    // "localized", and only files that no higher folder has come from the language.
    EXPECT_EQ(ReadThroughChain("shared.txt"), "localized");
    EXPECT_EQ(ReadThroughChain("french-only.txt"), "french");
    EXPECT_TRUE(console.Contains("Enabled localization: \"french\""));
    // No folder exists for this language, so enabling it is reported as failed.
    GameEngine::Get()->SetLocalizationEnabled("german", true);
    GameEngine::GetPrefs()->ProcessModified();
    EXPECT_TRUE(console.Contains("Failed to enable localization: \"german\""));
}

TEST_F(EngineFixture, AnUnreadablePreferenceFileIsKeptAsideAndTheDefaultsAreUsed)
{
    std::filesystem::create_directories(UserFolder());
    std::ofstream(UserFolder() + "/prefs.prop") << "not a preference file";
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(ReadHost(UserFolder() + "/prefs.prop.unreadable"), "not a preference file");
    EXPECT_TRUE(console.Contains("kept as \"prefs.prop.unreadable\""));
    PreferenceSet created;
    // A readable file stands in the old one's place right after start-up, before any shutdown has
    // written preferences.
    EXPECT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", created));
    GameEngine::Shutdown();
    // The shutdown's own write leaves the copy kept aside as it was.
    EXPECT_EQ(ReadHost(UserFolder() + "/prefs.prop.unreadable"), "not a preference file");
}

TEST_F(EngineFixture, ThePreferenceStackAndWhatShutdownWritesBack)
{
    std::filesystem::create_directories(UserFolder());
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nbool \"Enable Subtitles\" true\nint \"Custom\" 5\n");
    // The two shipped files disagree on one key. In byte order "prefs_gamewindow" comes before
    // "prefs_general", since 'a' sorts before 'e', so its 1 is found first although it is written
    // second here.
    WriteStoredPrefs(game.Path() + "/Pack/default/prefs_general.prop", "zarn-prefs 1\nint \"Shared Key\" 2\n");
    WriteStoredPrefs(game.Path() + "/Pack/default/prefs_gamewindow.prop", "zarn-prefs 1\nint \"Shared Key\" 1\n");
    // A shipped file that cannot be read is named on the console and left out; start-up still
    // succeeds.
    game.Write("Pack/default/prefs_broken.prop", "not a stored set");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_TRUE(console.Contains("cannot read the preference defaults \"prefs_broken.prop\""));
    PreferenceSet& prefs = *GameEngine::GetPrefs();
    EXPECT_EQ(prefs.Get<int32_t>("Shared Key", 0), 1);         // parents in byte order of their names
    EXPECT_EQ(prefs.Get<bool>("Enable Subtitles", false), true);  // the player's value over the shipped one
    // No file written by this test sets this key, so the value comes from the engine's own
    // defaults.
    EXPECT_EQ(prefs.Get<PrefVector2>("Fullscreen Size", PrefVector2{}), (PrefVector2{1024.0f, 768.0f}));

    prefs.SetValue("Custom", 9);
    prefs.SetValue("Timed Text Min Seconds", 3.0f);
    GameEngine::Shutdown();
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_EQ(written.Get<int32_t>("Custom", 0), 9);
    // The 3.0 set before the shutdown is stored as 1.0, so this key is not written back just as it
    // was set, unlike "Custom" with its 9.
    EXPECT_EQ(written.Get<float>("Timed Text Min Seconds", 0.0f), 1.0f);
    EXPECT_EQ(written.Get<int32_t>("Usage Shutdown Count", 0), 1);
    EXPECT_FALSE(written.ExistKey("Shared Key"));  // shipped values stay where they are
    EXPECT_FALSE(console.Contains("qualified path name"));  // written where it was asked for
}

TEST_F(EngineFixture, ARestartKeepsTheWindowAndCountsLaunches)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->HasSystemWindow());
    const uint32_t windowId = window->GetSystemWindow().GetId();
    // Has to come before Shutdown, which otherwise lets the window go, as the second stop below
    // does.
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(GameEngine::Get(), nullptr);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // The start consumes the request, so the next Shutdown is a final one unless a restart is
    // asked for again.
    EXPECT_FALSE(EngineRestart::IsRestarting());
    EXPECT_EQ(GameEngine::GetGameWindow(), window);
    // The pointer alone would not show that the system window behind it survived, so its id is
    // compared as well.
    EXPECT_EQ(window->GetSystemWindow().GetId(), windowId);
    EXPECT_EQ(GameEngine::GetPrefs()->Get<int32_t>("Usage Launch Count", 0), 2);
    GameEngine::Shutdown();
    EXPECT_EQ(GameEngine::GetGameWindow(), nullptr);
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_EQ(written.Get<int32_t>("Usage Launch Count", 0), 2);
    // Two starts count as two launches, but the two stops leave a count of 1: the stop for a
    // restart is not counted.
    EXPECT_EQ(written.Get<int32_t>("Usage Shutdown Count", 0), 1);
}

TEST_F(EngineFixture, TheInstalledLanguageDecidesSubtitlesAndTheLanguageDatabase)
{
    // The one database is spelled with a capital and is still found for "french" below; the
    // message then uses the setting's spelling.
    game.Write("Pack/default/French.langdb", "");
    struct Case {
        const char* language;
        bool subtitles;
        const char* console;
    };
    // The subtitle default compares the language with its case: "english" turns subtitles off,
    // while "English" is treated like any other language and turns them on.
    const Case cases[] = {
        {"english", false, "Warning, unable to find language database \"english.langdb\""},
        {"English", true, "Warning, unable to find language database \"English.langdb\""},
        {"french", true, "Enabling language database \"french.langdb\" to match system language setting \"french\"."},
    };
    for (const Case& c : cases) {
        // Each round has to be a first start, because a stored "Enable Subtitles" would win over
        // the language. Removing a file that is not there, as in the first round, is no error.
        std::filesystem::remove(UserFolder() + "/prefs.prop");
        SetInstall("Language", c.language);
        // Messages from the round before would otherwise satisfy this round's checks.
        console.Clear();
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        EXPECT_EQ(GameEngine::GetPrefs()->Get<bool>("Enable Subtitles", !c.subtitles), c.subtitles) << c.language;
        EXPECT_TRUE(console.Contains(c.console)) << c.language;
        if (std::string(c.language) == "french") {
            // Through the shipped wiring the language code is handed the chosen database (this empty
            // one does not load, and the language code says so).
            EXPECT_TRUE(console.Contains("Cannot load language database \"french.langdb\""));
            const PrefStringSet open = GameEngine::GetPrefs()->Get<PrefStringSet>("Open Localizations", {});
            EXPECT_EQ(open, PrefStringSet{"french"});
        }
        GameEngine::Shutdown();
    }
}

// A game that ships no language database needs none: nothing is said about the player's.
TEST_F(EngineFixture, AGameWithoutLanguageDatabasesHearsNothingAboutOne)
{
    // The same setting brings a warning in the test above, where the game ships one database; here
    // it ships none.
    SetInstall("Language", "english");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_FALSE(console.Contains("english.langdb"));
    GameEngine::Shutdown();
}

TEST_F(EngineFixture, TheSaveFolderNameFromTheRegistryNeverLeadsOutside)
{
    // From the games' folder under "docs", two steps up lead to the home folder, so the name taken
    // literally would create "escaped" there. The preferences go to the usual user folder instead.
    SetInstall("SaveGameFolderName", "../../escaped");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/prefs.prop"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/escaped"));
    GameEngine::Shutdown();

    // An ordinary name is used as it stands, the space included.
    SetInstall("SaveGameFolderName", "Saved Games");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "/docs/Corvane Games/Saved Games/prefs.prop"));
}

// A game that names itself in its defaults ("Game Window Name") keeps its player's files under
// that name, whatever its folder is called; the characters a folder cannot hold become spaces. A
// player whose files an earlier version kept under the folder's name keeps them there, and the
// install's own "SaveGameFolderName" comes first.
TEST_F(EngineFixture, TheSaveFolderIsNamedAfterTheGamesOwnName)
{
    const std::string games = home.Path() + "/docs/Corvane Games/";
    const std::string folderName(os::FileNamePart(game.Path()));
    WriteStoredPrefs(game.Path() + "/Pack/default/prefs_game.prop",
                     "zarn-prefs 1\nstring \"Game Window Name\" \"The Lighthouse: Part 2\"\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // The colon turns into a space next to the one already there, and the two come out as one.
    EXPECT_EQ(GameEngine::Get()->GetUserHost(), games + "The Lighthouse Part 2");
    EXPECT_TRUE(std::filesystem::exists(games + "The Lighthouse Part 2/prefs.prop"));
    // The name is settled before any folder is made, so none is left under the game folder's name.
    EXPECT_FALSE(std::filesystem::exists(games + folderName));
    GameEngine::Shutdown();

    // Another game in a folder of the same name keeps its own.
    WriteStoredPrefs(game.Path() + "/Pack/default/prefs_game.prop",
                     "zarn-prefs 1\nstring \"Game Window Name\" \"The Tower\"\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(GameEngine::Get()->GetUserHost(), games + "The Tower");
    GameEngine::Shutdown();

    // Saves kept under the folder's name by a version that named nothing stay found.
    std::filesystem::create_directories(games + folderName);
    // A save alone is enough for the folder to count as the player's; there is no preference file
    // in it.
    std::ofstream(games + folderName + "/slot.save") << "save";
    WriteStoredPrefs(game.Path() + "/Pack/default/prefs_game.prop",
                     "zarn-prefs 1\nstring \"Game Window Name\" \"The Keep\"\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(GameEngine::Get()->GetUserHost(), games + folderName);
    EXPECT_FALSE(std::filesystem::exists(games + "The Keep"));
    GameEngine::Shutdown();

    // The older folder and the game's own name are both still present here, so this start shows
    // that the install's setting outranks the two.
    SetInstall("SaveGameFolderName", "Installed");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(GameEngine::Get()->GetUserHost(), games + "Installed");
}

TEST_F(EngineFixture, WithoutADocumentsFolderTheSaveFolderGoesUnderTheUsersData)
{
    // Without the variable, a "Documents" folder under the user's data takes its place, and the
    // path below it is built as usual. The game names itself nowhere here, so its folder's name is
    // used.
    env.Set("XDG_DOCUMENTS_DIR", nullptr);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    const std::string name(os::FileNamePart(game.Path()));
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "/data/zarn/Documents/Corvane Games/" + name + "/prefs.prop"));
}

TEST_F(EngineFixture, AChosenSubProjectIsTheGameDataFolderOfTheNextStart)
{
    // The reset code outlives an engine stop, so it is put back at the end for the tests that
    // follow.
    const uint32_t savedCode = EngineRestart::GetResetCode();
    game.Write("Pack/alpha/a.txt", "alpha");
    game.Write("Pack/beta/a.txt", "beta");
    game.Write("Pack/default/a.txt", "default");
    game.Write("Pack/a.txt", "pack");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(ReadThroughChain("a.txt"), "default");
    GameEngine::SetSubProject("beta");
    // The low four bits carry the chosen sub-folder's number: "beta", second by name among those
    // made here, gives 2. The choice is read at the next start, so the running engine is restarted
    // before the file is read again.
    EXPECT_EQ(EngineRestart::GetResetCode() & 0xF, 2u);
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(ReadThroughChain("a.txt"), "beta");

    // A number past the last sub-folder leaves "Pack" itself as the game data folder.
    EngineRestart::SetResetCode(EngineRestart::GetResetCode() | 0xF);
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(ReadThroughChain("a.txt"), "pack");
    EXPECT_NE(std::string(FileSysBase::Get()->GetSpecialDirectoryPath(2).CStr()).find("\\pack\\"), std::string::npos);
    // The sub-folder chosen before must be gone from the path, since the check for "pack" alone
    // would also pass with "beta" below it.
    EXPECT_EQ(std::string(FileSysBase::Get()->GetSpecialDirectoryPath(2).CStr()).find("\\beta\\"), std::string::npos);
    EngineRestart::SetResetCode(savedCode);
}
