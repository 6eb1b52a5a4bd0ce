/*
 * Runs GameEngine::Loop on a fake clock and checks which steps each pass takes and in what order.
 * StepProbe reports a step's name just before it runs; the names, the callbacks and the Periodic
 * call all go into the fixture's one log, so their order there is the order of execution. Frame
 * clears that log, advances the clock, runs one pass and returns a copy. The engine must be
 * initialized, its window shown and the frame clock started before the first Frame. The last test
 * calls RenderFrame directly to check skips and nesting.
 */
#include "app/FrameClock.h"
#include "EngineFixture.h"

#include "app/window/RenderControl.h"
#include "app/StepProbe.h"
#include "foundation/Function1.h"
#include "foundation/Periodic.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"

#include <SDL.h>

extern "C" {
#include <lauxlib.h>
}

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Milliseconds that move only when a test adds to them, so a frame lasts exactly as long as asked.
uint32_t sLoopNow = 0;
uint32_t LoopTicks() { return sLoopNow; }

// Writes into the caller's log, so its entry falls right after "Periodic::CallAll". The test only
// constructs it; the base class makes it known to that step.
class Probe : public Periodic {
public:
    explicit Probe(std::vector<std::string>& log) : mLog(log) {}
    void PeriodicCall() override { mLog.push_back("Periodic"); }
    std::vector<std::string>& mLog;
};

// Marks the probe key changed; its callback records each drain that follows a change.
void TouchDrainProbe()
{
    // A rising count gives the key a new value at each touch, so no touch repeats the value
    // already stored.
    static int touches = 0;
    GameEngine::GetPrefs()->SetValue("Drain Probe", ++touches);
}

// Every step of the frame, the drawing's own included, records its name and changes the probe key,
// so that the drains show where they run between the steps. Each step seen is handed to the test's
// extra as well, just before it runs.
void Record(std::vector<std::string>& log, std::function<void(const std::string& step)> extra = nullptr)
{
    // Several touches before one drain give a single entry: the four steps from Scene::UpdateAll
    // to ScriptFrame::Update are followed by one "drain". The log is held by reference and must
    // outlive this callback.
    GameEngine::GetPrefs()->AddKeyCallback("Drain Probe", [&log](const PrefValue&) { log.push_back("drain"); });
    StepProbe::SetForTest([&log, extra](const char* step) {
        log.push_back(step);
        TouchDrainProbe();
        // The default is an empty std::function, and calling that would throw.
        if (extra)
            extra(step);
    });
}

// Each step is named for the function it calls.
const std::vector<std::string> kAlways = {"PendingSystemMessages::RunAll", "TextureConvertQueue::HandOver",
                                          "ObjCacheMgr::ManageMemory",
                                          "HandleObjectInfo::FreeUnreferencedEntries", "PlaybackController::UpdateAll"};
// "Periodic" is the Probe's own entry, not a step. The list holds only with a Probe alive and the
// post-update script call switched on.
const std::vector<std::string> kTimed = {
    "UpdateAudio", "drain", "InputMapper::ProcessFrame", "drain", "Scene::UpdateAll", "Agent::SetupPendingAgents",
    "SaveGameRestore::ProcessPendingRestore", "ScriptFrame::Update", "drain", "DialogManager::Update", "drain",
    "ChoreInst::UpdateAll", "AnimationManager::UpdateAll", "drain", "NavCam::UpdateAll", "Mover::UpdateAll",
    "Trigger::UpdateAll", "Periodic::CallAll", "Periodic", "MoviePlayer::UpdateAll", "WalkAnimator::UpdateAll",
    "ScriptFrame::CallFunction EnginePostUpdate", "drain", "Scene::PrepareVisibleScenes", "RenderFrame"};
