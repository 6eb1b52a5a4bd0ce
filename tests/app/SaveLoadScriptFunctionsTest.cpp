// The save and load script functions in a running engine: their names, returns and what they
// leave in the user folder, and a restore that comes back on the next frame.
#include "EngineFixture.h"

#include "app/RenderControl.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"
#include "resources/SaveGameLinks.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/ScriptManager.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

uint32_t sSaveLoadNow = 0;
uint32_t SaveLoadTicks() { return sSaveLoadNow; }

class SaveLoadScriptTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        GameEngine::SetTickSource(SaveLoadTicks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        sSaveLoadNow = 5000;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        // As after the boot script ran: a save names the script that a restore starts again.
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    }
    void TearDown() override
    {
        GameEngine::SetTickSource(nullptr);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        EngineFixture::TearDown();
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
    EXPECT_EQ(console.Count("SaveGame: \"chapters\\one/First.txt\" names a folder, which a save cannot have; it is "
                            "saved as \"First.save\" in the user-data folder."),
              1u);
    // Out of the user-data folder: saved inside it all the same, and said.
    console.Clear();
    EXPECT_EQ(Run("SaveGame('../escape')"), "escape.save");
    EXPECT_TRUE(UserFile("escape.save"));
    EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/../escape.save"));
    EXPECT_EQ(console.Count("SaveGame: \"../escape\" names a folder, which a save cannot have; it is saved as "
                            "\"escape.save\" in the user-data folder."),
              1u);
    console.Clear();
    EXPECT_EQ(Run("SaveGame('second', false)"), "second.save");
    EXPECT_EQ(console.Count("names a folder"), 0u);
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
    EXPECT_EQ(console.Count("SaveGameIncremental: \"saves/Chapter - 03.save\" names a folder"), 1u);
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

    sSaveLoadNow += 16;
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
    EXPECT_TRUE(console.Contains("Key \"Missing\" not found in property set"));
}

TEST_F(SaveLoadScriptTest, TheStartUpFillsEverySaveLink)
{
    const SaveGameLinks& links = GetSaveGameLinks();
    const std::pair<const char*, bool> filled[] = {
        {"EnableExitActions", links.EnableExitActions != nullptr},
        {"StorageAccess", links.StorageAccess != nullptr},
        {"SavePrefsFiles", links.SavePrefsFiles != nullptr},
        {"GetCurrentScriptName", links.GetCurrentScriptName != nullptr},
        {"QueueScript", links.QueueScript != nullptr},
        {"ScriptExists", links.ScriptExists != nullptr},
        {"ShutdownScripts", links.ShutdownScripts != nullptr},
        {"ClearAllDialogs", links.ClearAllDialogs != nullptr},
        {"RemoveAllScenes", links.RemoveAllScenes != nullptr},
        {"KillAllControllers", links.KillAllControllers != nullptr},
        {"PurgeUnreferencedControllers", links.PurgeUnreferencedControllers != nullptr},
        {"ForEachAgent", links.ForEachAgent != nullptr},
        {"FindAgent", links.FindAgent != nullptr},
        {"FindAttachNode", links.FindAttachNode != nullptr},
        {"SetAgentLocalTransform", links.SetAgentLocalTransform != nullptr},
        {"AttachAgentTo", links.AttachAgentTo != nullptr},
        {"GetImageType", links.GetImageType != nullptr},
        {"ImageHasData", links.ImageHasData != nullptr},
        {"ClearImage", links.ClearImage != nullptr},
        {"CaptureScreen", links.CaptureScreen != nullptr},
    };
    for (const auto& [name, isFilled] : filled)
        EXPECT_TRUE(isFilled) << name;
}

