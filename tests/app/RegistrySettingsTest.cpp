/*
 * Tests the settings an engine reads from its registry: a user's own values, the install language,
 * the save folder name and the stream cipher key. The fixture keeps a registry in a file of a
 * temporary folder, hands it to the engine as a bare pointer and takes it back before the registry
 * dies. Install values go straight into that registry through SetInstall, while user values go
 * through the engine's own setters. The cipher test also needs a stream file written under one key
 * and read under others, so the order of its steps matters.
 */
#include "app/host/GameNames.h"
#include "app/host/RegistrySettings.h"

#include "foundation/ConsoleCapture.h"
#include "meta/MetaStreamTestUtil.h"
#include "os/Registry.h"
#include "platform/os/TempFolder.h"
#include "meta/CipherKeySetting.h"

#include <cstring>

#include <gtest/gtest.h>

class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is declared before the registry, so it is destroyed after the registry whose
        // file it holds.
        registry = std::make_unique<os::Registry>(folder / "registry.cfg");
        SetRegistryForEngine(registry.get());
        // The last part of this path, "zarn", is also the last part of the key SetInstall writes
        // under; the two have to agree.
        GameNames::SetExecutablePath("/games/demo/zarn");
    }
    void TearDown() override { SetRegistryForEngine(nullptr); }
    void SetInstall(const char* name, const char* value)
    {
        registry->WriteString(os::RegistryHive::LocalMachine, "Software\\Corvane Games\\zarn", name, value);
    }
    TempFolder folder;
    std::unique_ptr<os::Registry> registry;
};

TEST_F(RegistrySettingsTest, UserSettingsReadBackAsText)
{
    String out("unchanged");
    EXPECT_FALSE(GetUserSetting("Demo", "Missing", out));
    EXPECT_STREQ(out.CStr(), "unchanged");
    ASSERT_TRUE(SetUserSettingInt("Demo", "Count", 42));
    ASSERT_TRUE(GetUserSetting("Demo", "Count", out));
    EXPECT_STREQ(out.CStr(), "42");
    const std::string longText(400, 'x');
    ASSERT_TRUE(SetUserSettingString("Demo", "Long", longText.c_str()));
    ASSERT_TRUE(GetUserSetting("Demo", "Long", out));
    EXPECT_EQ(out.Length(), 255u);
}

TEST_F(RegistrySettingsTest, InstallLanguage)
{
    // This check has to come first, since the first SetInstall below makes the key exist.
    EXPECT_FALSE(GetInstallLanguage().Empty());  // no install key: the user's language
    SetInstall("Other", "x");
    EXPECT_TRUE(GetInstallLanguage().Empty());   // a key without "Language"
    SetInstall("Language", "french");
    EXPECT_STREQ(GetInstallLanguage().CStr(), "french");
}

TEST_F(RegistrySettingsTest, SaveFolderNameIsOneFolderNameOnly)
{
    struct Case {
        const char* value;
        const char* used;
    };
    const Case cases[] = {
        {"My Game", "My Game"}, {"..", ""},       {".", ""},        {"../../etc", ""},
        {"a/b", ""},            {"a\\b", ""},     {"/abs", ""},     {"c:games", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SetInstall("SaveGameFolderName", c.value);
        EXPECT_STREQ(GetRegistrySaveFolderName().CStr(), c.used) << c.value;
    }
}

namespace {

// Writes one text with the cipher as it is keyed now; reads it back with the cipher as keyed then.
bool WriteText(const char* path, const char* text)
{
    MetaStream out;
    if (!out.Open(String(path), MetaStream::eMode_Write))
        return false;
    String s(text);
    out.SerializeString(s);
    return out.Close();
}

String ReadText(const char* name)
{
    MetaStream in;
    String s;
    if (in.Open(String(name), MetaStream::eMode_Read))
        in.SerializeString(s);
    return s;
}

}  // namespace

TEST_F(RegistrySettingsTest, TheCipherKeyComesFromTheSettingsFileAndIsNeverPrinted)
{
    streamtest::ScratchFolder scratch;
    const char* const kKey = "a key of this game's own";
    // Longer than a block of the stream (256 bytes): the first block is enciphered.
    const std::string text(600, 't');
    const char* const kText = text.c_str();
    // The text is written under this 24-character key, so the length of 55 checked below shows
    // that it has been replaced.
    ASSERT_TRUE(CipherKeySetting::Set(reinterpret_cast<const uint8_t*>(kKey), uint32_t(std::strlen(kKey))));
    ASSERT_TRUE(WriteText("c:\\save\\keyed.bin", kText));

    ConsoleCapture console;
    ApplyCipherKeySetting();  // no value: the built-in key
    EXPECT_EQ(CipherKeySetting::GetKeyLength(), 55u);
    EXPECT_NE(ReadText("keyed.bin"), kText);

    SetInstall("Cipher Key", kKey);
    ApplyCipherKeySetting();
    EXPECT_EQ(ReadText("keyed.bin"), kText);

    // A value the cipher cannot take leaves the built-in key, and is reported by its length only.
    const std::string tooLong(100, 'k');
    SetInstall("Cipher Key", tooLong.c_str());
    ApplyCipherKeySetting();
    // The key in use before this was the 24-character one, so a refused value does not leave the
    // last good key in place.
    EXPECT_EQ(CipherKeySetting::GetKeyLength(), 55u);
    EXPECT_TRUE(console.Contains("refused a key"));
    for (const ConsoleCapture::Line& line : console.Lines()) {
        EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("kkkk"), std::string::npos) << line.text;
    }
    // Reading the setting never writes it back.
    std::string stored;
    ASSERT_EQ(registry->ReadString(os::RegistryHive::LocalMachine, "Software\\Corvane Games\\zarn", "Cipher Key", stored),
              os::OsError::Ok);
    EXPECT_EQ(stored, tooLong);
    // The key is not held by the fixture, so it is put back here for the tests that follow.
    CipherKeySetting::Reset();
}