// Reported from inside RenderFrame. No drain runs among them, so the changes made here wait for
// the first drain of the next timed frame, after UpdateAudio.
const std::vector<std::string> kDrawn = {"ClearFrame", "RenderSceneList", "BeginScene", "EndScene", "Present"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class FrameLoopTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked for
        // here.
        if (IsSkipped())
            return;
        GameClock::SetTickSourceForTest(LoopTicks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        sLoopNow = 5000;
    }
    void TearDown() override
    {
        // Goes first: the probe may hold references to locals of the finished test body, and a
        // step reported during the rest of the teardown would write through them.
        StepProbe::SetForTest(nullptr);
        GameClock::SetTickSourceForTest(nullptr);
        GameEngine::ResetFrameClock();
        GameEngine::SetDoPostUpdateScriptCall(false);
        ResetRenderControl();
        EngineFixture::TearDown();
    }
    std::vector<std::string> Frame(uint32_t ms)
    {
        log.clear();
        sLoopNow += ms;
        lastResult = GameEngine::Loop();
        return log;
    }
    // A member rather than a local, because the probe and the preference callbacks keep writing to
    // it by reference.
    std::vector<std::string> log;
    bool lastResult = false;
};

}  // namespace

TEST_F(FrameLoopTest, EachFrameRunsItsStepsInOrderAndOnlyFramesWithTimeRunTheTimedOnes)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetGameWindow()->Show(true);
    FrameClock::InitFrameClock();
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(luaL_dostring(ScriptManager::GetLuaState(), "function EnginePostUpdate() end"), 0);
    Record(log);
    Probe probe(log);
    GameEngine::SetDoPostUpdateScriptCall(true);

    struct Case {
        uint32_t ms;
        float timeScale;
        std::vector<std::string> expected;
    };
    // The cases share one running engine, so their order matters. The splash screens belong to the
    // third pass in which time passed; the 0 ms pass does not count towards it, which puts them in
    // the fourth case. A 6000 ms stall skips the timed steps, while 16 ms at scale 0 still runs
    // them: real time decides, not scaled time.
    const Case cases[] = {
        {16, 1.0f, Join({kAlways, kTimed, kDrawn})},                                              // frame 1
        {0, 1.0f, kAlways},                                                  // no time passed: no frame
        {16, 1.0f, Join({kAlways, kTimed, kDrawn})},                                              // frame 2
        {6000, 1.0f, Join({{"RenderDevice::ShowSplashScreens"}, kAlways})},  // a stall, frame 3 only
        {16, 0.0f, Join({kAlways, kTimed, kDrawn})},                                              // paused: no game time
        {6000, 0.0f, kAlways},                                                                     // a stall, paused
        {16, 1.0f, Join({kAlways, kTimed, kDrawn})},
    };
    int frame = 0;
    for (const Case& c : cases) {
        // Counts passes, the empty one included, so a failure reported as "frame 4" is the case
        // marked frame 3.
        ++frame;
        FrameClock::SetTimeScale(c.timeScale);
        EXPECT_EQ(Frame(c.ms), c.expected) << "frame " << frame;
        EXPECT_TRUE(lastResult) << "frame " << frame;
    }
}

TEST_F(FrameLoopTest, PreferenceCallbacksRunAtTheDrainPoints)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetGameWindow()->Show(true);
    FrameClock::InitFrameClock();
    // The value is set as ScriptFrame::Update is about to start, so the callback has to wait for
    // the drain that follows that step.
    Record(log, [](const std::string& step) {
        if (step == "ScriptFrame::Update")
            GameEngine::GetPrefs()->SetValue("Probe Key", 1);
    });
    GameEngine::GetPrefs()->AddKeyCallback("Probe Key", [this](const PrefValue&) { log.push_back("callback"); });
    const std::vector<std::string> seen = Frame(16);
    const auto at = std::find(seen.begin(), seen.end(), "ScriptFrame::Update");
    const auto dialogs = std::find(at, seen.end(), "DialogManager::Update");
    // Also catches a missing ScriptFrame::Update, as both searches then end at seen.end(). Past
    // this point the range searched below is valid.
    ASSERT_NE(dialogs, seen.end());
    // The next drain, before the older dialogs run.
    EXPECT_NE(std::find(at, dialogs, "callback"), dialogs);
}

