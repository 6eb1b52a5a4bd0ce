// The tool database as the engine sees it: no connection, the local-only preference, quote
// escaping within its buffer, the default settings file and the setting names.
#include "EngineFixture.h"

#include "app/preferences/EngineSettingNames.h"
#include "app/preferences/ToolDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result starts with a text of its own, so the row with an empty input also shows that
// EscapeQuotes replaces what was there instead of leaving or extending it.
std::string Escaped(const std::string& text)
{
    String result("left over");
    ToolDatabase::EscapeQuotes(String(text.c_str()), result);
    return result.c_str();
}

TEST(ToolDatabase, QuotesAreDoubledWithinTheBuffer)
{
    // The long rows pin down the limit. Plain characters stop at 4094, but a quote met after 4093
    // characters is still written as a pair, which gives 4095. After 4094 characters a quote is
    // left out whole, and of two quotes after 4092 only the first gets in, as a pair ending at
    // 4094. A pair is never cut in half, as a single quote would no longer be escaped.
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"O'Brien", "O''Brien"},
        {"", ""},
        {"''", "''''"},
        {std::string(5000, 'a'), std::string(4094, 'a')},
        {std::string(4093, 'a') + "'", std::string(4093, 'a') + "''"},
        {std::string(4094, 'a') + "'", std::string(4094, 'a')},
        {std::string(4092, 'a') + "''", std::string(4092, 'a') + "''"},
    };
    for (const auto& c : cases) {
        const std::string got = Escaped(c.text);
        // The sizes are compared as well, since a difference of one character is hard to see in
        // two printed texts of four thousand.
        EXPECT_EQ(got.size(), c.escaped.size()) << c.text.substr(0, 20);
        EXPECT_EQ(got, c.escaped) << c.text.substr(0, 20);
        EXPECT_LE(got.size(), 4095u);
    }
    ToolDatabase::ReleaseBuffers();
    EXPECT_EQ(Escaped("it's"), "it''s") << "the buffer is made again after a release";
    ToolDatabase::ReleaseBuffers();
}

TEST(ToolDatabase, ThereIsNeverAConnection)
{
    EXPECT_FALSE(ToolDatabase::IsOpen());
    EXPECT_FALSE(ToolDatabase::HasConnection());
    // Update must not open anything: the connection is asked for again right after it.
    ToolDatabase::Update();
    EXPECT_EQ(ToolDatabase::GetConnection(), nullptr);

    // Set before Initialize so that the empty text read below shows that Initialize resets it.
    ToolDatabase::SetFirstText(String("first"));
    ToolDatabase::Initialize();
    EXPECT_TRUE(ToolDatabase::HasWorkBuffers());
    EXPECT_STREQ(ToolDatabase::GetFirstText().c_str(), "");
    EXPECT_EQ(ToolDatabase::GetIdentifier(), -1);
    EXPECT_FALSE(ToolDatabase::HasBothNumbers());
    EXPECT_EQ(ToolDatabase::GetFirstNameCount(), 0);
    // With a count of 0 even index 0 is out of range. Both this and the negative index below must
    // answer with an empty text.
    EXPECT_STREQ(ToolDatabase::GetFirstName(0).c_str(), "");
    EXPECT_STREQ(ToolDatabase::GetSecondName(-3).c_str(), "");
    ToolDatabase::ReleaseBuffers();
    EXPECT_FALSE(ToolDatabase::HasWorkBuffers());
}

TEST(ToolDatabase, SettingNamesKeepTheirSpellingAndOrder)
{
    // The order counts as much as the spelling, because the names are also reached by position, as
    // names[5] is below.
    const std::vector<std::string> expected = {
        "SQL Database Name", "SQL User Name",       "SQL Password",        "SQL Port",
        "SQL Server Name",   "SQL Use Only Local Database", "SSH Tunnel Username", "SSH Tunnel Password",
        "SSH Tunnel Host",   "localhost",           "SSH Tunneling Enabled", "SSH Tunneled Server Name",
    };
    size_t count = 0;
    const String* const* names = ToolDatabase::GetSettingNames(count);
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(names[i]->c_str()), expected[i]);
    // Compares addresses, not texts: the table has to point at the engine's own String, and a
    // second object with the same spelling would fail.
    EXPECT_EQ(names[5], &EngineSettingNames::kSQLUseOnlyLocalDatabase) << "one object for the engine's own key";
}

