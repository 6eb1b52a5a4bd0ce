// The localization script functions in a running engine: the open set lives in the engine's
// preferences and opening a localization makes its folder's files appear at once.
#include "EngineFixture.h"

#include "script/ScriptManager.h"

#include <string>

namespace {

class LocalizationScriptsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        game.Write("Pack/default/Localized/uncut/uncut-only.txt", "uncut");
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    static std::string Run(const char* command)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(command));
        return results.IsEmpty() ? std::string() : std::string(results[0].c_str());
    }
};

}  // namespace

TEST_F(LocalizationScriptsTest, OpeningALocalizationShowsItsFolderAtOnce)
{
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "false");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "<missing>");
    Run("LocalizationSetEnabled('UnCut', true)");
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "true");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "uncut");
    EXPECT_TRUE(console.Contains("Enabled localization: \"uncut\""));
    const PrefStringSet open = GameEngine::GetPrefs()->Get<PrefStringSet>("Open Localizations", {});
    EXPECT_EQ(open.count("uncut"), 1u);
    EXPECT_EQ(Run("table.concat(LocalizationGetAll(), ',')"), "uncut");

    Run("LocalizationClearAll()");
    EXPECT_EQ(Run("LocalizationGetEnabled('uncut')"), "false");
    EXPECT_EQ(ReadThroughChain("uncut-only.txt"), "<missing>");
    EXPECT_TRUE(GameEngine::GetPrefs()->Get<PrefStringSet>("Open Localizations", {"x"}).empty());
}
