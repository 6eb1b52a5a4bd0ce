// The game identity, preference, registry, text-file, language and region script functions in a
// running engine, each test with a registry store of its own.
#include "app/host/EngineRestart.h"
#include "app/FrameClock.h"
#include "app/host/GameNames.h"
#include "EngineScriptFixture.h"
#include "resources/ZipTestUtil.h"

#include "app/notes/NoteCategory.h"
#include "os/UserLocale.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The full key behind the path 'Game\Options' that scripts pass: they name it relative to the
// publisher's key under Software.
const char* const kKey = "Software\\Corvane Games\\Game\\Options";

class GameScriptFunctionsTest : public EngineScriptFixture {
protected:
    void TearDown() override
    {
        // The names are held statically and outlive the engine, so they are put back by hand; the
        // test of the friendly name expects to find this comment at its start.
        GameNames::SetSaveDataGameName("");
        GameNames::SetSaveDataComment("by Corvane");
        GameNames::SetProjectID(0);
        GameNames::SetPermitsManualSaves(false);
        EngineScriptFixture::TearDown();
    }
    // The game's own registry file, which its scripts write.
    std::string GameRegistryFile() const { return UserFolder() + "/registry.cfg"; }
    // Reads the raw text, so a test can check what is really in the file without going through the
    // registry reader.
    std::string RegistryText() const { return ReadHost(GameRegistryFile()); }
};

}  // namespace

TEST_F(GameScriptFunctionsTest, TheFriendlyNameFallsBackToTheGameName)
{
    EXPECT_EQ(std::string(GameNames::GetSaveDataComment()), "by Corvane");
    // The steps share one state. The friendly name follows the game name while it is empty, is
    // independent once set, and falls back again when set to the empty text. Calling GameSetName
    // without an argument clears the name.
    const struct {
        const char* chunk;
        const char* expected;
    } steps[] = {
        {"GameSetName('Lantern'); return GameGetName(), GameGetFriendlyName()", "Lantern,Lantern"},
        {"GameSetFriendlyName('The Lantern'); return GameGetFriendlyName()", "The Lantern"},
        {"GameSetFriendlyName(''); return GameGetFriendlyName()", "Lantern"},
        {"GameSetName(); return GameGetName()", ""},
        {"GetProjectName()", ""},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Run(step.chunk), step.expected) << step.chunk;

    Run("GameSetSaveDataGameName('Lantern Saves'); GameSetSaveDataComment('by us'); GameSetPermitsManualSaves(true)");
    EXPECT_EQ(std::string(GameNames::GetSaveDataGameName()), "Lantern Saves");
    EXPECT_EQ(std::string(GameNames::GetSaveDataComment()), "by us");
    EXPECT_TRUE(GameNames::GetPermitsManualSaves());
}

TEST_F(GameScriptFunctionsTest, LongNamesAreCutToTheirBuffers)
{
    Run("local long = string.rep('n', 2000); GameSetName(long); GameSetFriendlyName(long); "
        "GameSetSaveDataGameName(long); GameSetSaveDataComment(long)");
    // The kept lengths are 511, 127 and 63 characters: each is one less than a power of two, with
    // the last place taken by the terminating zero.
    EXPECT_EQ(std::string(GameNames::GetGameName()), std::string(511, 'n'));
    EXPECT_EQ(std::string(GameNames::GetFriendlyName()), std::string(511, 'n'));
    EXPECT_EQ(std::string(GameNames::GetSaveDataGameName()), std::string(127, 'n'));
    EXPECT_EQ(std::string(GameNames::GetSaveDataComment()), std::string(63, 'n'));
}

TEST_F(GameScriptFunctionsTest, ProjectIdAndSubProject)
{
    // Fractions are cut towards zero, so -3.5 gives -3 and not -4. A text that is no number, and a
    // number too large for 32 bits, give 0; converting 1e20 directly would be undefined.
    const struct {
        const char* chunk;
        int32_t id;
    } ids[] = {{"ProjectSetID(12.9)", 12}, {"ProjectSetID(-3.5)", -3}, {"ProjectSetID('x')", 0}, {"ProjectSetID(1e20)", 0}};
    for (const auto& c : ids) {
        Run(c.chunk);
        EXPECT_EQ(GameNames::GetProjectID(), c.id) << c.chunk;
    }
    // Naming a subproject that doesn't exist is reported on the console, but must not ask for an
    // engine restart, which a changed reset code would show.
    const uint32_t before = EngineRestart::GetResetCode();
    Run("SetSubProject('nowhere')");
    EXPECT_TRUE(console.Contains("SubProject is nowhere"));
    EXPECT_EQ(EngineRestart::GetResetCode(), before);
}

