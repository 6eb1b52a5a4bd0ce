// The save and load script functions in a running engine: their names, returns and what they
// leave in the user folder, and a restore that comes back on the next frame.
#include "app/host/ExitActions.h"
#include "EngineFixture.h"

#include "platform/audio/ToneFiles.h"

#include "app/preferences/PreferenceSet.h"
#include "app/window/RenderControl.h"
#include "app/saves/SaveGameConnection.h"
#include "shell/SaveGameRestore.h"
#include "render/textures/ZarnTexture.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameFile.h"
#include "joints/ScopedJoints.h"
#include "resources/ResourcesJoints.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "animation/PlaybackController.h"
#include "script/ScriptManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
        GameClock::SetTickSourceForTest(SaveLoadTicks);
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
        GameClock::SetTickSourceForTest(nullptr);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        EngineFixture::TearDown();
    }
    // A frame of the running game, then one picture on the screen.
    static void ShowAFrame()
    {
        GameEngine::GetGameWindow()->Show(true);
        sSaveLoadNow += 16;
        GameEngine::Loop();
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::EndScene();
        RenderDevice::Present();
    }
    bool UserFile(const std::string& name) const { return std::filesystem::exists(UserFolder() + "/" + name); }
    void MakeUserFile(const std::string& name) const { std::ofstream(UserFolder() + "/" + name) << "save"; }
};

}  // namespace

