// The script state's start and end as the running engine wires them: the preferences name the
// project script that start-up runs, and what the old scripts left (callbacks, references into
// their state, subtitles, the controllers only they held) goes when their state closes, so the
// next scripts start clean.
#include "EngineFixture.h"
#include "SteppedFrames.h"

#include "animation/PlaybackController.h"
#include "app/InputMapper.h"
#include "app/InputMapperMeta.h"
#include "dialog/scripted/DialogUI.h"
#include "language/Subtitle.h"
#include "meta/Blowfish.h"
#include "resources/ObjCacheMgr.h"
#include "render/cursor/Rollover.h"
#include "script/ScriptManager.h"

#include <string>

namespace {

class ScriptRestartWiringTest : public SteppedEngineFixture {
protected:
    // What a restart of the scripts does: the state closes and a new one opens.
    static void RestartScripts()
    {
        ScriptManager::Shutdown();
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    static std::string Run(const std::string& chunk)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(chunk.c_str()));
        return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string();
    }
    static void Frame() { SteppedFrames::Run(1, 50); }
};

// "Project Script" runs when start-up makes the state; "LUA System File" runs in every new state.
TEST_F(ScriptRestartWiringTest, ThePreferencesNameTheScriptsThatNewStatesRun)
{
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nstring \"Project Script\" \"project.lua\"\n"
                                                   "string \"LUA System File\" \"system.lua\"\n");
    game.Write("Pack/default/project.lua", "projectRuns = (projectRuns or 0) + 1\n");
    // The system file is stored enciphered, as the game's tools store scripts.
    std::string system = "systemRan = 'yes'\n";
    Blowfish cipher;
    cipher.InitDefaultKey();
    cipher.EncryptBuffer(reinterpret_cast<uint8_t*>(system.data()), uint32_t(system.size() - system.size() % 8));
    game.Write("Pack/default/system.lenc", system);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(Run("projectRuns"), "1");
    RestartScripts();
    EXPECT_EQ(Run("systemRan"), "yes");
}

// Callbacks set by the old scripts name functions of a state that is gone.
TEST_F(ScriptRestartWiringTest, TheOldScriptsCallbacksGoWithTheirState)
{
    Start();
    Run("function Noticed() end\n"
        "SubtitleSetCreateCallback('Noticed')\n"
        "RolloverSetRolledOnCallback('Noticed')\n"
        "DialogUISetDlgTestCallback('Noticed')");
    ASSERT_FALSE(Subtitle::GetCreateCallbacks().IsEmpty());
    ASSERT_EQ(std::string(Rollover::GetRolledOnCallback().c_str()), "Noticed");
    ASSERT_NE(DialogUI::Get().GetDlgTestCallback(), 0);
    RestartScripts();
    EXPECT_TRUE(Subtitle::GetCreateCallbacks().IsEmpty());
    EXPECT_EQ(std::string(Rollover::GetRolledOnCallback().c_str()), "");
    EXPECT_EQ(DialogUI::Get().GetDlgTestCallback(), 0);
}

TEST_F(ScriptRestartWiringTest, ASubtitleShowingWhenTheScriptsEndIsTakenDown)
{
    Start();
    Ptr<PlaybackController> line = new PlaybackController();
    line->SetLength(5.0f);
    line->Play();
    Subtitle* subtitle = Subtitle::CreateForLine(line.Get(), String("1.langres"), 0, String());
    ASSERT_NE(subtitle, nullptr);
    Frame();
    ASSERT_GT(subtitle->GetContribution(), 0.0f);
    RestartScripts();
    EXPECT_EQ(subtitle->GetContribution(), 0.0f);
}

// A mapping's function is looked up again in the new state, never taken from the old one's
// references, even where the game's own InputMapperDeactivateAll left the map active.
TEST_F(ScriptRestartWiringTest, AMappedEventCallsTheNewScriptsFunction)
{
    Start();
    auto* mapper = static_cast<InputMapper*>(GetMetaClassDescription<InputMapper>()->New());
    mapper->AddEvent(65, 0, String("Pressed"), -1);
    Handle<InputMapper> keys(ObjCacheMgr::Get()->AddCachedObject<InputMapper>(String("keys.imap"), mapper));
    Run("function Pressed() who = 'old' end\n"
        "InputMapperDeactivateAll = function() end\n"
        "InputMapperActivate('keys.imap')");
    Frame();
    Run("InputMapperQueueEvent(65, 0)");
    Frame();
    ASSERT_EQ(Run("who"), "old");

    RestartScripts();
    Run("function Pressed() who = 'new' end");
    Frame();
    Run("InputMapperQueueEvent(65, 0)");
    Frame();
    EXPECT_EQ(Run("who"), "new");
    Run("InputMapperDeactivateAll()");
}

// A controller that only a waiting thread held goes with the thread's state: it is freed as the
// state closes, not left for a later frame, and the new scripts cannot find it.
TEST_F(ScriptRestartWiringTest, AControllerOnlyTheOldScriptsHeldGoesWithThem)
{
    Start();
    const auto clocksListed = [] {
        int count = 0;
        const PlaybackController::List& list = PlaybackController::GetList();
        for (PlaybackController* c = list.GetHead(); c != nullptr; c = PlaybackController::List::Next(c))
            count += c->mName == Symbol("clock") ? 1 : 0;
        return count;
    };
    {
        Ptr<PlaybackController> clock = new PlaybackController();
        clock->SetName(Symbol("clock"));
        clock->SetLength(5.0f);
        clock->Play();
        Run("ThreadStart(function() ControllerWait(ControllerFind('clock')) end)");
        Frame();
    }
    ASSERT_EQ(clocksListed(), 1);
    RestartScripts();
    EXPECT_EQ(clocksListed(), 0);
    EXPECT_EQ(Run("tostring(ControllerFind('clock'))"), "nil");
}

}  // namespace