TEST_F(GameScriptFunctionsTest, ThePreferencesReachScriptsAsTheirPropertySet)
{
    // The value is set from C++ and read in the script, then the other way round, which shows that
    // both work on one property set and not on a copy. The comparison with itself checks that
    // repeated calls give equal handles to it.
    GameEngine::GetPrefs()->SetValue("Windowed", true);
    EXPECT_EQ(Run("GetPreferences()['Windowed']"), "true");
    EXPECT_EQ(Run("GetPreferences() == GetPreferences()"), "true");
    Run("GetPreferences()['Windowed'] = false");
    // The default is true, so a lost key would fail here as surely as a value that was not
    // changed.
    EXPECT_FALSE(GameEngine::GetPrefs()->Get<bool>("Windowed", true));
    EXPECT_EQ(Run("GetPreferences()['No Such Key']"), "nil");

    // With the key removed first, the value read below can only come from UpdateUsagePrefs. The
    // times can be compared exactly because no frame runs in between.
    GameEngine::GetPrefs()->RemoveKey("Usage Session Execution Time");
    Run("UpdateUsagePrefs()");
    EXPECT_EQ(GameEngine::GetPrefs()->Get<float>("Usage Session Execution Time", -1.0f), FrameClock::GetTotalTime());
}

TEST_F(GameScriptFunctionsTest, RegistryValuesReadBackAsTheyWereWritten)
{
    // The stored type follows the value: numbers, and texts that read as numbers, are kept as
    // binary, booleans as a dword, and other text as a string. So '12' comes back as a number, and
    // ' 1e3 ' as 1000 without its spaces.
    const struct {
        const char* value;
        const char* expected;
        os::RegistryType stored;
    } cases[] = {
        {"0.5", "0.5", os::RegistryType::Binary},     {"'12'", "12", os::RegistryType::Binary},
        {"' 1e3 '", "1000", os::RegistryType::Binary}, {"'hello'", "hello", os::RegistryType::String},
        {"''", "", os::RegistryType::String},         {"true", "true", os::RegistryType::Dword},
        {"false", "false", os::RegistryType::Dword},  {"-2", "-2", os::RegistryType::Binary},
    };
    // The rows all write the same value name, so each also checks that a new type replaces the old
    // one completely.
    for (const auto& c : cases) {
        Run(std::string("RegistrySetValue('Game\\\\Options', 'Value', ") + c.value + ")");
        EXPECT_EQ(Run("RegistryGetValue('Game\\\\Options', 'Value')"), c.expected) << c.value;
        os::RegistryValue stored;
        // A second registry object reads the file on its own, which proves that the value reached
        // the disk in the stated type and is not just remembered by the engine.
        ASSERT_EQ(os::Registry(GameRegistryFile()).ReadValue(os::RegistryHive::CurrentUser, kKey, "Value", stored),
                  os::OsError::Ok);
        EXPECT_EQ(stored.type, c.stored) << c.value;
    }
    EXPECT_EQ(Run("RegistryKeyExists('Game\\\\Options'), RegistryKeyExists('Game\\\\Other')"), "true,false");
    EXPECT_FALSE(console.Contains("registry"));

    // A table, nil and a function have no stored form. The console is cleared for each, so that
    // one message can't pass for all three.
    for (const char* refused : {"{}", "nil", "print"}) {
        console.Clear();
        Run(std::string("RegistrySetValue('Game\\\\Refused', 'Value', ") + refused + ")");
        EXPECT_TRUE(console.Contains("Unsupported registry value type.")) << refused;
    }
    // A refused value must not leave an empty key behind.
    EXPECT_EQ(Run("RegistryKeyExists('Game\\\\Refused')"), "false");
}