TEST(EngineSettingNames, EveryNameKeepsItsSpelling)
{
    // "Screenshot resolution" is listed twice on purpose: two separate name objects share that
    // text, and the last check of this test keeps them apart.
    const std::vector<std::string> expected = {
        "Volume Master", "Volume Music", "Volume Sound", "Volume Voice", "Volume Ambient", "Audio Mix Master",
        "Audio Mix Music", "Audio Mix Sound", "Audio Mix Voice", "Audio Mix Ambient", "Game Language Database",
        "Open Localizations", "Enable Subtitles", "Timed Text Min Seconds", "Timed Text Seconds Per Letter",
        "Chore Agent Group Filter Includes Nonskeleton", "Dialog Debugging Mode", "Quantize FPS", "Quantize Noise",
        "Usage Launch Count", "Usage Shutdown Count", "Usage Session Execution Time", "Usage Total Execution Time",
        "Note User Name", "Note Current Category", "Note Filter By Category", "Note Editor Position",
        "SQL Use Only Local Database", "Sound Mode", "Compress Animations", "Encrypt MetaStreams",
        "ROM Runtime Load", "ROM Error Dialog Resource", "ROM Error Title", "ROM Error Message",
        "ROM Pack Subdirectory", "User space as archive", "User data in My Documents",
        "Disable development folders", "Screenshot resolution", "Screenshot resolution",
        "Script Request System Reset Hardware", "Use New Selection Dialogs", "ContextMenu - Text to Function Map",
        "Enter", "EnginePostUpdate",
    };
    size_t count = 0;
    const String* const* names = EngineSettingNames::GetAll(count);
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(names[i]->c_str()), expected[i]) << i;
    EXPECT_NE(&EngineSettingNames::kScreenshotResolution, &EngineSettingNames::kScreenshotResolutionTool);
}

// A suite of its own for the tests that start an engine; those above use none.
class ToolDatabaseEngine : public EngineFixture {};

TEST_F(ToolDatabaseEngine, TheLocalOnlyPreferenceIsFalseUntilSet)
{
    // Asked before Initialize, when there is no preference set to look in; the answer still has to
    // be false.
    EXPECT_FALSE(GetPrefSQLUseOnlyLocalDatabase()) << "no preferences";
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_FALSE(GetPrefSQLUseOnlyLocalDatabase()) << "no key";
    // The key is written out here instead of taken from EngineSettingNames, so a changed spelling
    // of the constant would make the next check fail.
    GameEngine::GetPrefs()->SetValue("SQL Use Only Local Database", true);
    EXPECT_TRUE(GetPrefSQLUseOnlyLocalDatabase());
    // Stores false under the existing key, which shows that the value decides and not merely the
    // key being there.
    GameEngine::GetPrefs()->SetValue("SQL Use Only Local Database", false);
    EXPECT_FALSE(GetPrefSQLUseOnlyLocalDatabase());
}

TEST_F(ToolDatabaseEngine, TheDefaultSettingsFileHoldsOnlyTheLocalOnlySwitch)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    FileSysBase* fs = FileSysBase::Get();
    ASSERT_NE(fs, nullptr);
    home.MakeFolder("tool");
    // A local object that the file system gets by pointer, so it has to be taken out again before
    // this test returns.
    DirectoryWin32 tool(String("c:\\tool\\"), String((home / "tool").c_str()));
    fs->AddDirectory(&tool, false);
    // Slot 3 is where WriteDefaultSettings looks for the tool folder. What it held is kept here
    // and put back below; otherwise the slot would go on pointing at the local directory.
    FileSys_Directory* before = fs->GetSpecialDirectory(3);
    fs->SetSpecialDirectory(3, nullptr);
    EXPECT_FALSE(ToolDatabase::WriteDefaultSettings()) << "no tool folder, no file";
    fs->SetSpecialDirectory(3, &tool);
    ASSERT_TRUE(ToolDatabase::WriteDefaultSettings());
    fs->SetSpecialDirectory(3, before);
    fs->RemoveDirectoryA(&tool);

    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(home / "tool/Preferences/tool_sql.prop", written));
    const auto keys = written.GetLocalKeys();
    ASSERT_EQ(keys.size(), 1u);
    // The fallback is false, so true can only have come from the file.
    EXPECT_TRUE(written.Get<bool>("SQL Use Only Local Database", false));
    // Searches the raw bytes too, so that a password name would be found even where the key list
    // does not show it.
    const std::string raw = ReadHost(home / "tool/Preferences/tool_sql.prop");
    EXPECT_EQ(raw.find("Password"), std::string::npos);
}

}  // namespace
