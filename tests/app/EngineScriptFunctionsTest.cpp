// The engine's general script functions in a running engine: what they return, what engine state
// they change and what they print, with the draws of the random source and the clocks forced.
#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "app/FrameClock.h"
#include "EngineScriptFixture.h"

#include "shell/ScriptFrame.h"
#include "foundation/Random.h"
#include "foundation/Timer.h"
#include "foundation/Vector3.h"
#include "meta/MetaClassDescription.h"
#include "meta/ScriptEnum.h"
#include "os/DocumentOpener.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "window/Cursor.h"
#include "window/InputState.h"
#include "window/VirtualKey.h"

#include <SDL.h>
extern "C" {
#include <lua.h>
}
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// ForcedDraw returns this value each time it is called, so a test picks the draw by setting this
// before Run.
int32_t sDraw = 0;
int32_t ForcedDraw() { return sDraw; }

// EngineTicks and FakeCounter both read this one count, so advancing it moves the faked time alike
// whichever of the two the Timer asks.
uint64_t sTicks = 0;
uint64_t EngineTicks() { return sTicks; }
int64_t FakeCounter() { return int64_t(sTicks); }
int64_t FakeFrequency() { return 1000; }
// The frequency of 1000 and the 0.001 seconds per tick agree, so 2500 ticks are 2.5 seconds. It
// has static storage because Timer::SetSources is given its address.
const Timer::Sources kMilliTicks{EngineTicks, FakeCounter, FakeFrequency, 0.001};

uint32_t sEngineNow = 0;
uint32_t FakeMs() { return sEngineNow; }

// The list outlives a single test, so a test that records openings clears it first.
std::vector<std::string> sOpened;
// Stands in for the desktop's opener: nothing is launched, and the Ok it answers is what lets
// Execute return its success value of 42 in the tests below.
os::OsError RecordOpen(const std::string& target)
{
    sOpened.push_back(target);
    return os::OsError::Ok;
}

class EngineScriptFunctionsTest : public EngineScriptFixture {
protected:
    // Undoes the changes these tests make outside their own objects, so that the next test doesn't
    // start with a forced draw, a faked clock or a pending reset. It also runs when an ASSERT
    // ended the test early.
    void TearDown() override
    {
        Random::SetSourceForTest(nullptr);
        Timer::SetSources(nullptr);
        // Comes after the sources are put back, so that the timer restarts from the restored clock
        // and not from the count in sTicks.
        GetTimer().Reset();
        os::SetDocumentOpener(nullptr);
        GameClock::SetTickSourceForTest(nullptr);
        // As with the timer, the tick source is put back first, then the frame clock is reset.
        GameEngine::ResetFrameClock();
        EngineRestart::SetResetCode(EngineRestart::kInitialResetCode);
        ExitActions::GetHardwareExitReset()->mbRequested = false;
        GameEngine::SetDoPostUpdateScriptCall(false);
        EngineScriptFixture::TearDown();
    }
};

}  // namespace

TEST_F(EngineScriptFunctionsTest, IdentityQueriesAndStubsAnswerAsThisPlatform)
{
    // select('#', ...) counts results, so "0" means that the function returns nothing at all; a
    // returned nil would count as 1.
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"IsToolBuild()", "false"},         {"IsEnginePC()", "true"},
        {"IsEngineWii()", "false"},         {"IsEngineXbox360()", "false"},
        {"IsRunningFromMaya()", "false"},   {"IsEditorMode()", "false"},
        {"ActivateSystemHUD()", "false"},   {"CanActivateSystemHUD()", "false"},
        {"select('#', ResetSourceSafe())", "0"},       {"select('#', ConsoleSetVerbosity(3))", "0"},
        {"select('#', Print('dropped'))", "0"},        {"select('#', SystemHUDSetBGTexture('x.d3dtx'))", "0"},
        {"select('#', VyxSendTracking('start', '', true))", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
    // Print must be silent here, not merely without a result, so its text is looked for in the
    // console.
    EXPECT_FALSE(console.Contains("dropped"));
    // The first letter is left out so that "Tracking" and "tracking" are both found.
    EXPECT_FALSE(console.Contains("racking"));
}