TEST_F(GameScriptFunctionsTest, OddRegistryValuesGiveNil)
{
    // The file is written by hand because scripts could not produce these entries. A dword is read
    // as a boolean, so 7 gives true; the binary values of eight and two bytes give nil; a text
    // with a zero byte inside ends there, as "ab".
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Corvane Games\\Game\\Options]\n"
                             "\"Seven\" = dword:7\n"
                             "\"Zero\" = dword:0\n"
                             "\"Long\" = hex:00,00,80,3f,00,00,80,3f\n"
                             "\"Short\" = hex:00,3f\n"
                             "\"Expand\" = hex(2):25,00,00,00\n"
                             "\"Cut\" = \"ab\\x00cd\"\n"
                             "\"Longest\" = \"" + std::string(1022, 't') + "\"\n"
                             "\"TooLong\" = \"" + std::string(1023, 't') + "\"\n";
    std::ofstream(GameRegistryFile()) << text;
    const struct {
        const char* name;
        std::string expected;
        const char* message;
    } cases[] = {
        {"Seven", "true", nullptr},    {"Zero", "false", nullptr},   {"Long", "nil", nullptr},
        {"Short", "nil", nullptr},     {"Missing", "nil", nullptr},  {"Cut", "ab", nullptr},
        // A text reads back whole, whatever its length within the file's limit.
        {"Longest", std::string(1022, 't'), nullptr},                 {"TooLong", std::string(1023, 't'), nullptr},
        {"Expand", "nil", "Unsupported registry data type."},
    };
    for (const auto& c : cases) {
        console.Clear();
        EXPECT_EQ(Run(std::string("RegistryGetValue('Game\\\\Options', '") + c.name + "')"), c.expected) << c.name;
        // A row without a message checks that no line mentions the registry at all: a missing
        // value or one of odd length is quietly nil, while an unsupported type is reported.
        EXPECT_EQ(console.Contains(c.message ? c.message : "registry"), c.message != nullptr) << c.name;
    }
    console.Clear();
    // A missing key, unlike a missing value in an existing key, is reported with its full path.
    EXPECT_EQ(Run("RegistryGetValue('Game\\\\Nowhere', 'Seven')"), "nil");
    EXPECT_TRUE(console.Contains("Unable to open registry key Software\\Corvane Games\\Game\\Nowhere"));
    // The values it could not read stay in the file when a script writes beside them.
    Run("RegistrySetValue('Game\\\\Options', 'New', 1)");
    // Writing saves the file anew, so entries the reader does not support must be carried over in
    // their original form.
    EXPECT_NE(RegistryText().find("\"Expand\" = hex(2):25,00,00,00"), std::string::npos);
}

