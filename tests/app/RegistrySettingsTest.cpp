#include "app/GameEngine.h"
#include "app/RegistrySettings.h"

#include "os/Registry.h"
#include "platform/os/TempFolder.h"

#include <gtest/gtest.h>

class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry = std::make_unique<os::Registry>(folder / "registry.cfg");
        SetRegistryForEngine(registry.get());
        GameEngine::SetExecutablePath("/games/demo/zarn");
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