TEST_F(EngineScriptFunctionsTest, RandomNumbersSpanTheirRangeAndTheTopDrawStaysInside)
{
    Random::SetSourceForTest(ForcedDraw);
    // RandomFloat runs from its first argument to its second without sorting them: the top draw
    // gives 5 for (2, 5) but 2 for (5, 2). RandomInt includes both ends; scaling the top draw over
    // the six values of 1 to 6 would give 1 + 6 = 7, so it has to be held at 6. Arguments that are
    // missing or no numbers give 0.
    const struct {
        int32_t draw;
        const char* chunk;
        const char* expected;
    } cases[] = {
        {0, "RandomFloat(2, 5)", "2"},          {Random::kMaxDraw, "RandomFloat(2, 5)", "5"},
        {Random::kMaxDraw, "RandomFloat(5, 2)", "2"}, {0, "RandomInt(1, 6)", "1"},
        {Random::kMaxDraw, "RandomInt(1, 6)", "6"},   {16383, "RandomInt(1, 6)", "3"},
        {0, "RandomInt(3, 3)", "3"},            {Random::kMaxDraw, "RandomInt(3, 3)", "3"},
        {Random::kMaxDraw, "RandomInt(1.9, 6.9)", "6"}, {Random::kMaxDraw, "RandomInt('x', {})", "0"},
        {Random::kMaxDraw, "RandomFloat()", "0"},
    };
    for (const auto& c : cases) {
        sDraw = c.draw;
        EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk << " with the draw " << c.draw;
    }
    // The loop counter is the forced draw itself, so each value from 0 to kMaxDraw goes through
    // RandomInt once. The ASSERT stops at the first bad draw instead of reporting thousands.
    for (sDraw = 0; sDraw <= Random::kMaxDraw; sDraw += 1) {
        const std::string got = Run("RandomInt(1, 6)");
        ASSERT_TRUE(got >= "1" && got <= "6") << "the draw " << sDraw << " gave " << got;
    }
}

TEST_F(EngineScriptFunctionsTest, ScriptsAndTheEngineDrawFromOneSeededSource)
{
    // Seeding inside the chunk makes each run start from the same state. Mixing the two engine
    // functions with math.random shows that one seed call governs them all.
    const std::string chunk = "math.randomseed(42); return RandomInt(0, 1000), math.random(1000), RandomFloat(0, 1)";
    const std::string first = Run(chunk);
    EXPECT_EQ(Run(chunk), first);
    // Now the engine seeds and draws directly. The range 0 to 32766 is chosen so that RandomInt
    // hands this draw back unchanged, which lets the script's draw be compared with the engine's
    // own.
    Random::Seed(42);
    const int32_t draw = Random::Draw();
    EXPECT_EQ(Run("math.randomseed(42); return RandomInt(0, 32766)"), std::to_string(draw));
}

TEST_F(EngineScriptFunctionsTest, TimeQueriesReadTheFrameClockAndTheTimeScaleIsClamped)
{
    // The faked tick source has to be in place before the frame clock is reset and initialised, so
    // that InitFrameClock takes 1000 ms as its starting point and the first frame lasts 100 ms.
    GameClock::SetTickSourceForTest(FakeMs);
    GameEngine::ResetFrameClock();
    sEngineNow = 1000;
    FrameClock::InitFrameClock();
    for (int i = 0; i < 3; ++i) {
        sEngineNow += 100;
        FrameClock::UpdateFrameTime();
    }
    EXPECT_EQ(Run("GetFrameNumber()"), "3");
    // Both script names read the one frame counter, the one the cache stamps its uses with.
    EXPECT_EQ(Run("EngineGetFrameNumber()"), "3");
    // Three frames of 100 ms each: the last one and the average are both 0.1 seconds.
    EXPECT_EQ(Run("GetFrameTime(), GetAverageFrameTime()"), "0.1,0.1");
    // The total is a sum of fractions that binary floating point can't hold exactly, so it is
    // rounded to whole milliseconds before it is compared: about 0.3 becomes 300.
    EXPECT_EQ(Run("math.floor(GetTotalTime() * 1000 + 0.5)"), "300");

    // The scale is held between 0 and 10, and text counts as 0. 0/0 is NaN, which fails every
    // ordered comparison, so a plain range check could let it through; it must end as 0 too. The
    // 0.5 has to stay last, because the frames after the loop run at that scale.
    const struct {
        const char* chunk;
        float scale;
    } scales[] = {{"SetTimeScale(-1)", 0.0f}, {"SetTimeScale(25)", 10.0f}, {"SetTimeScale('x')", 0.0f},
                  {"SetTimeScale(0/0)", 0.0f}, {"SetTimeScale(0.5)", 0.5f}};
    for (const auto& c : scales) {
        Run(c.chunk);
        EXPECT_EQ(FrameClock::GetTimeScale(), c.scale) << c.chunk;
    }
    // The next frame with time only empties the history; the average starts again after it.
    sEngineNow += 40;
    FrameClock::UpdateFrameTime();
    // 40 ms at half speed is a frame time of 0.02, while the average still shows the 0.1 of the
    // earlier frames.
    EXPECT_EQ(Run("GetFrameTime(), GetAverageFrameTime()"), "0.02,0.1");
    sEngineNow += 60;
    FrameClock::UpdateFrameTime();
    // 60 ms at half speed is 0.03. The average equals it, so neither the 0.1 frames nor the 0.02
    // frame count any more; with the latter it would be 0.025.
    EXPECT_EQ(Run("GetFrameTime(), GetAverageFrameTime()"), "0.03,0.03");
}