// A registry file no reader takes (a text saved as Latin-1, here) is named with why by every call that
// meets it, the game's own file and the engine's shared one alike; a write sets it aside whole.
TEST_F(GameScriptFunctionsTest, ARegistryFileThatCannotBeReadIsNamedWithWhy)
{
    // In the second line the quoted name, the equals sign and the opening quote take seven columns
    // and "caf" three more, so the lone byte 0xE9 stands in column 11, as the message says.
    const std::string latin1 = "[HKEY_CURRENT_USER\\Software\\Corvane Games\\Game\\Options]\n\"P\" = \"caf\xE9\"\n";
    std::ofstream(GameRegistryFile(), std::ios::binary) << latin1;
    std::ofstream(registry->GetFile(), std::ios::binary) << latin1;
    const std::string why = "\" line 2, column 11: the byte 0xE9 is not UTF-8; save the text as UTF-8";
    const std::string gameLine = "Registry file \"" + GameRegistryFile() + why;
    const std::string engineLine = "Registry file \"" + registry->GetFile() + why;
    // The two flags say which files a call reads. Reading a game key looks in the game's own file
    // and then in the shared one, writing touches the game's file alone, and the install path and
    // region come from the shared one. The two reading rows must stay before the write, which
    // replaces the damaged game file.
    const struct {
        const char* chunk;
        const char* expected;
        bool game;
        bool engine;
    } cases[] = {
        {"RegistryGetValue('Game\\\\Options', 'P')", "nil", true, true},
        {"RegistryKeyExists('Game\\\\Options')", "false", true, true},
        {"RegistrySetValue('Game\\\\Options', 'P', 'new')", "", true, false},
        {"InstallGetPath('Lantern')", "nil", false, true},
        {"RegionGetGeo() ~= nil", "true", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        console.Clear();
        EXPECT_EQ(Run(std::string("return ") + c.chunk), c.expected);
        // Exactly one line per file and call: a call that opens the same file several times must
        // not repeat itself.
        EXPECT_EQ(console.Count(gameLine), c.game ? 1u : 0u);
        EXPECT_EQ(console.Count(engineLine), c.engine ? 1u : 0u);
    }
    // The write kept the game's file whole under another name and began a fresh one; the engine's
    // shared file, only read, is as it was.
    EXPECT_EQ(ReadHost(GameRegistryFile() + ".damaged"), latin1);
    EXPECT_NE(RegistryText().find("\"P\" = \"new\""), std::string::npos) << RegistryText();
    EXPECT_EQ(ReadHost(registry->GetFile()), latin1);
}

// Whatever another program puts at the game's registry name that is no plain file (a link, to a
// device or out of the folder, a socket, a pipe, a folder) is set aside at the first write, never
// followed, and the game's values then read back; every call that meets it says so in one line.
TEST_F(GameScriptFunctionsTest, WhatAnotherProgramPutsAtTheRegistrysNameIsSetAside)
{
    // Lies beside the user folder, where a link can lead but the game's registry has no business
    // writing.
    const std::string outside = UserFolder() + "/../outside.cfg";
    const struct {
        const char* kind;
        std::function<void(const std::string&)> plant;
    } plants[] = {
        {"a link to a device", [](const std::string& file) { symlink("/dev/zero", file.c_str()); }},
        {"a link out of the folder", [&](const std::string& file) { symlink(outside.c_str(), file.c_str()); }},
        {"a socket", [](const std::string& file) {
             // Bound by its last name from its folder: the whole path may be too long for an address.
             const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const size_t cut = file.find_last_of('/');
             ASSERT_EQ(chdir(file.substr(0, cut).c_str()), 0);
             // Binding a Unix socket creates its name in the file system, and closing the
             // descriptor does not remove it, so the socket file stays behind for the registry to
             // meet.
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.substr(cut + 1).c_str());
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
             // The working directory belongs to the whole process, so it is put back through the
             // descriptor opened before the change.
             EXPECT_EQ(fchdir(here), 0);
             close(here);
         }},
        {"a pipe", [](const std::string& file) { mkfifo(file.c_str(), 0600); }},
        {"a folder", [](const std::string& file) { std::filesystem::create_directories(file + "/inside"); }},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.kind);
        // Each round begins without the file set aside in the round before, and without the plain
        // registry file that round's write created. Removing a link this way removes the link
        // itself and not what it points to.
        std::filesystem::remove_all(GameRegistryFile() + ".damaged");
        std::filesystem::remove_all(GameRegistryFile());
        std::ofstream(outside) << "another program's file";
        plant.plant(GameRegistryFile());
        console.Clear();
        EXPECT_EQ(Run("return RegistryGetValue('Game\\Options', 'P')"), "nil");
        // The read already finds something that is no plain file and says so once, but leaves it
        // in place; it is the write that moves it.
        EXPECT_EQ(console.Lines().size(), 1u);
        console.Clear();
        Run("RegistrySetValue('Game\\Options', 'P', 'mine')");
        EXPECT_EQ(console.Count("set aside as \"" + GameRegistryFile() + ".damaged\""), 1u);
        EXPECT_EQ(console.Lines().size(), 1u);
        console.Clear();
        // After the write the name holds an ordinary file, so the value reads back and nothing
        // more is reported.
        EXPECT_EQ(Run("return RegistryGetValue('Game\\Options', 'P')"), "mine");
        EXPECT_EQ(console.Lines().size(), 0u);
        // The link rows depend on this check: a write that went through the link would have
        // changed the other file's text.
        EXPECT_EQ(ReadHost(outside), "another program's file");
    }
}