// Function1 is given a plain function, which cannot capture the fixture's log, so the log is
// reached through this pointer.
std::vector<std::string>* sPropertyLog = nullptr;
void HeardPropertyKey(int) { sPropertyLog->push_back("property callback"); }

TEST_F(FrameLoopTest, PropertySetCallbacksRunAtTheDrainPointsToo)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetGameWindow()->Show(true);
    FrameClock::InitFrameClock();
    sPropertyLog = &log;
    auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    // The handle keeps the set referenced during the frame, whose steps include
    // ObjCacheMgr::ManageMemory and HandleObjectInfo::FreeUnreferencedEntries, while the probe
    // uses the raw pointer.
    Handle<PropertySet> handle(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String("probe.prop"), set));
    const Symbol key("Probe Key");
    set->AddKeyCallback(key, new Function1<int>(&HeardPropertyKey));
    // Used in place of Record to log just two steps, so the expected list shows only the callback
    // between them.
    StepProbe::SetForTest([this, set, key](const char* step) {
        if (std::string(step) == "ScriptFrame::Update") {
            log.push_back(step);
            set->SetKeyValue(key, 7);
        } else if (std::string(step) == "DialogManager::Update") {
            log.push_back(step);
        }
    });
    EXPECT_EQ(Frame(16),
              (std::vector<std::string>{"ScriptFrame::Update", "property callback", "DialogManager::Update"}));
    // The drain has also taken the set off the modified list, leaving nothing for a later frame.
    EXPECT_EQ(PropertySet::GetModifiedCount(), 0);
    sPropertyLog = nullptr;
}

TEST_F(FrameLoopTest, AHiddenOrClosedWindowEndsTheRun)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    EXPECT_TRUE(GameEngine::Loop());
    window->Show(false);
    EXPECT_FALSE(GameEngine::Loop());
    // Shown again first, so that the next false comes from the destroyed window and not from the
    // hidden one.
    window->Show(true);
    window->DestroySystemWindow();
    EXPECT_FALSE(GameEngine::Loop());
}

TEST_F(FrameLoopTest, FrameSkipsAndDisabledRendering)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetGameWindow()->Show(true);
    int presents = 0;
    bool nested = false;  // the scene list draws a frame and asks for a skip
    StepProbe::SetForTest([&](const char* step) {
        const std::string name = step;
        presents += name == "Present";
        if (nested && name.rfind("RenderSceneList", 0) == 0) {
            EXPECT_FALSE(RenderFrame());  // no frame inside a frame
            // The refused inner call leaves the depth at the outer frame's 1.
            EXPECT_EQ(GetDrawDepth(), 1);
            RequestFrameSkip(5);
        }
    });

    RequestFrameSkip(3);
    RequestFrameSkip(1);  // never lowers a pending request
    EXPECT_EQ(GetFrameSkipCount(), 3);
    // Each refused frame uses up one skip: 3, 2, 1, and the fourth call draws.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(RenderFrame());
    EXPECT_EQ(presents, 0);
    EXPECT_TRUE(RenderFrame());
    EXPECT_EQ(presents, 1);

    SetRenderingEnabled(false);
    RequestFrameSkip(2);
    EXPECT_FALSE(RenderFrame());
    EXPECT_EQ(GetFrameSkipCount(), 2);  // kept while rendering is off
    EXPECT_FALSE(IsRendering());
    SetRenderingEnabled(true);

    // A skip asked for while drawing only drops that frame's present.
    ResetRenderControl();
    // The reset above matters here: with the 2 skips still pending, RenderFrame would return
    // before reaching the scene list, and the nested branch would not run.
    nested = true;
    EXPECT_FALSE(RenderFrame());
    // None of the 5 skips asked for during drawing carries over to later frames.
    EXPECT_EQ(GetFrameSkipCount(), 0);
    EXPECT_EQ(GetDrawDepth(), 0);
    EXPECT_EQ(presents, 1);
}