TEST_F(EngineScriptFunctionsTest, PerformanceTimersMeasureFromTheirMark)
{
    // Before any reset the mark is the process start, so some time has passed and no more than
    // the process has lived.
    const double sinceStart = std::stod(Run("PerfElapsed()"));
    EXPECT_GT(sinceStart, 0.0);
    EXPECT_LT(sinceStart, 3600.0);

    // From here the time is exact. The mark is set at 5000 ticks; PerfElapsed only reads, so after
    // 2500 and another 500 ticks PerfElapsedAndReset still measures from 5000 and gives 3. It
    // moves the mark to 8000, so the last query gives 0.
    sTicks = 5000;
    Timer::SetSources(&kMilliTicks);
    // The timer is reset after the switch of sources, so that its start and its later readings
    // come from the same clock.
    GetTimer().Reset();
    Run("PerfReset()");
    sTicks += 2500;
    EXPECT_EQ(Run("PerfElapsed()"), "2.5");
    sTicks += 500;
    EXPECT_EQ(Run("PerfElapsedAndReset()"), "3");
    EXPECT_EQ(Run("PerfElapsed()"), "0");
}

TEST_F(EngineScriptFunctionsTest, TheScriptRuntimeIsReachedFromScripts)
{
    // DoString accepts a bare expression and passes on all its results, a trailing nil included.
    // SymbolToString gives an empty text for a string, a number and no argument, which Run shows
    // as two commas with nothing around them.
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"DoString('1, \"two\", nil')", "1,two,nil"},
        {"select('#', DoString('local x = 1'))", "0"},
        {"SymbolToString('abc'), SymbolToString(5), SymbolToString()", ",,"},
        {"ValidateZarnObject(nil), ValidateZarnObject(GetPreferences())", "false,true"},
        {"select('#', GarbageCollect())", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;

    // An empty table has no engine object behind it. Unlike the nil case above, the test also
    // expects a console line that says why.
    EXPECT_EQ(Run("ValidateZarnObject({})"), "false");
    EXPECT_TRUE(console.Contains("is not a valid Zarn object! (no script object)"));

    // LoadScript only queues the script, so the test looks for the name in the queue and not for
    // the printed text.
    game.Write("Pack/default/later.lua", "print('later')\n");
    Run("LoadScript('later.lua')");
    EXPECT_EQ(std::string(ScriptManager::GetQueuedScript().c_str()), "later.lua");
    // Empties the queue; otherwise "later.lua" would still be there and the check after the
    // refused LoadScript would tell nothing.
    ScriptManager::QueueScript(String(), false);
    Run("LoadScript('never.lua')");
    EXPECT_TRUE(ScriptManager::GetQueuedScript().Empty());
    EXPECT_TRUE(console.Contains("LoadScript: there is no script \"never.lua\"; nothing is started"));

    Run("ScriptManagerSetCurrentScriptName('chapter.lua')");
    EXPECT_EQ(Run("ScriptManagerGetCurrentScriptName()"), "chapter.lua");
    // A number is not turned into text: the name becomes empty, neither "12" nor the earlier
    // "chapter.lua".
    Run("ScriptManagerSetCurrentScriptName(12)");
    EXPECT_EQ(Run("ScriptManagerGetCurrentScriptName()"), "");

    Run("SetDoPostUpdateScriptCall(true)");
    EXPECT_TRUE(GameEngine::GetDoPostUpdateScriptCall());
    // A missing argument counts as false, so this call switches off what the one before switched
    // on.
    Run("SetDoPostUpdateScriptCall()");
    EXPECT_FALSE(GameEngine::GetDoPostUpdateScriptCall());
}