// Each game's keys live in its own user-data folder: a key of the same path in the shared store
// (another game's, or one an installer wrote) is read until the game writes its own, and is never
// changed by it.
TEST_F(GameScriptFunctionsTest, AGamesRegistryKeysAreItsOwn)
{
    const char* key = "Software\\Corvane Games\\Other\\Options";
    // Puts the value into the shared store directly, as another program would. The script sees it
    // at first because the game has no key of that path yet.
    ASSERT_EQ(registry->WriteString(os::RegistryHive::CurrentUser, key, "Value", "theirs"), os::OsError::Ok);
    EXPECT_EQ(Run("return RegistryGetValue('Other\\\\Options', 'Value')"), "theirs");
    Run("RegistrySetValue('Other\\\\Options', 'Value', 'mine')");
    EXPECT_EQ(Run("return RegistryGetValue('Other\\\\Options', 'Value')"), "mine");
    std::string stored;
    // Read from the shared store again: the game's own value hides the other for its scripts
    // without replacing it.
    ASSERT_EQ(registry->ReadString(os::RegistryHive::CurrentUser, key, "Value", stored), os::OsError::Ok);
    EXPECT_EQ(stored, "theirs");
    EXPECT_NE(RegistryText().find("mine"), std::string::npos);
}

// Values that would grow the file past what it is read back with are refused, each with a line;
// everything written before still reads back.
TEST_F(GameScriptFunctionsTest, AFullRegistryRefusesTheWriteAndStaysReadable)
{
    // The limit is 1 MB, or 1048576 bytes. With 8000 characters and more each, about 131 values
    // fit, so the last of the 140 are certain to be refused, while the first ones are stored.
    Run("RegistrySetValue('Game\\\\Full', 'First', 'kept')\n"
        "big = string.rep('v', 8000)\n"
        "for i = 1, 140 do RegistrySetValue('Game\\\\Full', 'Value' .. i, big .. i) end");
    EXPECT_GE(console.Count("RegistrySetValue: the game's registry file \"" + GameRegistryFile() + "\" is full"), 1u);
    EXPECT_LE(std::filesystem::file_size(GameRegistryFile()), uintmax_t(1) << 20);
    EXPECT_EQ(RegistryText().find("\"Value140\""), std::string::npos);
    // The closing quote is part of the search, since without it "Value10" and its like would also
    // match.
    EXPECT_NE(RegistryText().find("\"Value1\""), std::string::npos);
    // The key written before the file filled up is read through the script function, which shows
    // that the file as a whole is still accepted.
    EXPECT_EQ(Run("return RegistryGetValue('Game\\\\Full', 'First')"), "kept");
}

// Read as every text is: in each form an editor saves, as UTF-8 with LF line ends.
TEST_F(GameScriptFunctionsTest, TextFilesAreReadWholeWithoutTrailingLineEnds)
{
    game.Write("Pack/default/notes.txt", "first line\r\nsecond line\r\n\n");
    game.Write("Pack/default/mac.txt", "caf\xC3\xA9\rdeux\r");
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, and "caf" consists of nothing else.
    game.Write("Pack/default/marked.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\n");
    // Two bytes to a character, low byte first, after a two-byte mark. The length is given because
    // the text is full of zero bytes: 2 for the mark and 14 for seven characters make 16.
    game.Write("Pack/default/le.txt", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\r\0\n\0x\0", 16));
    game.Write("Pack/default/be.txt", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10));
    game.Write("Pack/default/latin1.txt", "one\ncaf\xE9\n");
    game.Write("Pack/default/zero.txt", std::string("before\0after", 12));
    game.Write("Pack/default/empty.txt", "");
    game.Write("secret.txt", "outside the data folders");
    // The engine is started again so that it finds the files just written, and the script state
    // that went with it has to be created anew.
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    // Line ends become LF and those at the end are dropped, however many there are. A file that
    // can't be decoded or found, a path that leaves the data folders by either kind of slash, an
    // absolute path and a missing argument all give the empty text.
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"GetTextFileContents('notes.txt')", "first line\nsecond line"},
        {"GetTextFileContents('NOTES.TXT')", "first line\nsecond line"},
        {"GetTextFileContents('mac.txt')", "caf\xC3\xA9\ndeux"},
        {"GetTextFileContents('marked.txt')", "caf\xC3\xA9"},
        {"GetTextFileContents('le.txt')", "caf\xC3\xA9\nx"},
        {"GetTextFileContents('be.txt')", "caf\xC3\xA9"},
        {"GetTextFileContents('latin1.txt')", ""},
        {"GetTextFileContents('zero.txt')", ""},
        {"GetTextFileContents('empty.txt')", ""},
        {"GetTextFileContents('missing.txt')", ""},
        {"GetTextFileContents('../secret.txt')", ""},
        {"GetTextFileContents('..\\\\..\\\\secret.txt')", ""},
        {"GetTextFileContents('/etc/passwd')", ""},
        {"GetTextFileContents('c:\\\\secret.txt')", ""},
        {"GetTextFileContents()", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
    // The empty text alone does not tell a damaged file from an empty one, so the line names the
    // place: after "caf" the byte is in column 4, and after "before" the zero byte is in column 7.
    EXPECT_EQ(console.Count("GetTextFileContents: \"latin1.txt\" line 2, column 4: the byte 0xE9 is not UTF-8; "
                            "save the text as UTF-8"),
              1u);
    EXPECT_EQ(console.Count("GetTextFileContents: \"zero.txt\" line 1, column 7: a zero byte"), 1u);
}

