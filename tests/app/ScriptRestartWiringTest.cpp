// The script state's start and end as the running engine wires them: the preferences name the
// project script that start-up runs, and what the old scripts left (callbacks, references into
// their state, subtitles, the controllers only they held) goes when their state closes, so the
// next scripts start clean.
#include "EngineFixture.h"
#include "SteppedFrames.h"

#include "animation/PlaybackController.h"
#include "app/input/InputMapper.h"
#include "app/input/InputMapperMeta.h"
#include "dialog/scripted/DialogUI.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LanguageResource.h"
#include "language/Subtitle.h"
#include "meta/Blowfish.h"
#include "resources/ObjCacheMgr.h"
#include "render/cursor/Rollover.h"
#include "script/ScriptManager.h"
#include "shell/ScriptFrame.h"

extern "C" {
#include <lua.h>
}

#include <string>
#include <vector>

namespace {

std::vector<std::string>* sShutdownSteps = nullptr;

// Appends its tag to the shutdown's steps when a subtitle list calls it.
class Recorder : public FunctionBase {
public:
    explicit Recorder(const char* tag) : mpTag(tag) {}
    void* GetTarget() const override { return const_cast<Recorder*>(this); }
    bool Call(void*, MetaClassDescription*) override
    {
        sShutdownSteps->push_back(mpTag);
        return true;
    }
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }

private:
    const char* mpTag;
};

// The game's own InputMapperDeactivateAll.
int RecordDeactivate(lua_State*)
{
    sShutdownSteps->push_back("deactivate");
    return 0;
}

class ScriptRestartWiringTest : public SteppedEngineFixture {
protected:
    // What a restart of the scripts does: the state closes and a new one opens.
    static void RestartScripts()
    {
        ScriptFrame::ShutdownScripts();
        ASSERT_TRUE(ScriptManager::CreateState());
    }
    static std::string Run(const std::string& chunk)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(chunk.c_str()));
        return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string();
    }
    static void Frame() { SteppedFrames::Run(1, 50); }
    // A playing controller named "clock" that, once this returns, only a waiting script thread holds.
    static void WaitOnAClockOnlyTheScriptsHold()
    {
        Ptr<PlaybackController> clock = new PlaybackController();
        clock->SetName(Symbol("clock"));
        clock->SetLength(5.0f);
        clock->Play();
        Run("ThreadStart(function() ControllerWait(ControllerFind('clock')) end)");
        Frame();
    }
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
    WaitOnAClockOnlyTheScriptsHold();
    ASSERT_EQ(clocksListed(), 1);
    RestartScripts();
    EXPECT_EQ(clocksListed(), 0);
    EXPECT_EQ(Run("tostring(ControllerFind('clock'))"), "nil");
}

// The lines stop while the state can still run what their ends call, and before the game's own
// input shutdown; then every subtitle list is empty.
TEST_F(ScriptRestartWiringTest, ShuttingTheScriptsDownStopsLinesBeforeInputAndEmptiesTheLists)
{
    LanguageDatabase database;
    LanguageResource& record = database.mLanguageResources[40];
    record.SetId(40);
    record.SetText(String("The harbour is closed."));
    Start();
    WriteGameFile("lines.langdb", database);
    std::vector<std::string> steps;
    sShutdownSteps = &steps;
    lua_register(ScriptManager::GetLuaState(), "InputMapperDeactivateAll", &RecordDeactivate);
    Subtitle::GetCreateCallbacks().PushBack(new Recorder("create"));
    Subtitle::GetDestroyCallbacks().PushBack(new Recorder("destroy"));
    Subtitle::GetBeginSequenceCallbacks().PushBack(new Recorder("begin"));
    Subtitle::GetEndSequenceCallbacks().PushBack(new Recorder("end"));
    Run("LanguageSetDatabase('lines.langdb')");
    Ptr<PlaybackController> line = new PlaybackController();
    line->SetLength(5.0f);
    line->Play();
    const uint32_t flags = Subtitle::eBeginsSequence | Subtitle::eEndsSequence;
    Subtitle* subtitle = Subtitle::CreateForLine(line.Get(), String("40.langres"), flags, String("talk.chore"));
    ASSERT_NE(subtitle, nullptr);
    Frame();
    ASSERT_GT(subtitle->GetContribution(), 0.0f);
    steps.clear();

    ScriptFrame::ShutdownScripts();
    sShutdownSteps = nullptr;
    EXPECT_EQ(steps, (std::vector<std::string>{"destroy", "end", "deactivate"}));
    EXPECT_EQ(subtitle->GetContribution(), 0.0f);
    EXPECT_TRUE(Subtitle::GetCreateCallbacks().IsEmpty());
    EXPECT_TRUE(Subtitle::GetDestroyCallbacks().IsEmpty());
    EXPECT_TRUE(Subtitle::GetBeginSequenceCallbacks().IsEmpty());
    EXPECT_TRUE(Subtitle::GetEndSequenceCallbacks().IsEmpty());
    EXPECT_FALSE(ScriptManager::IsInitialized());
}

// A script the game queues runs in a new state at the next frame, and what the old scripts left
// above them (their callbacks, the controllers only they held) is gone before it starts.
TEST_F(ScriptRestartWiringTest, AScriptTheGameQueuesStartsWithoutWhatTheOldScriptsLeft)
{
    game.Write("Pack/default/next.lua", "nextRan = true\n");
    Start();
    Run("function Noticed() end\n"
        "SubtitleSetCreateCallback('Noticed')\n"
        "RolloverSetRolledOnCallback('Noticed')\n"
        "DialogUISetDlgTestCallback('Noticed')");
    WaitOnAClockOnlyTheScriptsHold();
    ASSERT_FALSE(Subtitle::GetCreateCallbacks().IsEmpty());
    ASSERT_EQ(std::string(Rollover::GetRolledOnCallback().c_str()), "Noticed");
    ASSERT_NE(DialogUI::Get().GetDlgTestCallback(), 0);

    Run("LoadScript('next.lua')");
    Frame();
    EXPECT_EQ(Run("nextRan"), "true");
    EXPECT_EQ(Run("Noticed"), "nil") << "the old state is gone";
    EXPECT_TRUE(Subtitle::GetCreateCallbacks().IsEmpty());
    EXPECT_EQ(std::string(Rollover::GetRolledOnCallback().c_str()), "");
    EXPECT_EQ(DialogUI::Get().GetDlgTestCallback(), 0);
    EXPECT_EQ(Run("tostring(ControllerFind('clock'))"), "nil");
}

}  // namespace