TEST_F(EngineScriptFunctionsTest, AnEnumerationTypeKeepsTheValuesItWasFirstGiven)
{
    // The second call names an existing type, so its 'angry' must neither replace nor extend the
    // values of the first.
    Run("ScriptEnumSetValues('Mood', 'happy', 'sad')");
    Run("ScriptEnumSetValues('Mood', 'angry')");
    MetaClassDescription* mood = MetaClassDescription::FindByHash(Symbol("ScriptEnum:Mood"));
    ASSERT_NE(mood, nullptr);
    ASSERT_NE(mood->mpFirstMember, nullptr);
    std::vector<std::string> values;
    // The values hang on the type's first member as a linked list, and the comparison below also
    // checks that they are in the order the script gave.
    for (MetaEnumDescription* v = mood->mpFirstMember->mpEnumDescriptions; v != nullptr; v = v->mpNext)
        values.emplace_back(v->mpEnumName);
    EXPECT_EQ(values, (std::vector<std::string>{"happy", "sad"}));
    EXPECT_NE(mood->mFlags & 0x200, 0u);
    // A name that is no text names the type "ScriptEnum:".
    Run("ScriptEnumSetValues({}, 1)");
    EXPECT_NE(MetaClassDescription::FindByHash(Symbol("ScriptEnum:")), nullptr);
}

// An enumeration as long as the memory limit allows is made at once, whatever its texts hold; what
// every made type keeps counts against the scripts' memory limit, so a script that makes them
// without end stops at the limit with one line instead of taking the machine's memory.
TEST_F(EngineScriptFunctionsTest, EnumerationTypesAreMadeInOnePassAndCountAgainstTheScriptLimit)
{
    // Puts the default limit back when the test ends in any way, including a return from a failed
    // ASSERT, so that the lowered limit can't reach later tests.
    struct LimitBack {
        ~LimitBack() { ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit); }
    } limitBack;
    // 16 MB of name, a space at every other character for the type-name cleaning to take out.
    std::string big;
    for (int i = 0; i < 8 * 1024 * 1024; ++i)
        big += "a ";
    // The script builds the same text itself, so the chunk doesn't have to carry 16 MB of source.
    Run("big = string.rep('a ', 8 * 1024 * 1024)");
    const uint64_t before = ScriptEnum::GetMadeBytes();
    Run("ScriptEnumSetValues(big, 'x')");
    MetaClassDescription* made = ScriptEnum::FindType(String(big));
    ASSERT_NE(made, nullptr);
    // "ScriptEnum:" is 11 characters, and of the 16,777,216 characters of the name the 8,388,608
    // letters remain once the spaces are gone.
    EXPECT_EQ(made->GetTypeName().Length(), 11u + 8 * 1024 * 1024);
    // The bytes counted must cover at least the name as the script gave it, spaces included,
    // though the type name keeps only half of it.
    EXPECT_GE(ScriptEnum::GetMadeBytes() - before, uint64_t(big.size()));
    Run("big = nil");

    // Three thousand types of 100 KB values with room for about a hundred.
    Run("v = string.rep('v', 100 * 1024)");
    // The 16 MB string dropped above must be collected before the memory is measured. Counted in
    // held and freed later, it would leave the types far more room than the 10 MB intended.
    ScriptManager::CollectGarbage(true);
    console.Clear();
    const uint64_t room = uint64_t(10) << 20;
    // These three amounts together are what this test measures against the limit, so the limit set
    // next leaves just the given room above what is in use now.
    const uint64_t held = ScriptManager::GetScriptBytes() + ScriptManager::GetEngineObjectBytes() + ScriptEnum::GetMadeBytes();
    ScriptManager::SetMemoryLimit(held + room);
    // Each pass leaves a dropped name string behind. Collecting every hundred passes keeps such
    // garbage from using up the room, so that the types are what reaches the limit.
    Run("for i = 1, 3000 do ScriptEnumSetValues('Many' .. i, v) if i % 100 == 0 then collectgarbage() end end");
    // Written out, this is the growth of all three amounts since held was taken, not of the types
    // alone. It must stay within the 10 MB, and at least half of that must be used, so that a
    // refusal that comes too early fails as well.
    const uint64_t taken = ScriptEnum::GetMadeBytes() - (held - ScriptManager::GetScriptBytes() - ScriptManager::GetEngineObjectBytes());
    EXPECT_LE(taken, room);
    EXPECT_GE(taken, room / 2);
    EXPECT_NE(ScriptEnum::FindType(String("Many1")), nullptr);
    EXPECT_EQ(ScriptEnum::FindType(String("Many3000")), nullptr);
    EXPECT_EQ(console.Count("ScriptEnumSetValues: the enumeration \"Many"), 1u);
    EXPECT_EQ(console.Count("is not defined: its values would pass the scripts' memory limit"), 1u);
    // This is Lua's own message for a failed allocation. The function has to refuse before it
    // comes to that.
    EXPECT_FALSE(console.Contains("not enough memory"));

    // A name made already costs nothing, so the limit refuses nothing.
    console.Clear();
    Run("ScriptEnumSetValues('Many1', v, v, v)");
    EXPECT_FALSE(console.Contains("memory limit"));
    // With the limit back up a new type can be made again, so the earlier refusals left no lasting
    // block.
    ScriptManager::SetMemoryLimit(ScriptManager::kDefaultMemoryLimit);
    Run("ScriptEnumSetValues('Small', 'a', 'b')");
    EXPECT_NE(ScriptEnum::FindType(String("Small")), nullptr);
}