// A script reads at most 16 MB in one call: a larger file (2.2 and 4.3 GB, sparse here) gives the
// empty text and a line, not seconds of the frame and its size in memory, nor a part of it.
TEST_F(GameScriptFunctionsTest, ATextFilePastWhatOneCallMayReadGivesNothingAndALine)
{
    // The limit itself is still allowed: a file of exactly 16777216 bytes is read whole, and one
    // byte more is refused.
    const int64_t most = int64_t(16) << 20;
    game.Write("Pack/default/most.txt", std::string(size_t(most), 'a'));
    const struct {
        const char* name;
        // The two larger sizes pass what 32 bits can hold, signed and unsigned: 2200 MB would turn
        // negative and so look small, and 4400 MB would wrap to 304 MB.
        int64_t size;
    } large[] = {{"over.txt", most + 1}, {"past2gb.txt", int64_t(2200) << 20}, {"past4gb.txt", int64_t(4400) << 20}};
    for (const auto& l : large) {
        game.Write(std::string("Pack/default/") + l.name, "text at the start");
        // Extending the file leaves its first words in place, so a function that read just a part
        // would return text and fail the check for an empty result.
        std::filesystem::resize_file(game / (std::string("Pack/default/") + l.name), uintmax_t(l.size));
    }
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    EXPECT_EQ(Run("string.len(GetTextFileContents('most.txt'))"), std::to_string(most));
    for (const auto& l : large) {
        SCOPED_TRACE(l.name);
        console.Clear();
        EXPECT_EQ(Run(std::string("GetTextFileContents('") + l.name + "')"), "");
        EXPECT_EQ(console.Count(std::string("GetTextFileContents: \"") + l.name + "\" holds " + std::to_string(l.size) +
                                " bytes, more than the 16777216 a script may read at once; nothing is read"),
                  1u);
    }
}

TEST_F(GameScriptFunctionsTest, AZipsFilesAreFoundByTheSameNamesInEveryFileFunction)
{
    game.Write("Pack/default/readme.txt", "on disk");
    // One entry lies in a folder and one at the root of the archive, beside a plain file on disk,
    // so both ways of naming an entry can be tried.
    std::vector<ziptest::ZipEntry> entries(2);
    entries[0].name = "sub/note.txt";
    entries[0].bytes = "zipped text\n";
    entries[1].name = "top.txt";
    entries[1].bytes = "at the root";
    ASSERT_TRUE(ziptest::WriteZip(game / "Pack/default/extra.zip", entries));
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    // The folder may be written with either slash, left out, or given in another case. Both
    // functions are asked for each name, because a script that checks FileExists first relies on
    // the read finding the same file.
    for (const char* name : {"sub/note.txt", "sub\\\\note.txt", "note.txt", "SUB/NOTE.TXT", "top.txt"}) {
        SCOPED_TRACE(name);
        const std::string quoted = std::string("'") + name + "'";
        EXPECT_EQ(Run("FileExists(" + quoted + ")"), "true");
        EXPECT_NE(Run("GetTextFileContents(" + quoted + ")"), "");
    }
    EXPECT_EQ(Run("GetTextFileContents('sub/note.txt')"), "zipped text");
    EXPECT_EQ(Run("FileExists('sub/gone.txt')"), "false");
    EXPECT_EQ(Run("GetTextFileContents('sub/gone.txt')"), "");
}

