// The save and load script functions in a running engine: their names, returns and what they
// leave in the user folder, and a restore that comes back on the next frame.
#include "EngineFixture.h"

#include "app/RenderControl.h"
#include "resources/SaveGame.h"
#include "script/ScriptManager.h"

#include <filesystem>
#include <string>

namespace {

uint32_t sNow = 0;
uint32_t FakeTicks() { return sNow; }

class SaveLoadScriptTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        GameEngine::SetTickSource(FakeTicks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        sNow = 5000;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    void TearDown() override
    {
        GameEngine::SetTickSource(nullptr);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        EngineFixture::TearDown();
    }
    // The command's results, each as tostring gives it, joined by commas.
    static std::string Run(const char* command)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(command));
        std::string joined;
        for (const String& r : results) {
            if (&r != results.begin())
                joined += ',';
            joined += r.c_str();
        }
        return joined;
    }
    bool UserFile(const std::string& name) const { return std::filesystem::exists(UserFolder() + "/" + name); }
    void MakeUserFile(const std::string& name) const { std::ofstream(UserFolder() + "/" + name) << "save"; }
};

}  // namespace

TEST_F(SaveLoadScriptTest, SaveGameSavesUnderTheFileNamePartInTheUserFolder)
{
    EXPECT_EQ(Run("SaveGame('chapters\\\\one/First.txt')"), "First.save");
    EXPECT_TRUE(UserFile("First.save"));
    EXPECT_TRUE(console.Contains("Created \""));
    EXPECT_EQ(Run("SaveGame('second', false)"), "second.save");
    for (const char* refused : {"SaveGame('')", "SaveGame('.')", "SaveGame('saves/..')", "SaveGame('saves\\\\')",
                                "SaveGame()", "SaveGame({})"})
        EXPECT_EQ(Run(refused), "nil") << refused;
}

TEST_F(SaveLoadScriptTest, SaveGameIncrementalNumbersOnFromTheLargestSave)
{
    MakeUserFile("Chapter - 01.save");
    MakeUserFile("Chapter - 07.save");
    EXPECT_EQ(Run("SaveGameIncremental('Chapter')"), "Chapter - 08.save");
    EXPECT_TRUE(UserFile("Chapter - 08.save"));
    EXPECT_EQ(Run("SaveGameIncremental('saves/Chapter - 03.save')"), "Chapter - 09.save");
    MakeUserFile("Old Chapter - 12.save");
    EXPECT_EQ(Run("SaveGameIncremental('Chapter')"), "Chapter - 13.save");
    EXPECT_EQ(Run("SaveGameIncremental('Fresh')"), "Fresh - 01.save");
    MakeUserFile("Long - 99.save");
    EXPECT_EQ(Run("SaveGameIncremental('Long')"), "Long - 100.save");
    MakeUserFile("Huge - 99999999999999999999.save");
    EXPECT_EQ(Run("SaveGameIncremental('Huge')"), "Huge - 1000000000.save");
    EXPECT_EQ(Run("SaveGameIncremental('')"), "");
    EXPECT_EQ(Run("SaveGameIncremental('saves/..')"), "nil");
}

TEST_F(SaveLoadScriptTest, LoadAndNewGameOnlyScheduleTheLastRequest)
{
    Run("LoadGame('first')");
    EXPECT_EQ(GetFrameSkipCount(), 3);
    Run("LoadGame('second')");
    EXPECT_EQ(SaveGame::GetPendingRestore(), "second");
    Run("NewGame('')");
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    Run("NewGame('start.lua')");
    EXPECT_EQ(SaveGame::GetPendingRestore(), "start.lua");
    Run("LoadGame('')");
    EXPECT_EQ(SaveGame::GetPendingRestore(), "start.lua");
    SaveGame::SetPendingRestore(String());
}

TEST_F(SaveLoadScriptTest, TheHooksAnswerAsOnAPlatformWithoutASystemSaveInterface)
{
    const struct {
        const char* mpCommand;
        const char* mpResult;
    } cases[] = {
        {"SaveLoadHasAvailableSpace(1e12, -3)", "true"},
        {"SaveLoadHasAvailableSpace()", "true"},
        {"SaveLoadCreateBanner('x', 2)", "false"},
        {"SaveLoadGetSystemWriteOpUnderwayMessage(1) == ''", "true"},
        {"select('#', SaveLoadPreSave(1))", "0"},
        {"select('#', SaveLoadPostSave(1))", "0"},
        {"select('#', SaveLoadSetSaveDisplayName('A'))", "0"},
        {"select('#', LoadGame(''))", "0"},
        {"CacheSaveGameImage(1, 'two')", "1,two"},
        {"SaveLoadClearRuntimeProperties('a', 3)", "a,3"},
        {"select('#', GetSaveGameImage('none'))", "1"},
        {"GetSaveGameImage('none')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.mpCommand), c.mpResult) << c.mpCommand;
}

TEST_F(SaveLoadScriptTest, RemovingTheUserFilesEmptiesTheUserFolder)
{
    MakeUserFile("one.save");
    MakeUserFile("two.txt");
    Run("SaveLoadRemoveUserFiles()");
    EXPECT_FALSE(UserFile("one.save"));
    EXPECT_FALSE(UserFile("two.txt"));
}

TEST_F(SaveLoadScriptTest, ARestoredGameComesBackOnTheNextFrameWithLoadedTrue)
{
    GameEngine::GetGameWindow()->Show(true);
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    EXPECT_EQ(Run("SaveLoadGetRuntimeProperties('') == nil"), "true");
    Run("state = SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate(state, 'Chapter', 'int')");
    Run("state.Chapter = 2");
    EXPECT_EQ(Run("SaveGame('slot')"), "slot.save");
    Run("state.Chapter = 3");
    EXPECT_EQ(Run("loaded"), "false");
    Run("LoadGame('slot')");

    sNow += 16;
    GameEngine::Loop();
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    EXPECT_EQ(Run("loaded"), "true");
    EXPECT_EQ(Run("state"), "nil");  // a new script state
    EXPECT_EQ(Run("SaveLoadGetRuntimeProperties('state.prop').Chapter"), "2");
}

TEST_F(SaveLoadScriptTest, ScriptsKeepTheirStateInTheKeysOfARunTimeSet)
{
    Run("state = SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate(state, 'Name', 'String', 'Ada')");
    Run("PropertyCreate(state, 'Seen', 'bool')");
    Run("PropertyCreate('state.prop', 'Chapter', 'int', 4)");
    EXPECT_EQ(Run("state.Name, state.Seen, state.Chapter"), "Ada,false,4");
    Run("state.Name = 'Bo'; state.Seen = true; state.Chapter = 5.9");
    EXPECT_EQ(Run("state.Name, state.Seen, state.Chapter"), "Bo,true,5");
    Run("PropertyCreate(state, 'Chapter', 'int')");
    EXPECT_EQ(Run("state.Chapter"), "0");

    Run("PropertyCreate(state, 'Odd', 'NoSuchType')");
    EXPECT_TRUE(console.Contains("Type name \"NoSuchType\" is invalid."));
    EXPECT_EQ(Run("state.Odd"), "nil");
    Run("state.Missing = 1");
    EXPECT_TRUE(console.Contains("Key \"UNKNOWN\" not found in property set"));
}