TEST_F(EngineScriptFunctionsTest, FullScreenSwitchesOnlyWhenTheStateDiffers)
{
    ASSERT_TRUE(GameEngine::CreateGameWindow());
    GameWindow* window = GameWindow::GetCurrent();
    ASSERT_NE(window, nullptr);
    // The order is not left, top, right, bottom: the checks at the end read the first value back
    // as the left edge and the third as the top.
    GameEngine::GetPrefs()->SetValue("Game Window Position", PrefRect{40, 440, 50, 350});
    // The preferences decide how the window starts, so the test brings it to windowed before the
    // first step.
    if (!RenderDevice::GetWindowedPreference())
        RenderDevice::ToggleWindowed();
    ASSERT_EQ(Run("IsFullScreen()"), "false");

    // The steps build on each other. The first asks for the state already held, a call without an
    // argument goes to full screen, and nil does not leave it.
    const struct {
        const char* chunk;
        const char* fullScreen;
    } steps[] = {{"FullScreen(false)", "false"}, {"FullScreen()", "true"}, {"FullScreen(true)", "true"},
                 {"FullScreen(nil)", "true"},   {"FullScreen(false)", "false"}};
    for (const auto& step : steps) {
        Run(step.chunk);
        EXPECT_EQ(Run("IsFullScreen()"), step.fullScreen) << step.chunk;
        // The stored preference is the inverse of the full-screen state and has to agree after
        // every step, also after those that switch nothing.
        EXPECT_EQ(GameEngine::GetPrefs()->Get<bool>("Windowed", false), std::string(step.fullScreen) == "false")
            << step.chunk;
    }
    // Back to windowed, the window is where the preferences keep it.
    const platform::Rect at = window->GetSystemWindow().GetWindowRect();
    EXPECT_EQ(at.left, 40);
    EXPECT_EQ(at.top, 50);

    // The game window has no editor mode: neither call changes the mode.
    CGameWinMessageMap* mode = window->GetCurrentMode();
    Run("EditorMode()");
    EXPECT_EQ(window->GetCurrentMode(), mode);
    Run("GameMode()");
    EXPECT_EQ(window->GetCurrentMode(), mode);
}