TEST_F(GameScriptFunctionsTest, NoteCategoriesTakeBlackForAColourThatIsNoTable)
{
    Run("NoteAddCategory('Bugs', 'red')");
    EXPECT_TRUE(console.Contains(" Color parameter is not a lua table!"));
    const NoteCategory* bugs = FindNoteCategory(String("Bugs"));
    ASSERT_NE(bugs, nullptr);
    // The category is still added when its colour is refused, with black at full opacity in place
    // of the colour.
    EXPECT_EQ(bugs->mColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
    Run("NoteAddCategory('Ideas', {r = 0, g = 1, b = 0, a = 0.5})");
    ASSERT_NE(FindNoteCategory(String("Ideas")), nullptr);
    EXPECT_EQ(FindNoteCategory(String("Ideas"))->mColor, Color(0.0f, 1.0f, 0.0f, 0.5f));
    // The categories are kept outside the fixture, so they are cleared here and not left for later
    // tests.
    ClearNoteCategories();
}

TEST_F(GameScriptFunctionsTest, TheLanguageComesFromTheLocale)
{
    // LC_ALL comes before LANG: with fr_CA@euro in the one and German in the other the answer is
    // French. The language part alone decides, without country, encoding or modifier. The C and
    // POSIX locales, no locale and an unknown language give nil.
    const struct {
        const char* lcAll;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "de_DE.UTF-8", "German"}, {"fr_CA@euro", "de_DE.UTF-8", "French"}, {"", "en", "English"},
        {"", "C", "nil"},              {"", "POSIX", "nil"},                    {"", "", "nil"},
        {"", "xx_YY", "nil"},
    };
    for (const auto& c : cases) {
        // LC_MESSAGES is emptied too, so that a setting of the machine running the tests can't
        // decide the result.
        env.Set("LC_ALL", c.lcAll).Set("LC_MESSAGES", "").Set("LANG", c.lang);
        EXPECT_EQ(Run("GetUserSystemLanguage()"), c.expected) << c.lcAll << " " << c.lang;
    }
}

TEST_F(GameScriptFunctionsTest, RegionIdsComeFromTheSettingsOrTheirDefaults)
{
    // Nothing has been written yet, so both functions give their defaults; this must stay ahead of
    // the writes below.
    EXPECT_EQ(Run("RegionGetGeo(), RegionGetLocale()"),
              std::to_string(os::kDefaultGeoRegion) + "," + std::to_string(os::kDefaultGeoNation));
    const char* geo = "Control Panel\\International\\Geo";
    // The nation is stored as text and has to be a usable number: zero, text that does not start
    // as a number, and a value too large for 32 bits all fall back to the default.
    const struct {
        const char* nation;
        std::string expected;
    } cases[] = {{"94", "94"}, {"0", std::to_string(os::kDefaultGeoNation)},
                 {"x1", std::to_string(os::kDefaultGeoNation)}, {"9999999999", std::to_string(os::kDefaultGeoNation)}};
    for (const auto& c : cases) {
        registry->WriteString(os::RegistryHive::CurrentUser, geo, "Nation", c.nation);
        EXPECT_EQ(Run("RegionGetLocale()"), c.expected) << c.nation;
    }
    // The region is read from a dword, unlike the nation, and is a value of its own: the bad
    // nation left by the last row does not affect it.
    registry->WriteDword(os::RegistryHive::CurrentUser, geo, "Region", 10039880);
    EXPECT_EQ(Run("RegionGetGeo()"), "10039880");
}
