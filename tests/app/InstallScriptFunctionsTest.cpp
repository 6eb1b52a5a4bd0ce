// The install and program-path script functions over a machine section of the test's own: the
// folder rules, the values read unchanged, and every fallback to nil.
#include "EngineScriptFixture.h"

#include <string>

namespace {

// Values are written to the registry's machine section and then asked for by scripts, whose
// results come back as text, with "nil" for no answer. The InstallGet functions read a game's key
// below the maker's key, or the maker's key itself when no game is named, while GetInstallPath
// reads the entry of a program's file name. The section starts empty, so each test first writes
// the values it depends on.
const char* const kMaker = "Software\\Corvane Games";
const char* const kGame = "Software\\Corvane Games\\Lantern";
const char* const kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\lantern.exe";

class InstallScriptFunctionsTest : public EngineScriptFixture {
protected:
    void Machine(const char* key, const char* name, const std::string& value)
    {
        // A failed assertion here leaves only this helper; the test goes on and fails again where
        // the value is read.
        ASSERT_EQ(registry->WriteString(os::RegistryHive::LocalMachine, key, name, value), os::OsError::Ok);
    }
};

TEST_F(InstallScriptFunctionsTest, APlainMachineAnswersNil)
{
    // Nothing has been written yet, so even the calls without a name must give nil and not an
    // error.
    for (const char* chunk : {"InstallGetPath('Lantern')", "InstallGetLanguage('Lantern')", "InstallGetManual()",
                              "InstallGetReadme('Lantern')", "InstallGetUninstaller('Lantern')",
                              "GetInstallPath('lantern.exe')", "GetInstallPath()"})
        EXPECT_EQ(Run(std::string("return ") + chunk), "nil") << chunk;
}

TEST_F(InstallScriptFunctionsTest, ValuesAndFoldersFollowTheirRules)
{
    // A folder is the value up to and including its last separator. This one ends in a separator
    // and stays whole, "C:\Games\Corvane" gives "C:\Games\", a forward slash counts too, and
    // "lantern" has no separator and gives nil.
    Machine(kGame, "Install Location", "C:\\Games\\Lantern\\");
    Machine(kGame, "Language", "german");
    // A value that exists but is empty is answered as nil, like a missing one.
    Machine(kGame, "Manual", "");
    Machine(kGame, "Readme", "C:\\Games\\Lantern\\readme.txt");
    Machine(kGame, "Uninstaller", "C:\\Games\\Lantern\\uninstall.exe");
    Machine(kMaker, "Install Location", "C:\\Games\\Corvane");
    // The empty name stands for the key's default value, which holds the full path of the program;
    // the answer is its folder.
    Machine(kAppPaths, "", "C:\\Program Files\\Lantern\\lantern.exe");
    Machine("Software\\Corvane Games\\Slashes", "Install Location", "/opt/games/lantern");
    Machine("Software\\Corvane Games\\Bare", "Install Location", "lantern");
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"InstallGetPath('Lantern')", "C:\\Games\\Lantern\\"},
        {"InstallGetPath('lantern')", "C:\\Games\\Lantern\\"},
        {"InstallGetPath()", "C:\\Games\\"},
        {"InstallGetPath('Slashes')", "/opt/games/"},
        {"InstallGetPath('Bare')", "nil"},
        {"InstallGetLanguage('Lantern')", "german"},
        {"InstallGetManual('Lantern')", "nil"},
        {"InstallGetReadme('Lantern')", "C:\\Games\\Lantern\\readme.txt"},
        {"InstallGetUninstaller('Lantern')", "C:\\Games\\Lantern\\uninstall.exe"},
        {"InstallGetLanguage('Other')", "nil"},
        {"GetInstallPath('lantern.exe')", "C:\\Program Files\\Lantern\\"},
        {"GetInstallPath('other.exe')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(std::string("return ") + c.chunk), c.expected) << c.chunk;
    // The unused second argument must not come back as another result.
    EXPECT_EQ(Run("return select('#', InstallGetPath('Lantern', 'extra'))"), "1");
}

TEST_F(InstallScriptFunctionsTest, LongOrOddValuesGiveNil)
{
    // 1023 bytes with the terminating zero still fit the read; 1024 do not.
    Machine(kGame, "Readme", std::string(1022, 'r'));
    Machine(kGame, "Manual", std::string(1023, 'm'));
    // Too long for the read, so the answer is nil and not a folder made from a cut value.
    Machine(kGame, "Install Location", std::string(1100, 'p') + "\\");
    // A number or binary data under the right name is not turned into text; both give nil.
    ASSERT_EQ(registry->WriteDword(os::RegistryHive::LocalMachine, kGame, "Language", 7), os::OsError::Ok);
    ASSERT_EQ(registry->WriteBinary(os::RegistryHive::LocalMachine, kGame, "Uninstaller", "C:\\x"), os::OsError::Ok);
    EXPECT_EQ(Run("return string.len(InstallGetReadme('Lantern'))"), "1022");
    for (const char* chunk : {"InstallGetManual('Lantern')", "InstallGetPath('Lantern')",
                              "InstallGetLanguage('Lantern')", "InstallGetUninstaller('Lantern')",
                              "InstallGetPath({})"})
        EXPECT_EQ(Run(std::string("return ") + chunk), "nil") << chunk;
    // The table passed to InstallGetPath above is also answered quietly, with nil and no report.
    EXPECT_FALSE(console.Contains("ScriptError"));
}

TEST_F(InstallScriptFunctionsTest, MachineValuesAreOnlyRead)
{
    Machine(kGame, "Install Location", "C:\\Games\\Lantern\\");
    const std::string before = ReadHost(home / "registry.cfg");
    // The calls include a value and a key that do not exist, so a lookup that created what it
    // missed would change the file.
    Run("InstallGetPath('Lantern'); InstallGetManual('Lantern'); GetInstallPath('lantern.exe')");
    EXPECT_EQ(ReadHost(home / "registry.cfg"), before);
}

}  // namespace