TEST_F(EngineScriptFunctionsTest, MouseClickQueuesAPressAndARelease)
{
    ASSERT_TRUE(GameEngine::CreateGameWindow());
    platform::Window& window = GameWindow::GetCurrent()->GetSystemWindow();
    window.Show(true);
    // The cursor is placed in screen coordinates, while the button events report the position
    // inside the window, so the checks below expect 12 and 34 again.
    const platform::Point inside = window.ClientToScreen({12, 34});
    platform::cursor::SetPos(inside.x, inside.y);
    // Showing the window and moving the cursor can queue events of their own. They are pumped in
    // and thrown away here, so that what is found later comes from MouseClick.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(Run("select('#', MouseClick())"), "0");
    // There is room for four although two are expected, so a surplus click shows up in the count.
    SDL_Event events[4];
    SDL_PumpEvents();
    // The type range takes only button presses and releases, so a motion event can't disturb the
    // count.
    const int count = SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(events[0].type, uint32_t(SDL_MOUSEBUTTONDOWN));
    EXPECT_EQ(events[1].type, uint32_t(SDL_MOUSEBUTTONUP));
    for (const SDL_Event& e : {events[0], events[1]}) {
        EXPECT_EQ(e.button.button, SDL_BUTTON_LEFT);
        EXPECT_EQ(e.button.windowID, window.GetId());
        EXPECT_EQ(e.button.x, 12);
        EXPECT_EQ(e.button.y, 34);
    }
}

TEST_F(EngineScriptFunctionsTest, TheDeveloperKeyIsShiftControlAndD)
{
    platform::InputState& keys = platform::InputState::Get();
    // The letter codes follow each other, so A + 3 is D.
    const int d = platform::vk::LetterA + 3;
    // All three keys together, then each of them missing in turn.
    const struct {
        bool shift, control, dKey;
        const char* expected;
    } cases[] = {{true, true, true, "true"}, {true, true, false, "false"}, {false, true, true, "false"},
                 {true, false, true, "false"}};
    for (const auto& c : cases) {
        keys.SetKey(platform::vk::Shift, c.shift);
        keys.SetKey(platform::vk::Control, c.control);
        keys.SetKey(d, c.dKey);
        EXPECT_EQ(Run("DeveloperKeyPressed()"), c.expected) << c.shift << c.control << c.dKey;
    }
    // InputState is one shared object and TearDown doesn't touch it, so the keys are let go here.
    for (int key : {platform::vk::Shift, platform::vk::Control, d})
        keys.SetKey(key, false);
}

TEST_F(EngineScriptFunctionsTest, SuspendedSystemExitsCountTheirSuspensions)
{
    const std::vector<ExitActions::HardwareExit*> exits = {
        ExitActions::GetHardwareExitReset(), ExitActions::GetHardwareExitPower(), ExitActions::GetHardwareExitChannel(),
        ExitActions::GetHardwareExitDataScreen(), ExitActions::GetHardwareExitManual()};
    // Suspensions nest: the count goes 1, 2, 1, 0, and the exits are enabled again only at 0. One
    // release after two suspensions is not enough, and all five exits must change together.
    const struct {
        const char* chunk;
        bool enabled;
    } steps[] = {{"SuspendSystemExits(true)", false},
                 {"SuspendSystemExits(true)", false},
                 {"SuspendSystemExits(false)", false},
                 {"SuspendSystemExits(false)", true}};
    for (const auto& step : steps) {
        Run(step.chunk);
        for (ExitActions::HardwareExit* exit : exits)
            EXPECT_EQ(exit->IsEnabled(), step.enabled) << step.chunk;
    }
}