TEST_F(SaveLoadScriptTest, SaveGameSavesUnderTheFileNamePartInTheUserFolder)
{
    EXPECT_EQ(Run("SaveGame('chapters\\\\one/First.txt')"), "First.txt.save");
    EXPECT_TRUE(UserFile("First.txt.save"));
    EXPECT_TRUE(console.Contains("Created \""));
    EXPECT_EQ(console.Count("SaveGame: \"chapters\\one/First.txt\" names a folder, which a save cannot have; it is "
                            "saved as \"First.txt.save\" in the user-data folder."),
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
    // No name given is nil and nothing more; a name that leaves no file name is said at the
    // script's line.
    const struct {
        const char* call;
        const char* line;  // null: no line
    } refused[] = {
        {"SaveGame('')", nullptr},
        {"SaveGame()", nullptr},
        {"SaveGame({})", nullptr},
        {"SaveGame('.')", "SaveGame: \".\" names no file; a save needs a name of its own."},
        {"SaveGame('..')", "SaveGame: \"..\" names no file; a save needs a name of its own."},
        {"SaveGame('saves/..')", "SaveGame: \"saves/..\" names no file; a save needs a name of its own."},
        {"SaveGame('saves\\\\')", "SaveGame: \"saves\\\" names no file; a save needs a name of its own."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.call);
        console.Clear();
        EXPECT_EQ(Run(c.call), "nil");
        if (c.line == nullptr) {
            EXPECT_TRUE(console.Lines().empty());
            continue;
        }
        EXPECT_EQ(console.Count(c.line), 1u);
        EXPECT_EQ(console.Lines().size(), 1u);
    }
}

// A name longer than a save's file name may be is refused before anything is written, and the
// line says that it is too long and how long it may be; the longest that fits is saved.
TEST_F(SaveLoadScriptTest, ASaveNameTooLongIsSaidToBeTooLong)
{
    const std::string longest(SaveGame::kMaxFileNameBytes - 5, 'a');
    EXPECT_EQ(Run("SaveGame('" + longest + "')"), longest + ".save");
    EXPECT_TRUE(UserFile(longest + ".save"));

    for (size_t length : {longest.size() + 1, size_t(280)}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'b');
        console.Clear();
        EXPECT_EQ(Run("SaveGame('" + name + "')"), "nil");
        EXPECT_EQ(console.Count("Cannot save the game as \"" + name + ".save\": its name is too long, " +
                                std::to_string(length + 5) + " bytes where a save's file name may have 251 (\".save\" "
                                "included)."),
                  1u);
        EXPECT_EQ(console.Count("bad name"), 0u);
        for (const auto& entry : std::filesystem::directory_iterator(UserFolder()))
            EXPECT_NE(entry.path().filename().string()[0], 'b') << "something of the refused save was written";
    }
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
    EXPECT_EQ(console.Count("SaveGameIncremental: \"saves/..\" names no file; a save needs a name of its own."), 1u);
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

// What the guide says a restore keeps of what a script made in the cache only: every input map is
// let go and one made so is gone (the boot script makes it again), while a class set whose keys
// the script set stays, so that the boot script asks ResourceExists before it makes it.
TEST_F(SaveLoadScriptTest, ARestoreDropsTheInputMapsAScriptMadeAndKeepsItsClassSets)
{
    GameEngine::GetGameWindow()->Show(true);
    Run("function OnClick() end\n"
        "Create('game_input.imap', false, true)\n"
        "InputMapperAddEvent('game_input.imap', 768, 0, 'OnClick')\n"
        "InputMapperActivate('game_input.imap')\n"
        "Create('crate.prop', false, true)\n"
        "PropertyCreate('crate.prop', 'D3D Mesh', 'String')\n"
        "PropertySet('crate.prop', 'D3D Mesh', 'crate.d3dmesh')\n"
        "Create('untouched.prop', false, true)");
    ASSERT_EQ(Run("InputMapperIsActive('game_input.imap')"), "true");
    ASSERT_EQ(Run("SaveGame('slot')"), "slot.save");
    Run("LoadGame('slot')");
    sSaveLoadNow += 16;
    GameEngine::Loop();
    ASSERT_EQ(Run("loaded"), "true");
    EXPECT_EQ(Run("#InputMapperGetActiveMapperNames()"), "0");
    EXPECT_EQ(Run("ResourceExists('game_input.imap')"), "false");
    EXPECT_EQ(Run("ResourceExists('crate.prop')"), "true");
    EXPECT_EQ(Run("PropertyGet('crate.prop', 'D3D Mesh')"), "crate.d3dmesh");
    EXPECT_EQ(Run("ResourceExists('untouched.prop')"), "false");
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

// A restore ends the running game before its save comes back: a scene asked for, what plays and
// the scripts go with it.
TEST_F(SaveLoadScriptTest, ARestoreEndsTheRunningGameBeforeItsSaveComesBack)
{
    ASSERT_EQ(Run("SaveGame('before')"), "before.save");
    Scene::RequestOpen(String("hall.scene"), String());
    Ptr<PlaybackController> playing = new PlaybackController();
    playing->Play();
    ASSERT_TRUE(ScriptManager::IsInitialized());

    SaveGame::SetPendingRestore(String("before"));
    ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_TRUE(Scene::GetPendingOpenName().Empty());
    EXPECT_TRUE(playing->HasAny(PlaybackController::eDone));
    EXPECT_FALSE(playing->IsActive());
    EXPECT_FALSE(ScriptManager::IsInitialized());
    playing = nullptr;
}

// Music whose controller the game keeps in a global, as the guide shows, was not forgotten: the
// restore ends it with the scripts and says nothing of a leak; the save comes back as saved.
TEST_F(SaveLoadScriptTest, ARestoreSaysNothingOfALeakForAControllerAGlobalHolds)
{
    const tone::Bytes wav = tone::Wav(tone::Sine(220.0, 0.5, 1.0, 22050, 1), 1, 22050);
    game.Write("Pack/default/theme.wav", std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
    ASSERT_EQ(Run("music = SoundPlay('theme') ControllerSetLooping(music, true) return music ~= nil"), "true");
    ShowAFrame();
    ASSERT_EQ(Run("SaveGame('with music')"), "with music.save");
    SaveGame::SetPendingRestore(String("with music"));
    ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_FALSE(console.Contains("Possibly leaked playback controller"));
    ShowAFrame();
    EXPECT_FALSE(console.Contains("Possibly leaked playback controller"));
}

namespace {
int sWriteTicks = 0;
bool sExitEnabledWhileSaving = false;
Joint<bool()> sIsDeviceCreated;
}  // namespace

// The exit actions are lowered while a save writes (the preference files are its last step); they
// come back once it is written, and on every road out of a save that is refused.
TEST_F(SaveLoadScriptTest, ASaveLowersTheExitActionsWhileItWrites)
{
    // Each tick of the save's writes looks at the exit actions.
    sIsDeviceCreated = ResourcesJoints::Get().IsDeviceCreated;
    ScopedJoints<ResourcesJoints> joints;
    joints->IsDeviceCreated = [] {
        ++sWriteTicks;
        sExitEnabledWhileSaving = sExitEnabledWhileSaving || ExitActions::GetHardwareExitReset()->IsEnabled() ||
                                  ExitActions::GetHardwareExitManual()->IsEnabled();
        return sIsDeviceCreated();
    };
    sWriteTicks = 0;
    sExitEnabledWhileSaving = false;
    ASSERT_TRUE(ExitActions::GetHardwareExitReset()->IsEnabled());
    ASSERT_EQ(Run("SaveGame('exits')"), "exits.save");
    EXPECT_GT(sWriteTicks, 0);
    EXPECT_FALSE(sExitEnabledWhileSaving);
    EXPECT_TRUE(ExitActions::GetHardwareExitReset()->IsEnabled());
    EXPECT_TRUE(ExitActions::GetHardwareExitManual()->IsEnabled());

    // Refused before a byte is written (no script a restore could start, a name that leaves
    // nothing to save under) or by the folder: nothing is saved, and all comes back.
    ScriptManager::SetCurrentScriptName(String());
    EXPECT_EQ(Run("SaveGame('refused')"), "nil");
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    EXPECT_EQ(Run("SaveGame('saves/..')"), "nil");
    std::filesystem::create_directory(UserFolder() + "/taken.save");
    EXPECT_EQ(Run("SaveGame('taken')"), "nil");
    EXPECT_FALSE(UserFile("refused.save"));
    EXPECT_TRUE(ExitActions::GetHardwareExitReset()->IsEnabled());
    EXPECT_TRUE(ExitActions::GetHardwareExitPower()->IsEnabled());
    EXPECT_TRUE(ExitActions::GetHardwareExitChannel()->IsEnabled());
    EXPECT_TRUE(ExitActions::GetHardwareExitManual()->IsEnabled());
}

// The preference files are the last thing a save writes: a refused save leaves them as they were.
TEST_F(SaveLoadScriptTest, ThePreferencesAreWrittenByASaveThatIsWrittenAlone)
{
    const std::string prefsFile = UserFolder() + "/prefs.prop";
    const auto storedVolume = [&] {
        PreferenceSet stored;
        return ReadStoredPrefs(prefsFile, stored) ? stored.Get<int32_t>("Test Volume", -1) : -2;
    };
    Run("PropertyCreate(GetPreferences(), 'Test Volume', 'int', 3)");
    std::filesystem::create_directory(UserFolder() + "/taken.save");
    EXPECT_EQ(Run("SaveGame('taken')"), "nil");
    EXPECT_NE(storedVolume(), 3);
    ASSERT_EQ(Run("SaveGame('kept')"), "kept.save");
    EXPECT_EQ(storedVolume(), 3);
}

// A restore that cannot be made says why in one line naming the file, and the running game goes
// on untouched: its scripts, the scene it asked for, the pending request gone.
TEST_F(SaveLoadScriptTest, ARefusedRestoreSaysWhyAndLeavesTheRunningGame)
{
    MakeUserFile("junk.save");
    ScriptManager::SetCurrentScriptName(String("gone.lua"));
    ASSERT_EQ(Run("SaveGame('orphan')"), "orphan.save");
    ScriptManager::SetCurrentScriptName(String("_boot.lua"));
    const struct {
        const char* mpRequest;
        std::string mLine;
    } cases[] = {
        {"nowhere", "Cannot restore save game \"nowhere.save\": the file was not found."},
        // Only the exact extension starts a new game: in capitals it names the save "start.LUA.save".
        {"start.LUA", "Cannot restore save game \"start.LUA.save\": the file was not found."},
        {"junk", "Cannot restore save game \"" + UserFolder() + "/junk.save\": the file is not a save game."},
        {"orphan", "Cannot restore save game \"" + UserFolder() +
                       "/orphan.save\": the script it starts the game with cannot be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpRequest);
        Scene::RequestOpen(String("hall.scene"), String());
        console.Clear();
        SaveGame::SetPendingRestore(String(c.mpRequest));
        EXPECT_FALSE(SaveGameRestore::ProcessPendingRestore());
        EXPECT_EQ(console.Count("Cannot restore"), 1u);
        EXPECT_TRUE(console.Contains(c.mLine));
        EXPECT_EQ(SaveGame::GetPendingRestore(), "");
        EXPECT_TRUE(ScriptManager::IsInitialized());
        EXPECT_EQ(Scene::GetPendingOpenName(), "hall.scene");
        }
    // Nothing pending, or a request taken back: the frame's step does nothing.
    EXPECT_FALSE(SaveGameRestore::ProcessPendingRestore());
    SaveGame::SetPendingRestore(String("orphan"));
    SaveGame::SetPendingRestore(String());
    EXPECT_FALSE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_TRUE(ScriptManager::IsInitialized());
}

// A name ending in exactly "lua" starts a new game with that script: the running game ends first.
TEST_F(SaveLoadScriptTest, ANewGameEndsTheRunningGameAndStartsItsScript)
{
    game.Write("Pack/default/start.lua", "print('a game begins')\n");
    Scene::RequestOpen(String("hall.scene"), String());
    Run("state = SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate(state, 'Chapter', 'int', 2)");
    SaveGame::SetPendingRestore(String("start.lua"));
    ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    EXPECT_FALSE(ScriptManager::IsInitialized());
    EXPECT_TRUE(Scene::GetPendingOpenName().Empty());
    EXPECT_EQ(ScriptManager::GetQueuedScript(), "start.lua");
    Handle<PropertySet> state(String("state.prop"));
    ASSERT_NE(state.GetObject(), nullptr);
    EXPECT_FALSE(state->ExistKey(Symbol("Chapter"), false));
}

// A new game whose script cannot be found is refused as a save that cannot be restored is: one
// line, and the running game goes on untouched rather than being reset to run nothing.
TEST_F(SaveLoadScriptTest, ANewGameWhoseScriptCannotBeFoundLeavesTheRunningGame)
{
    Scene::RequestOpen(String("hall.scene"), String());
    Run("state = SaveLoadGetRuntimeProperties('state.prop')");
    Run("PropertyCreate(state, 'Chapter', 'int', 2)");
    console.Clear();
    ASSERT_EQ(Run("NewGame('missing_script.lua')"), "");
    EXPECT_FALSE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_EQ(console.Count("Cannot start a new game"), 1u);
    EXPECT_TRUE(console.Contains("Cannot start a new game with \"missing_script.lua\": the script cannot be found."));
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    EXPECT_TRUE(ScriptManager::IsInitialized());
    EXPECT_EQ(Scene::GetPendingOpenName(), "hall.scene");
    EXPECT_TRUE(ScriptManager::GetQueuedScript().Empty());
    EXPECT_EQ(Run("return PropertyGet(state, 'Chapter')"), "2");
}

// A save keeps the picture taken of the screen for it, and the picture comes back by the save's
// name; a save made without one has none.
TEST_F(SaveLoadScriptTest, ASaveKeepsThePictureOfTheScreenItWasTakenFrom)
{
    ShowAFrame();
    Run("CacheSaveGameImage()");
    ASSERT_EQ(Run("SaveGame('pictured')"), "pictured.save");
    EXPECT_EQ(Run("GetSaveGameImage('pictured') ~= nil"), "true");
    ASSERT_EQ(Run("SaveGame('plain', false)"), "plain.save");
    EXPECT_EQ(Run("GetSaveGameImage('plain') == nil"), "true");
}

// What the guide says of a save's picture: a save has one only once the game took one for it, and
// every save after that carries the same until the next is taken; a run without a display shows
// no frame, so nothing is taken there.
TEST_F(SaveLoadScriptTest, ASaveCarriesAPictureOnlyOnceOneWasTakenForIt)
{
    ShowAFrame();
    ASSERT_EQ(Run("SaveGame('plain')"), "plain.save");
    EXPECT_EQ(Run("GetSaveGameImage('plain') == nil"), "true");
    Run("CacheSaveGameImage()");
    ASSERT_EQ(Run("SaveGame('first')"), "first.save");
    ASSERT_EQ(Run("SaveGame('later')"), "later.save");
    EXPECT_EQ(Run("GetSaveGameImage('first') ~= nil"), "true");
    EXPECT_EQ(Run("GetSaveGameImage('later') ~= nil"), "true");
}

TEST_F(SaveLoadScriptTest, AHeadlessRunTakesNoPictureForItsSaves)
{
    if (!platform::VideoSystem::IsHeadless())
        GTEST_SKIP() << "a display shows the frames";
    GameEngine::GetGameWindow()->Show(true);
    for (int i = 0; i < 5; ++i) {
        sSaveLoadNow += 16;
        GameEngine::Loop();
    }
    Run("CacheSaveGameImage()");
    ASSERT_EQ(Run("SaveGame('headless')"), "headless.save");
    EXPECT_EQ(Run("GetSaveGameImage('headless') == nil"), "true");
}

// A save's picture read again over a damaged one leaves nothing of the picture read before.
TEST_F(SaveLoadScriptTest, ADamagedSavePictureLeavesItsTextureEmpty)
{
    ShowAFrame();
    Run("CacheSaveGameImage()");
    ASSERT_EQ(Run("SaveGame('slot')"), "slot.save");
    ASSERT_EQ(Run("GetSaveGameImage('slot') ~= nil"), "true");
    MetaClassDescription* type = GetMetaClassDescription<ZarnTexture>();
    HandleBase picture;
    picture.SetObjectByName(String("slot.") + type->mpExt, type);
    auto* texture = static_cast<ZarnTexture*>(picture.GetHandleObjectPointer());
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetD3DTexture(), nullptr);

    // The picture's bytes, between its offset and the trailer, are spoilt.
    const std::string path = UserFolder() + "/slot.save";
    std::string bytes = ReadHost(path);
    ASSERT_GT(bytes.size(), 8u);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + bytes.size() - 8, 4);
    ASSERT_GT(offset, 0u);
    ASSERT_LT(offset, bytes.size() - 8);
    std::fill(bytes.begin() + offset, bytes.end() - 8, char(0xA5));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(Run("GetSaveGameImage('slot') == nil"), "true");
    EXPECT_EQ(texture->GetD3DTexture(), nullptr);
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
    ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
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
// whether it took the name by a rename. (That each pass is handed only the records of the agents
// named since the pass before is counted in SaveGameTest.AgentsMadeOneByOneAreLookedUpInProportion.)
TEST_F(SaveLoadScriptTest, AgentsMadeOneByOneAfterARestoreComeBackWhereTheyStood)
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
    ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
    for (Ptr<Agent>& agent : agents)
        Agent::Destroy(agent);
    agents.clear();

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

    for (int i = 0; i < kAgents; ++i)
        EXPECT_EQ(agents[i]->mpNode->mLocalTransform.mTrans, Vector3(float(i), 1, 0)) << i;
    // The first pass looks at every waiting record, each later one at its new agent's name
    // (counted in SaveGameTest.AgentsMadeOneByOneAreLookedUpInProportion): none waits now.
    EXPECT_TRUE(SaveGame::BeginAgentPass().empty());
    SaveGame::EndAgentPass();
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

namespace {

// A save's name keeps its dots and gains ".save": two names never make one file, and a name a zero
// byte would cut is refused at the script's line. Saves an earlier version named by replacing the
// last extension still load by the name they were saved under.
TEST_F(SaveLoadScriptTest, SaveNamesKeepTheirDotsAndNeverShareAFile)
{
    const struct {
        const char* asked;
        const char* file;
    } named[] = {
        {"Chapter 1.1", "Chapter 1.1.save"}, {"Chapter 1.2", "Chapter 1.2.save"}, {"v2.0 final", "v2.0 final.save"},
        {".hidden", ".hidden.save"},         {"slot.save", "slot.save"},          {"Chapter 1", "Chapter 1.save"},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.asked);
        EXPECT_EQ(Run(std::string("return SaveGame([[") + n.asked + "]])"), n.file);
        EXPECT_TRUE(UserFile(n.file));
    }
    // Each is its own file: six names, six saves.
    size_t saves = 0;
    for (const auto& entry : std::filesystem::directory_iterator(UserFolder()))
        saves += entry.path().extension() == ".save" ? 1 : 0;
    EXPECT_EQ(saves, 6u);
    // Once a save of its own exists, that one is the save of the name, the earlier one aside.
    EXPECT_EQ(SaveGame::ExistingSaveFileOf(String("Chapter 1.1")), "Chapter 1.1.save");
    EXPECT_EQ(SaveGame::ExistingSaveFileOf(String("Chapter 1.3")), "Chapter 1.save");
    EXPECT_EQ(SaveGame::ExistingSaveFileOf(String("Chapter 2.1")), "Chapter 2.1.save");

    console.Clear();
    EXPECT_EQ(Run("return SaveGame('a\\0b')"), "nil");
    EXPECT_FALSE(UserFile("a.save"));
    EXPECT_FALSE(UserFile("a.save.save"));
    EXPECT_EQ(console.Count("SaveGame: the name \"a\" holds a zero byte"), 1u);
    EXPECT_EQ(Run("return SaveGameIncremental('a\\0b')"), "nil");
    EXPECT_EQ(console.Count("holds a zero byte"), 2u);
    Run("LoadGame('Chapter 1.1\\0evil')");
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    EXPECT_EQ(console.Count("holds a zero byte"), 3u);

    // A numbered save of a dotted name counts on from that name's own saves.
    EXPECT_EQ(Run("return SaveGameIncremental('Chapter 1.1')"), "Chapter 1.1 - 01.save");
    EXPECT_EQ(Run("return SaveGameIncremental('Chapter 1.1 - 01.save')"), "Chapter 1.1 - 02.save");
}

// A folder at the next numbered name is passed over as a save there would be: the numbering goes
// on past it, call after call.
TEST_F(SaveLoadScriptTest, AFolderAtANumberedSaveNameIsPassedOverAsAFileIs)
{
    std::filesystem::create_directories(UserFolder() + "/auto - 01.save");
    EXPECT_EQ(Run("return SaveGameIncremental('auto')"), "auto - 02.save");
    std::filesystem::create_directories(UserFolder() + "/auto - 03.save");
    EXPECT_EQ(Run("return SaveGameIncremental('auto')"), "auto - 04.save");
    EXPECT_EQ(Run("return SaveGameIncremental('auto')"), "auto - 05.save");
    EXPECT_TRUE(std::filesystem::is_regular_file(UserFolder() + "/auto - 05.save"));
}

TEST_F(SaveLoadScriptTest, ASaveNamedTheEarlierWayStillLoadsByItsName)
{
    // An earlier version kept "Chapter 1.1" in "Chapter 1.save".
    ASSERT_EQ(Run("return SaveGame('Chapter 1')"), "Chapter 1.save");
    EXPECT_EQ(SaveGame::ExistingSaveFileOf(String("Chapter 1.1")), "Chapter 1.save");
    EXPECT_EQ(SaveGame::ExistingSaveFileOf(String("Chapter 1")), "Chapter 1.save");
    SaveGame::SetPendingRestore(String("Chapter 1.1"));
    EXPECT_TRUE(SaveGameRestore::ProcessPendingRestore());
    EXPECT_FALSE(console.Contains("Cannot restore"));
}

}  // namespace

// Saves write the preference file only when a preference changed since it was last written, and
// SavePrefs too.
TEST_F(SaveLoadScriptTest, SavesWriteThePreferencesOnlyOnceOneChanged)
{
    const std::string prefsFile = UserFolder() + "/prefs.prop";
    const auto written = [&] {
        struct stat st {};
        return ::stat(prefsFile.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    Run("PropertyCreate(GetPreferences(), 'Test Volume', 'int', 3)");
    ASSERT_EQ(Run("SaveGame('first')"), "first.save");
    const ino_t first = written();
    ASSERT_NE(first, ino_t(0));
    ASSERT_EQ(Run("SaveGame('second')"), "second.save");
    EXPECT_EQ(written(), first);
    Run("GetPreferences()['Test Volume'] = 4");
    ASSERT_EQ(Run("SaveGame('third')"), "third.save");
    const ino_t third = written();
    EXPECT_NE(third, first);
    PreferenceSet stored;
    ASSERT_TRUE(ReadStoredPrefs(prefsFile, stored));
    EXPECT_EQ(stored.Get<int32_t>("Test Volume", -1), 4);
    ASSERT_EQ(Run("SavePrefs()"), "true");
    EXPECT_EQ(written(), third);
}

namespace {

std::string AllSaid(const ConsoleCapture& console)
{
    std::string all;
    for (const auto& line : console.Lines())
        all += line.text + "\n";
    return all;
}

}  // namespace

// A name in the user-data folder that holds no plain file is said as what it holds, in one line,
// by every reader that loads a file of the game: the script loader (dofile, loadfile) and a restore.
TEST_F(SaveLoadScriptTest, EveryReaderNamesWhatStandsAtANameThatHoldsNoFile)
{
    const std::string user = UserFolder();
    const std::string outside = home.Path() + "/outside.txt";
    std::ofstream(outside) << "return 1";
    std::ofstream(user + "/plain.txt") << "return 1";
    const struct {
        const char* mpKind;
        std::function<bool(const std::string&)> mMake;
        const char* mpSays;
    } kinds[] = {
        {"a link out", [&](const std::string& p) { return symlink(outside.c_str(), p.c_str()) == 0; },
         "is a link, or passes through one, and links are not followed"},
        {"a link inside", [&](const std::string& p) { return symlink((user + "/plain.txt").c_str(), p.c_str()) == 0; },
         "is a link, or passes through one, and links are not followed"},
        {"a link to a device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()) == 0; },
         "is a link, or passes through one, and links are not followed"},
        {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, "is a folder"},
        {"a pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "is a pipe, not a file"},
        {"a socket",
         [](const std::string& p) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             if (s < 0 || p.size() >= sizeof address.sun_path)
                 return false;
             std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
             const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(s);
             return bound;
         },
         "is a socket, not a file"},
    };
    int made = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.mpKind);
        const std::string stem = "k" + std::to_string(made++);
        if (!kind.mMake(user + "/" + stem + ".lua") || !kind.mMake(user + "/" + stem + ".save")) {
            ADD_FAILURE() << "cannot make " << kind.mpKind;
            continue;
        }
        // dofile raises the error, loadfile returns it, require lists it among the places it looked.
        for (const char* reader :
             {"select(2, pcall(dofile, '%s.lua'))", "select(2, loadfile('%s.lua'))", "select(2, pcall(require, '%s'))"}) {
            SCOPED_TRACE(reader);
            console.Clear();
            char call[128];
            std::snprintf(call, sizeof call, reader, stem.c_str());
            const std::string said = Run(std::string("return tostring(") + call + ")");
            EXPECT_NE(said.find("cannot read " + stem + ".lua: " + kind.mpSays), std::string::npos) << said;
            EXPECT_TRUE(console.Lines().empty()) << AllSaid(console);
        }
        console.Clear();
        SaveGame::SetPendingRestore(String((stem + ".save").c_str()));
        EXPECT_FALSE(SaveGameRestore::ProcessPendingRestore());
        EXPECT_EQ(console.Lines().size(), 1u) << AllSaid(console);
        EXPECT_EQ(console.Count("Cannot restore save game \"" + stem + ".save\": " + kind.mpSays + "."), 1u)
            << AllSaid(console);
    }
}
