/*
 * Pins the order in which the engine's start-up and shutdown reach their steps, by recording the
 * names reported through StepProbe and comparing whole lists. A StepLog collects the names and
 * gives them up when asked, so one comparison covers one Initialize or one Shutdown. The expected
 * stop list is built for two cases, a restart and a final stop. Separate tests cover the fatal
 * messages and the exit when audio does not start.
 */
#include "app/host/EngineRestart.h"
#include "EngineFixture.h"

#include "app/StepProbe.h"
#include "audio/AudioSystem.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every step start-up and shutdown report, in order: the engine's own steps run as in the game.
class StepLog {
public:
    // The probe keeps a callback that points at this object, so the log has to stay where it was
    // built for as long as it listens.
    StepLog()
    {
        StepProbe::SetForTest([this](const char* step) { mSteps.emplace_back(step); });
    }
    // Cleared before mSteps goes: a step reported later would otherwise be added to a destroyed
    // vector.
    ~StepLog() { StepProbe::SetForTest(nullptr); }
    // Leaves an empty list behind, so the next call returns just the steps reported since this
    // one.
    std::vector<std::string> Take() { return std::exchange(mSteps, {}); }

private:
    std::vector<std::string> mSteps;
};

// A restart keeps the device (nullptr); the final stop releases it.
std::vector<std::string> ShutdownOrder(const char* deviceStep)
{
    std::vector<std::string> order = {"RemoveAllScenes", "LanguageDatabase::ReleaseGameLangDB",
                                      "InputMapper::DeactivateAll", "PlaybackController::KillAll",
                                      "ReleaseTextureHandles", "DeleteStartupCommands",
                                      "DialogRuntimeServices::ClearAllDialogs", "Physics::Shutdown",
                                      "ScriptFrame::Shutdown", "ActingPaletteClass::ClearAllStatuses",
                                      "DialogRuntimeServices::ShutdownDialogs", "ReleaseGameLogicProps",
                                      "PlaybackController::PurgeUnreferenced", "AgentModules::ReleaseModuleProps",
                                      "SaveGame::Shutdown", "PlaybackController::PurgeUnreferenced",
                                      "PurgeObjectCache"};
    // The device goes between the two purges of the object cache; without it they follow each
    // other directly, giving 22 steps instead of 23.
    if (deviceStep != nullptr)
        order.push_back(deviceStep);
    for (const char* step : {"PurgeObjectCache", "ShutdownAudio", "NodePool::Destroy", "DeleteNotesAndMail",
                             "ReleaseGlobalArchives"})
        order.push_back(step);
    return order;
}

}  // namespace

TEST_F(EngineFixture, StartUpAndShutdownCallTheSubsystemsInTheirOrder)
{
    StepLog log;
    const std::vector<std::string> startup = {
        "CreateNodePool", "InitializeTypes", "InitDirectInput", "PlatformInputMapper::CreateDefault",
        "InitGlobalArchives", "AgentModules::InitModuleProps", "DialogRuntimeServices::InitRuntimeDialogLogic",
        "RegisterStartupCommands", "LoadRuntimeGameLogicProps", "DialogResource::LoadDialogElementDefaults",
        "RenderDeviceConnection::StartDriver", "RenderDeviceConnection::CreateDevice", "InitializeAudio",
        "ScriptFrame::Initialize", "DlgGraphServices::InitializeDlgManager"};
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(log.Take(), startup);

    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(log.Take(), ShutdownOrder(nullptr));

    // A restart keeps the window and its device: no device is made again.
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::vector<std::string> again = startup;
    // Both names are in the copied list, so find never returns end(), which erase must not be
    // given; 15 steps become 13.
    for (const char* step : {"RenderDeviceConnection::StartDriver", "RenderDeviceConnection::CreateDevice"})
        again.erase(std::find(again.begin(), again.end(), step));
    EXPECT_EQ(log.Take(), again);

    // No restart is requested this time, so the device is released as well.
    GameEngine::Shutdown();
    EXPECT_EQ(log.Take(), ShutdownOrder("RenderDeviceConnection::ReleaseDevice"));
}

TEST_F(EngineFixture, TheFatalStartUpMessagesNameWhatThisEngineNeeds)
{
    EXPECT_NE(std::string(GameEngine::GetFatalStartupMessage(0)).find("Could not initialize OpenGL 3.3."), std::string::npos);
    EXPECT_EQ(std::string(GameEngine::GetFatalStartupMessage(1)).rfind("Could not initialize Audio Hardware.", 0), 0u);
    EXPECT_EQ(std::string(GameEngine::GetFatalStartupMessage(2)).rfind("Could not load game data!", 0), 0u);
    // Compared as a pointer, since a std::string cannot be built from null.
    EXPECT_EQ(GameEngine::GetFatalStartupMessage(3), nullptr);
}

TEST_F(EngineFixture, AFailingAudioStartEndsTheProcessWithTheAudioMessage)
{
    // This style runs the test binary anew for the child, so the child does not inherit the
    // threads' state from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child only: a machine where no audio output starts.
    EXPECT_EXIT(
        {
            audio::AudioSystem::SetOutputRefusedForTest(true);
            GameEngine::Initialize(nullptr);
        },
        ::testing::ExitedWithCode(1), "Could not initialize Audio Hardware");
}