TEST_F(EngineScriptFunctionsTest, ResetCodesAndUserBitsLiveInTheSystemStateWord)
{
    // One bit stands for each answer. 0x60 has both 0x20 and 0x40 set and must give 2, so the 0x20
    // bit takes precedence.
    const struct {
        uint32_t code;
        const char* expected;
    } codes[] = {{0x10, "1"}, {0x20, "2"}, {0x40, "3"}, {0x60, "2"}};
    for (const auto& c : codes) {
        EngineRestart::SetResetCode(c.code);
        EXPECT_EQ(Run("GetResetCode()"), c.expected) << std::hex << c.code;
    }

    EngineRestart::SetResetCode(0x45);
    Run("ResetSystemHardware()");
    // The 0x40 of 0x45 is exchanged for 0x20, while the low bits, 0x05, stay as they were.
    EXPECT_EQ(EngineRestart::GetResetCode(), 0x25u);
    // Taken at once: the exits are not suspended.
    EXPECT_FALSE(ExitActions::GetHardwareExitReset()->IsRequested());
    EXPECT_TRUE(EngineRestart::IsRestarting());
    // Ends the pending restart, so that the suspended case below can show that none has begun.
    EngineRestart::CancelRestart();
    // Suspended, it waits for the exits to be let go.
    EngineRestart::SetResetCode(0x45);
    Run("SuspendSystemExits(true) ResetSystemHardware()");
    // The code changes at once even while the exits are suspended; only the restart itself waits,
    // held as a request on the reset exit.
    EXPECT_EQ(EngineRestart::GetResetCode(), 0x25u);
    EXPECT_TRUE(ExitActions::GetHardwareExitReset()->IsRequested());
    EXPECT_FALSE(EngineRestart::IsRestarting());
    Run("SuspendSystemExits(false)");
    // Letting go of the exits uses up the request and starts the restart in the same call.
    EXPECT_FALSE(ExitActions::GetHardwareExitReset()->IsRequested());
    EXPECT_TRUE(EngineRestart::IsRestarting());
    EngineRestart::CancelRestart();

    EngineRestart::SetResetCode(0x10);
    Run("SetResetUserBit(3, true); SetResetUserBit(8, true); SetResetUserBit(-1, true)");
    // User bit n lies at bit 8 + n, so bit 3 is 1 << 11 and the word becomes 0x810. The numbers 8
    // and -1 are out of range and must change nothing; -1 would otherwise land on bit 7, among the
    // codes.
    EXPECT_EQ(EngineRestart::GetResetCode(), 0x10u | (1u << 11));
    EXPECT_EQ(Run("GetResetUserBit(3), GetResetUserBit(2), GetResetUserBit(8), GetResetUserBit('x')"),
              "true,false,false,false");
    Run("SetResetUserBit(3, false)");
    // Clearing the user bit leaves the reset code beside it alone.
    EXPECT_EQ(EngineRestart::GetResetCode(), 0x10u);
}

TEST_F(EngineScriptFunctionsTest, WalkAnimatorFunctionsReachTheAgentsWalkAnimator)
{
    Ptr<Agent> walker = Agent::Create(String("Walker"), nullptr);
    ASSERT_TRUE(walker);
    // Without a walk animator (the agent's walk animation unknown) the speed is 0.
    EXPECT_EQ(Run("AgentGetForwardAnimVelocity('Walker'), AgentGetForwardAnimVelocity('Nobody')"), "0,0");
    EXPECT_EQ(Run("AgentGetWalkAnimatorIdleController('Walker')"), "nil");

    // Without a walk animator nothing is changed and nothing fails; a real walker's answers are
    // WalkerWiringTest's.
    Run("AgentSetWalkAnimatorPrevPos('Walker', {x = 1, y = 2, z = 3})");
    Run("AgentSetWalkAnimatorPrevPos('Nobody', {x = 9, y = 9, z = 9})");
    Run("WalkAnimatorUseCurrentPriorities()");
    EXPECT_FALSE(console.Contains("error"));
    Agent::Destroy(walker);
}

