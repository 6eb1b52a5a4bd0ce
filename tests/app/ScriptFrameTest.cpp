// The engine's script frame: scripts queued after the boot script keep their "loaded" flag, and
// one that fails is skipped without ending the run; the scripts' memory limit comes from the
// registry settings.
#include "EngineFixture.h"
#include "app/StepProbe.h"

#include "shell/ScriptFrame.h"
#include "script/ScriptManager.h"

#include <SDL.h>

namespace {

bool HasScriptError(const ConsoleCapture& console, const std::string& fragment)
{
    for (const auto& line : console.Lines())
        if (line.channel == "ScriptError" && line.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

TEST_F(EngineFixture, ScriptsQueuedLaterKeepTheirFlagAndAFailureIsOnlyReported)
{
    game.Write("Pack/default/_boot.lua", "print('boot loaded=' .. tostring(loaded))\n");
    game.Write("Pack/default/restored.lua", "print('restored loaded=' .. tostring(loaded))\n");
    game.Write("Pack/default/broken.lua", "local t = nil\nt.x = 1\n");
    game.Write("Pack/default/after.lua", "print('after loaded=' .. tostring(loaded))\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ScriptFrame::QueueScript("_boot.lua");
    // The step before the script frame is where a restored game queues its script.
    int frames = 0;
    StepProbe::SetForTest([&](const char* step) {
        if (std::string(step) != "SaveGameRestore::ProcessPendingRestore")
            return;
        ++frames;
        if (frames == 2)
            ScriptManager::QueueScript(String("restored.lua"), true);
        else if (frames == 3)
            ScriptManager::QueueScript(String("broken.lua"), false);
        else if (frames == 4)
            ScriptManager::QueueScript(String("missing.lua"), true);
        else if (frames == 5)
            ScriptManager::QueueScript(String("after.lua"), false);
        else if (frames == 7)
            GameEngine::RequestQuit(0);
    });
    GameEngine::SetFrameLimit(500);
    GameEngine::Run();
    StepProbe::SetForTest(nullptr);
    // The run went on past both failures until the test ended it.
    EXPECT_EQ(frames, 7);
    EXPECT_TRUE(console.Contains("boot loaded=false"));
    EXPECT_TRUE(console.Contains("restored loaded=true"));
    EXPECT_TRUE(console.Contains("after loaded=false"));
    EXPECT_TRUE(HasScriptError(console, "attempt to index"));
    EXPECT_TRUE(HasScriptError(console, "The queued script \"broken.lua\" failed to load; it is skipped."));
    EXPECT_TRUE(HasScriptError(console, "The queued script \"missing.lua\" failed to load; it is skipped."));
}

// A script that cannot be read or compiled takes nothing down: the threads of the running one
// go on and can queue another, which then replaces them.
TEST_F(EngineFixture, AScriptThatCannotStartEndsNothing)
{
    game.Write("Pack/default/_boot.lua",
               "count = 0\n"
               "ThreadStart(function() while true do count = count + 1 Yield() end end)\n"
               "ThreadStart(function()\n"
               "  Yield() LoadScript('missing.lua') Yield() Yield()\n"
               "  LoadScript('typo.lua') Yield() Yield()\n"
               "  print('still counting ' .. count) LoadScript('next.lua')\n"
               "end)\n");
    game.Write("Pack/default/typo.lua", "this is not a script\n");
    game.Write("Pack/default/next.lua", "print('next started, count ' .. tostring(count))\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ScriptFrame::QueueScript("_boot.lua");
    int frames = 0;
    StepProbe::SetForTest([&](const char* step) {
        if (std::string(step) == "SaveGameRestore::ProcessPendingRestore" && ++frames == 12)
            GameEngine::RequestQuit(0);
    });
    GameEngine::SetFrameLimit(500);
    GameEngine::Run();
    StepProbe::SetForTest(nullptr);
    EXPECT_TRUE(HasScriptError(console, "_boot.lua:4: LoadScript: there is no script \"missing.lua\"; nothing is started"));
    EXPECT_TRUE(HasScriptError(console, "\"typo.lua\" is not started: "));
    EXPECT_TRUE(HasScriptError(console, "the running scripts go on."));
    EXPECT_TRUE(console.Contains("still counting 6"));
    // The script that could start did replace the running one.
    EXPECT_TRUE(console.Contains("next started, count nil"));
}

TEST_F(EngineFixture, TheScriptMemoryLimitIsASettingInMegabytes)
{
    const struct {
        const char* value;  // null: no setting
        uint64_t bytes;
        bool warned;
    } cases[] = {
        {nullptr, ScriptManager::kDefaultMemoryLimit, false},
        {"256", uint64_t(256) << 20, false},
        {"0", ScriptManager::kDefaultMemoryLimit, true},
        {"-5", ScriptManager::kDefaultMemoryLimit, true},
        {"lots", ScriptManager::kDefaultMemoryLimit, true},
        {"99999999999999999999999", ScriptManager::kDefaultMemoryLimit, true},
    };
    for (const auto& c : cases) {
        console.Clear();
        if (c.value != nullptr)
            SetInstall("Script Memory Limit", c.value);
        ScriptManager::SetMemoryLimit(1);
        ScriptFrame::Initialize();
        EXPECT_EQ(ScriptManager::GetMemoryLimit(), c.bytes) << (c.value ? c.value : "none");
        EXPECT_EQ(console.Contains("Script Memory Limit"), c.warned) << (c.value ? c.value : "none");
        ScriptFrame::Shutdown();
    }
    ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit);
}

}  // namespace
