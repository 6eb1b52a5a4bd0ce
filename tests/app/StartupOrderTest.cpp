#include "EngineFixture.h"

#include <string>
#include <vector>

namespace {

void RecordStartup(std::vector<std::string>& log)
{
    StartupSeams& s = StartupSeams::Get();
    auto rec = [&log](const char* name) { return [&log, name] { log.push_back(name); }; };
    s.CreateNodePool = rec("CreateNodePool");
    s.InitializeTypes = rec("InitializeTypes");
    s.InitDirectInput = rec("InitDirectInput");
    s.CreateDefaultPlatformInputMapper = rec("CreateDefaultPlatformInputMapper");
    s.InitGlobalArchives = [&log](const String&) { log.push_back("InitGlobalArchives"); };
    s.LoadAgentModuleDefaults = rec("LoadAgentModuleDefaults");
    s.InitRuntimeDialogLogic = rec("InitRuntimeDialogLogic");
    s.RegisterStartupCommands = rec("RegisterStartupCommands");
    s.LoadRuntimeGameLogicProps = rec("LoadRuntimeGameLogicProps");
    s.LoadDialogElementDefaults = rec("LoadDialogElementDefaults");
    s.StartRenderDriver = [&log] {
        log.push_back("StartRenderDriver");
        return true;
    };
    s.CreateRenderDevice = [&log](GameWindow&) {
        log.push_back("CreateRenderDevice");
        return true;
    };
    s.InitializeAudio = [&log] {
        log.push_back("InitializeAudio");
        return true;
    };
    s.ScriptManagerInitialize = rec("ScriptManagerInitialize");
    s.DlgManagerInitialize = rec("DlgManagerInitialize");
}

void RecordShutdown(std::vector<std::string>& log)
{
    ShutdownSeams& s = ShutdownSeams::Get();
    auto rec = [&log](const char* name) { return [&log, name] { log.push_back(name); }; };
    s.RemoveAllScenes = rec("RemoveAllScenes");
    s.ReleaseGameLangDB = rec("ReleaseGameLangDB");
    s.DeactivateAllInputMappers = rec("DeactivateAllInputMappers");
    s.KillAllPlaybackControllers = rec("KillAllPlaybackControllers");
    s.ReleaseTextureHandles = rec("ReleaseTextureHandles");
    s.DeleteStartupCommands = rec("DeleteStartupCommands");
    s.ClearAllDialogs = rec("ClearAllDialogs");
    s.ScriptManagerShutdown = rec("ScriptManagerShutdown");
    s.ReleaseActingPaletteRuntime = rec("ReleaseActingPaletteRuntime");
    s.ShutdownDialogs = rec("ShutdownDialogs");
    s.ReleaseRuntimeGameLogicProps = rec("ReleaseRuntimeGameLogicProps");
    s.PurgeUnreferencedControllers = rec("PurgeUnreferencedControllers");
    s.ReleaseAgentModuleDefaults = rec("ReleaseAgentModuleDefaults");
    s.ClearSaveGameState = rec("ClearSaveGameState");
    s.PurgeObjectCache = rec("PurgeObjectCache");
    s.ReleaseRenderDevice = rec("ReleaseRenderDevice");
    s.ShutdownAudio = rec("ShutdownAudio");
    s.DestroyNodePool = rec("DestroyNodePool");
    s.DeleteNotesAndMail = rec("DeleteNotesAndMail");
    s.ReleaseGlobalArchives = rec("ReleaseGlobalArchives");
}

// A restart keeps the device (nullptr); the final stop releases it.
std::vector<std::string> ShutdownOrder(const char* deviceStep)
{
    std::vector<std::string> order = {
        "RemoveAllScenes", "ReleaseGameLangDB", "DeactivateAllInputMappers", "KillAllPlaybackControllers",
        "ReleaseTextureHandles", "DeleteStartupCommands", "ClearAllDialogs", "ScriptManagerShutdown",
        "ReleaseActingPaletteRuntime", "ShutdownDialogs", "ReleaseRuntimeGameLogicProps",
        "PurgeUnreferencedControllers", "ReleaseAgentModuleDefaults", "ClearSaveGameState",
        "PurgeUnreferencedControllers", "PurgeObjectCache"};
    if (deviceStep != nullptr)
        order.push_back(deviceStep);
    for (const char* step : {"PurgeObjectCache", "ShutdownAudio", "DestroyNodePool", "DeleteNotesAndMail",
                             "ReleaseGlobalArchives"})
        order.push_back(step);
    return order;
}

}  // namespace

TEST_F(EngineFixture, StartUpAndShutdownCallTheSubsystemsInTheirOrder)
{
    std::vector<std::string> log;
    RecordStartup(log);
    RecordShutdown(log);
    const std::vector<std::string> startup = {
        "CreateNodePool", "InitializeTypes", "InitDirectInput", "CreateDefaultPlatformInputMapper",
        "InitGlobalArchives", "LoadAgentModuleDefaults", "InitRuntimeDialogLogic",
        "RegisterStartupCommands", "LoadRuntimeGameLogicProps", "LoadDialogElementDefaults", "StartRenderDriver",
        "CreateRenderDevice",
        "InitializeAudio", "ScriptManagerInitialize", "DlgManagerInitialize"};
    // The recorders fill none of the seams those steps fill, so start-up goes through every step
    // and then refuses to run.
    EXPECT_FALSE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(log, startup);

    log.clear();
    GameEngine::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(log, ShutdownOrder(nullptr));

    // A restart keeps the window and its device: no device is made again.
    log.clear();
    EXPECT_FALSE(GameEngine::Initialize(nullptr));
    std::vector<std::string> again = startup;
    for (const char* step : {"StartRenderDriver", "CreateRenderDevice"})
        again.erase(std::find(again.begin(), again.end(), step));
    EXPECT_EQ(log, again);

    log.clear();
    GameEngine::Shutdown();
    EXPECT_EQ(log, ShutdownOrder("ReleaseRenderDevice"));
}

TEST_F(EngineFixture, TheFatalStartUpMessagesNameWhatThisEngineNeeds)
{
    EXPECT_NE(std::string(GameEngine::GetFatalStartupMessage(0)).find("Could not initialize OpenGL 3.3."), std::string::npos);
    EXPECT_EQ(std::string(GameEngine::GetFatalStartupMessage(1)).rfind("Could not initialize Audio Hardware.", 0), 0u);
    EXPECT_EQ(std::string(GameEngine::GetFatalStartupMessage(2)).rfind("Could not load game data!", 0), 0u);
    EXPECT_EQ(GameEngine::GetFatalStartupMessage(3), nullptr);
}

TEST_F(EngineFixture, AFailingAudioStartEndsTheProcessWithTheAudioMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartupSeams::Get().InitializeAudio = [] { return false; };
    EXPECT_EXIT(GameEngine::Initialize(nullptr), ::testing::ExitedWithCode(1), "Could not initialize Audio Hardware");
}