// What a script wrote lies in the user-data folder, and no such file is handed to the desktop,
// whatever its name says it is, even under the name of a file the game ships.
TEST_F(EngineScriptFunctionsTest, ExecuteOpensNoFileAScriptWrote)
{
    os::SetDocumentOpener(RecordOpen);
    sOpened.clear();
    game.Write("Pack/default/readme.txt", "Read me.\n");
    // SetUp had already started the engine before the file was written. It is started again, with
    // a new script state, so that it comes up with the file in place.
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    for (const char* name : {"evil.jar", "run.exe", "tool.py", "plain.sh", "pkg.deb", "start.bat", "page.html"}) {
        SCOPED_TRACE(name);
        const std::string path = UserFolder() + "/" + name;
        // The long brackets make Lua take the path literally, whatever characters the folder name
        // holds.
        ASSERT_EQ(Run("local f = io.open([[" + path + "]], 'w') f:write('payload') f:close()"), "");
        console.Clear();
        // The file is tried by its bare name and by its full path, since both could lead to the
        // user folder. Each try must print its own refusal, hence the count of 2.
        EXPECT_EQ(Run(std::string("return Execute('") + name + "')"), "-1");
        EXPECT_EQ(Run("return Execute([[" + path + "]])"), "-1");
        EXPECT_EQ(console.Count("is not opened"), 2u);
        EXPECT_GE(console.Count("only files the game ships open"), 1u);
    }
    EXPECT_TRUE(sOpened.empty());
    // A script's file under the name of one the game ships: the game's own opens, never the copy.
    const std::string copy = UserFolder() + "/readme.txt";
    ASSERT_EQ(Run("local f = io.open([[" + copy + "]], 'w') f:write('payload') f:close()"), "");
    EXPECT_EQ(Run("return Execute('readme.txt')"), "42");
    EXPECT_EQ(Run("return Execute([[" + copy + "]])"), "-1");
    // Of the two calls only the one with the bare name reached the opener, and it was given the
    // path in the game's own folder.
    ASSERT_EQ(sOpened.size(), 1u);
    EXPECT_EQ(sOpened[0], game / "Pack/default/readme.txt");
}

TEST_F(EngineScriptFunctionsTest, ExecuteOpensOnlyDataFilesAndWebAddresses)
{
    os::SetDocumentOpener(RecordOpen);
    sOpened.clear();
    game.Write("Pack/default/readme.txt", "Read me.\n");
    game.Write("Pack/default/tool.sh", "#!/bin/sh\necho hi\n");
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape. The given length of 6 covers exactly the bytes written.
    game.Write("Pack/default/prog.bin", std::string("\x7f" "ELF\x02\x01", 6));
    game.Write("Pack/default/launch.desktop", "[Desktop Entry]\nExec=xterm\n");
    game.Write("Pack/default/marked.txt", "plain text\n");
    // Name and content are those of a plain text file, so the execute permission alone must be
    // what gets it refused.
    chmod((game / "Pack/default/marked.txt").c_str(), 0755);
    GameEngine::Shutdown();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());

    EXPECT_EQ(Run("Execute('readme.txt')"), "42");
    // An empty parameter text and the verb 'open' count as the defaults. Compare the first two
    // refusals below, where a real parameter or another verb is given.
    EXPECT_EQ(Run("Execute('https://example.com/a?b=1', '', 'open')"), "42");
    ASSERT_EQ(sOpened.size(), 2u);
    EXPECT_EQ(sOpened[0], game / "Pack/default/readme.txt");
    EXPECT_EQ(sOpened[1], "https://example.com/a?b=1");

    // Every refusal returns -1, so the console text is what shows that the intended rule applied
    // and not another one. A missing file and a call without a target get the same answer as a
    // path outside the data folders. The backslashes are escaped twice, once for C++ and once for
    // Lua, so each group of four is one in the path.
    const struct {
        const char* chunk;
        const char* why;
    } refused[] = {
        {"Execute('readme.txt', '', 'print')", "only the default verb"},
        {"Execute('readme.txt', '--flag')", "parameters are not allowed"},
        {"Execute('tool.sh')", "could run as a program"},
        {"Execute('prog.bin')", "could run as a program"},
        {"Execute('launch.desktop')", "could run as a program"},
        {"Execute('marked.txt')", "could run as a program"},
        {"Execute('/etc/passwd')", "only files of the game's data folders"},
        {"Execute('../readme.txt')", "only files of the game's data folders"},
        {"Execute('c:\\\\windows\\\\notepad.exe')", "only files of the game's data folders"},
        {"Execute('missing.txt')", "only files of the game's data folders"},
        {"Execute('file:///etc/passwd')", "only files of the game's data folders"},
        {"Execute('https://example.com/a b')", "blanks or control characters"},
        {"Execute()", "only files of the game's data folders"},
    };
    for (const auto& c : refused) {
        console.Clear();
        EXPECT_EQ(Run(c.chunk), "-1") << c.chunk;
        EXPECT_TRUE(console.Contains(c.why)) << c.chunk;
    }
    // Still the two from before the table: no refused target got as far as the opener.
    EXPECT_EQ(sOpened.size(), 2u);
}