TEST_F(SaveLoadScriptTest, AnAgentsPlaceAndWhatItHangsFromComeBackFromASave)
{
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    Ptr<Agent> crate = Agent::Create(String("Crate"), nullptr);
    Ptr<Agent> cup = Agent::Create(String("Cup"), nullptr);
    ASSERT_TRUE(crate && cup);
    Agent::SetupPendingAgents();
    const Quaternion turned(0.0f, 0.6f, 0.0f, 0.8f);
    crate->mpNode->SetLocalPosition(Vector3(3, 0, 7));
    crate->mpNode->SetLocalRotation(turned);
    ASSERT_TRUE(cup->mpNode->AttachTo(crate->mpNode.Get(), false));
    cup->mpNode->SetLocalPosition(Vector3(0, 1, 0));
    ASSERT_EQ(Run("SaveGame('agents')"), "agents.save");

    // The game goes on: the crate is moved and the cup taken off it.
    crate->mpNode->SetLocalPosition(Vector3(0.5f, 0, 2));
    crate->mpNode->SetLocalRotation(Quaternion());
    cup->mpNode->DetachFromParent(false);
    cup->mpNode->SetLocalPosition(Vector3(5, 5, 5));

    SaveGame::SetPendingRestore(String("agents"));
    ASSERT_TRUE(SaveGame::ProcessPendingRestore());
    // The restored game's script makes its agents again; the set-up pass puts them back.
    Agent::Destroy(cup);
    Agent::Destroy(crate);
    crate = Agent::Create(String("Crate"), nullptr);
    cup = Agent::Create(String("Cup"), nullptr);
    ASSERT_TRUE(crate && cup);
    Agent::SetupPendingAgents();
    EXPECT_EQ(crate->mpNode->mLocalTransform.mTrans, Vector3(3, 0, 7));
    EXPECT_EQ(crate->mpNode->mLocalTransform.mRot, turned);
    EXPECT_EQ(cup->mpNode->mpParent, crate->mpNode.Get());
    EXPECT_EQ(cup->mpNode->mLocalTransform.mTrans, Vector3(0, 1, 0));
    EXPECT_EQ(crate->GetWorldPosition(), Vector3(3, 0, 7));
    Agent::Destroy(cup);
    Agent::Destroy(crate);
}

// A restored game makes its agents again one at a time, each set up on its own, as a script's
// AgentCreate does. Every one comes back where it stood, whatever the case of its name or
// whether it took the name by a rename, and each pass looks up only the agents named since the
// pass before: the lookups grow with the agents, not with the agents times the waiting records.
TEST_F(SaveLoadScriptTest, AgentsMadeOneByOneAfterARestoreComeBackWithLookupsInProportion)
{
    constexpr int kAgents = 400;
    const auto name = [](int i) { return String(("Prop" + std::to_string(i)).c_str()); };
    std::vector<Ptr<Agent>> agents;
    for (int i = 0; i < kAgents; ++i) {
        agents.push_back(Agent::Create(name(i), nullptr));
        ASSERT_TRUE(agents.back());
    }
    Agent::SetupPendingAgents();
    for (int i = 0; i < kAgents; ++i)
        agents[i]->mpNode->SetLocalPosition(Vector3(float(i), 1, 0));
    ASSERT_EQ(Run("SaveGame('many')"), "many.save");

    SaveGame::SetPendingRestore(String("many"));
    ASSERT_TRUE(SaveGame::ProcessPendingRestore());
    for (Ptr<Agent>& agent : agents)
        Agent::Destroy(agent);
    agents.clear();

    SaveGameLinks& links = GetSaveGameLinks();
    const auto findAgent = links.FindAgent;
    int lookups = 0;
    links.FindAgent = [&](const String& agentName) {
        ++lookups;
        return findAgent(agentName);
    };
    for (int i = 0; i < kAgents; ++i) {
        String made = name(i);
        if (i == 7)
            made = "PROP7";  // agents are found whatever the case of their names
        if (i == 9)
            made = "Stand-in";  // takes its saved name by a rename before the next pass
        if (i == 10) {
            EXPECT_EQ(agents[9]->mpNode->mLocalTransform.mTrans, Vector3(0, 0, 0));
            agents[9]->SetName(name(9));
        }
        agents.push_back(Agent::Create(made, nullptr));
        ASSERT_TRUE(agents.back());
        Agent::SetupPendingAgents();
    }
    links.FindAgent = findAgent;

    for (int i = 0; i < kAgents; ++i)
        EXPECT_EQ(agents[i]->mpNode->mLocalTransform.mTrans, Vector3(float(i), 1, 0)) << i;
    // The first pass looks at every waiting record, each later one at its new agent's name.
    EXPECT_LE(lookups, 3 * kAgents);
    for (Ptr<Agent>& agent : agents)
        Agent::Destroy(agent);
}

TEST_F(SaveLoadScriptTest, ASaveTakenByTheBootScriptsTopLevelStartsTheBootScriptAgain)
{
    ScriptManager::SetCurrentScriptName(String());
    game.Write("Pack/default/_boot.lua", "saved = SaveGame('top')\n");
    ScriptManager::QueueScript(String("_boot.lua"), false);
    bool ran = false;
    ASSERT_TRUE(ScriptManager::StartQueuedScript(&ran));
    ASSERT_TRUE(ran);
    EXPECT_EQ(Run("saved"), "top.save");
    SaveGameFile::StoredSave save;
    std::string host;
    EXPECT_EQ(SaveGameFile::ReadSave(String("top.save"), save, host), SaveGameFile::Fault::None);
    EXPECT_EQ(save.mGame.mLuaDoFile, "_boot.lua");
    EXPECT_EQ(host, UserFolder() + "/top.save");
}
