// The start-up commands: their registry across start-ups, the execution of command texts, and a
// run started with a command text.
#include "app/host/EngineRestart.h"
#include "EngineFixture.h"
#include "app/StepProbe.h"
#include "shell/ScriptFrame.h"

#include "shell/CommandBuilder.h"
#include "shell/GameEngineCommand.h"
#include "os/MessageBox.h"
#include "script/ScriptManager.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Follows the builders' own links from the head, so the names come in registry order. The texts
// are copied, which keeps a result valid after the builders are deleted.
Words Names()
{
    Words names;
    for (CommandBuilder* b = GetFirstCommandBuilder(); b != nullptr; b = b->next)
        names.emplace_back(b->GetName().c_str());
    return names;
}

// Each string is copied by its length and not up to the first zero byte, so a comparison sees the
// whole argument.
Words ToWords(const DCArray<String>& array)
{
    Words words;
    for (const String& s : array)
        words.emplace_back(s.c_str(), s.Length());
    return words;
}

// What the recording command saw, and where.
struct Seen {
    // Gains one entry for each Execute, so its size is the number of times a recording command
    // ran; the thread beside it is that of the last run only.
    std::vector<Words> arguments;
    std::thread::id thread;
};
// The builder makes the command objects and the tests never hold one, so what a command saw is
// kept in this static. It outlives a test, which is why both fixtures reset it in SetUp.
Seen& GetSeen()
{
    static Seen seen;
    return seen;
}

// Echoes its arguments as results; fails when its first argument is "fail".
class Cmd_Record : public GameEngineCommand {
public:
    // The results are appended before the verdict is formed, so a failing command leaves them too:
    // "fail", "now" gives "echo:fail", "echo:now" and false. The emptiness test has to come first,
    // because arguments[0] does not exist in an empty array.
    bool Execute(const DCArray<String>& arguments) override
    {
        GetSeen().arguments.push_back(ToWords(arguments));
        GetSeen().thread = std::this_thread::get_id();
        for (const String& a : arguments)
            mResults.AppendElement(String("echo:") + a);
        return arguments.IsEmpty() || !(arguments[0] == "fail");
    }
};

// Differs from its base only in the flag, which is set in the constructor so that it can be read
// from a command that has been made but not executed.
class Cmd_RecordOnThread : public Cmd_Record {
public:
    Cmd_RecordOnThread() { mbWantsOwnThread = true; }
};

// The runs the commands asked for, in order ("<none>": no command text).
Words& Runs()
{
    static Words runs;
    return runs;
}

// The script function the language database command reaches, recording what it is given.
Words& DatabaseCalls()
{
    static Words calls;
    return calls;
}
// The type is tested first because lua_tolstring would also turn a number into text; here a number
// is recorded as "<not a string>". The bytes are copied at once, since Lua keeps them only while
// the value is in use, and 0 tells Lua that nothing is returned.
int RecordDatabase(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    DatabaseCalls().push_back(text != nullptr ? std::string(text, length) : "<not a string>");
    return 0;
}

// Runs command texts without a started engine: the runner is replaced by a recorder and a bare
// script state stands behind the commands. What a command did is then read from the runs, the
// queued script and the database calls.
class StartupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script state reads the preferences through the wiring, whichever test ran before.
        JointWiring::Fill();
        // The registry is shared by the whole process, so builders left by an earlier test are
        // removed before the three are registered; otherwise the counts and the order would depend
        // on which test ran before.
        DeleteStartupCommands();
        RegisterStartupCommands();
        GetSeen() = Seen();
        DatabaseCalls().clear();
        Runs().clear();
        // The recorder takes the place of a real run, so a command that asks for one returns at
        // once. It captures nothing and reaches its list through Runs().
        GameEngineCommand::SetRunnerForTest([](const char* text) {
            Runs().push_back(text != nullptr ? text : "<none>");
            return 1;
        });
        // The state has to exist before the function can be registered in it; the ASSERT ends the
        // set-up here if there is none.
        ASSERT_TRUE(ScriptManager::CreateState());
        lua_register(ScriptManager::GetLuaState(), "LanguageSetDatabase", RecordDatabase);
        // A known queued name is the baseline: a command that queues nothing must leave
        // "_boot.lua" in place.
        ScriptManager::QueueScript(String("_boot.lua"), false);
    }
    // Undoes what is shared by the process: the registry, the runner, the script state and the
    // queued name, which is emptied so that no later test finds a script waiting.
    void TearDown() override
    {
        DeleteStartupCommands();
        GameEngineCommand::SetRunnerForTest(nullptr);
        ScriptManager::Shutdown();
        ScriptManager::QueueScript(String(), false);
    }
    // lua_getglobal pushes one value even for an unknown name, which then is nil. The answer is
    // taken before the pop, and the pop leaves the stack as it was found.
    static bool IsGlobalSet(const char* name)
    {
        lua_State* L = ScriptManager::GetLuaState();
        lua_getglobal(L, name);
        const bool set = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return set;
    }

    // A reference to the static list, not a copy: what the recorder appends shows here, and
    // clearing this clears the list it writes to.
    Words& runs = Runs();
    ConsoleCapture console;
};

}  // namespace

// The second deletion works on an already empty registry and must change nothing; TearDown relies
// on that, as it deletes once more.
TEST_F(StartupCommandsTest, RegistersTheThreeCommandsInOrderAndDeletesThemAll)
{
    EXPECT_EQ(Names(), (Words{"Run", "LoadScript", "SetLanguageDatabase"}));
    EXPECT_EQ(GetCommandBuilderCount(), 3);
    DeleteStartupCommands();
    EXPECT_EQ(GetCommandBuilderCount(), 0);
    EXPECT_EQ(GetFirstCommandBuilder(), nullptr);
    DeleteStartupCommands();
    EXPECT_EQ(GetCommandBuilderCount(), 0);
}

// Every case checks four effects together, so a command that does its own work but also disturbs
// another's is caught. An unknown name is not a failure: "NoSuchCommand a b" returns true and does
// nothing, while the empty text returns false.
TEST_F(StartupCommandsTest, CommandTextsQueueScriptsCallTheDatabaseFunctionOrStartRuns)
{
    // The runs are given as a number and the databases as the names expected to reach the script
    // function, in order.
    struct Case {
        const char* text;
        bool result;
        int runs;
        const char* queued;
        Words databases;
    };
    // Forward slashes come out as backslashes: "LoadScript scripts/start.lua" queues
    // "scripts\start.lua" and starts one run. A name that climbs out of its folder, starts at the
    // root or names a drive returns false, with the queue and the runs untouched. An empty name is
    // refused by LoadScript but passed on by SetLanguageDatabase.
    const Case cases[] = {
        {"Run", true, 1, "_boot.lua", {}},
        {"Run with extra words", true, 1, "_boot.lua", {}},
        {"'' Run", true, 1, "_boot.lua", {}},
        {"Run \"never closed", true, 1, "_boot.lua", {}},
        {"run", true, 0, "_boot.lua", {}},               // names match exactly, case included
        {"RUN", true, 0, "_boot.lua", {}},
        {"Runner", true, 0, "_boot.lua", {}},
        {"NoSuchCommand a b", true, 0, "_boot.lua", {}},
        {" \t\r\n", true, 0, "_boot.lua", {}},             // separators only name no command
        {"", false, 0, "_boot.lua", {}},
        {"LoadScript scripts/start.lua", true, 1, "scripts\\start.lua", {}},
        {"  LoadScript \"my scripts/start.lua\" ignored", true, 1, "my scripts\\start.lua", {}},
        {"LoadScript", false, 0, "_boot.lua", {}},
        {"LoadScript \"\"", false, 0, "_boot.lua", {}},
        {"LoadScript ../../outside.lua", false, 0, "_boot.lua", {}},
        {"LoadScript /etc/passwd", false, 0, "_boot.lua", {}},
        {"LoadScript c:/start.lua", false, 0, "_boot.lua", {}},
        {"SetLanguageDatabase english.landb", true, 0, "_boot.lua", {"english.landb"}},
        {"SetLanguageDatabase \"\"", true, 0, "_boot.lua", {""}},
        {"SetLanguageDatabase data/german.landb more", true, 0, "_boot.lua", {"data\\german.landb"}},
        {"SetLanguageDatabase 'x\") Injected = 1 --('", true, 0, "_boot.lua", {"x\") Injected = 1 --("}},
        {"SetLanguageDatabase", false, 0, "_boot.lua", {}},
        {"SetLanguageDatabase ../secret.landb", false, 0, "_boot.lua", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text: [") + c.text + "]");
        // The lists and the queued name are set back for each case, so that nothing done by the
        // case before can satisfy or spoil this one.
        runs.clear();
        DatabaseCalls().clear();
        ScriptManager::QueueScript(String("_boot.lua"), false);
        DCArray<String> results;
        // An old entry goes in so that the check for emptiness proves the call cleared the array,
        // also where the text is empty or the command fails.
        results.AppendElement(String("stale"));
        EXPECT_EQ(ExecuteCommandLine(c.text, results), c.result);
        EXPECT_TRUE(results.IsEmpty());
        EXPECT_EQ(runs, Words(size_t(c.runs), "<none>"));
        EXPECT_EQ(std::string(ScriptManager::GetQueuedScript().c_str()), c.queued);
        EXPECT_EQ(DatabaseCalls(), c.databases);
    }
    // The name reached the function as a value: no script was made of it.
    EXPECT_FALSE(IsGlobalSet("Injected"));
    DCArray<String> none;
    // A null text fails just as an empty one does.
    EXPECT_FALSE(ExecuteCommandLine(nullptr, none));
}

// The refused name is reported as "..\x.lua" although "../x.lua" was typed, so the message shows
// the name after its slashes were turned.
TEST_F(StartupCommandsTest, RefusalsAndMissingArgumentsSayWhy)
{
    DCArray<String> results;
    EXPECT_FALSE(ExecuteCommandLine("LoadScript", results));
    EXPECT_TRUE(console.Contains("\"LoadScript\" needs a script file name"));
    EXPECT_FALSE(ExecuteCommandLine("SetLanguageDatabase", results));
    EXPECT_TRUE(console.Contains("\"SetLanguageDatabase\" needs a language database name"));
    EXPECT_FALSE(ExecuteCommandLine("LoadScript ../x.lua", results));
    EXPECT_TRUE(console.Contains("refused the name \"..\\x.lua\""));
}

// Covers two ways to have no function: a state in which the name is nil, where Lua's own call
// error is reported, and no state at all. Both return true, so a missing function is not treated
// as a failed command line.
TEST_F(StartupCommandsTest, WithoutTheScriptFunctionTheDatabaseCommandReportsItAndSucceeds)
{
    lua_pushnil(ScriptManager::GetLuaState());
    lua_setglobal(ScriptManager::GetLuaState(), "LanguageSetDatabase");
    DCArray<String> results;
    EXPECT_TRUE(ExecuteCommandLine("SetLanguageDatabase english.landb", results));
    EXPECT_TRUE(console.Contains("'LanguageSetDatabase' (a nil value)"));

    // TearDown shuts the script manager down again, so a second shutdown without a state has to be
    // harmless.
    ScriptManager::Shutdown();
    EXPECT_TRUE(ExecuteCommandLine("SetLanguageDatabase english.landb", results));
    EXPECT_TRUE(console.Contains("no script is running to take the database \"english.landb\""));
}

// "Record" itself is not among the arguments. Quotes keep "c d/e" together as one word, and the
// slash inside them is turned like the one in a/b.
TEST_F(StartupCommandsTest, TheCommandGetsTheOtherWordsAndItsResultsReplaceTheCallers)
{
    // The test keeps no pointer to the new builder; the deletion in TearDown clears it from the
    // registry with the others.
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_Record>("Record"));
    DCArray<String> results;
    results.AppendElement(String("stale"));
    EXPECT_TRUE(ExecuteCommandLine("Record a/b \"c d/e\" f", results));
    ASSERT_EQ(GetSeen().arguments.size(), 1u);
    EXPECT_EQ(GetSeen().arguments[0], (Words{"a\\b", "c d\\e", "f"}));
    EXPECT_EQ(ToWords(results), (Words{"echo:a\\b", "echo:c d\\e", "echo:f"}));

    // A failing command's results come back too.
    EXPECT_FALSE(ExecuteCommandLine("Record fail now", results));
    EXPECT_EQ(ToWords(results), (Words{"echo:fail", "echo:now"}));

    // Many words: the argument array grows as far as needed.
    std::string text = "Record";
    // The words run from w0 to w99, so 100 arguments are expected and the last one, at index 99,
    // is "w99".
    for (int i = 0; i < 100; ++i)
        text += " w" + std::to_string(i);
    EXPECT_TRUE(ExecuteCommandLine(text.c_str(), results));
    ASSERT_EQ(GetSeen().arguments.back().size(), 100u);
    EXPECT_EQ(GetSeen().arguments.back()[99], "w99");
    EXPECT_EQ(results.GetSize(), 100);

    // The array still holds 100 entries from the call before, so this shows that a text naming no
    // command empties it as well.
    EXPECT_FALSE(ExecuteCommandLine("", results));
    EXPECT_TRUE(results.IsEmpty());
}

// The new builder stands behind the registered "Run" in the list, and the search ends at the first
// match. One recorded run and no recorded arguments show that the second was not executed.
TEST_F(StartupCommandsTest, TheFirstBuilderOfANameWins)
{
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_Record>("Run"));
    DCArray<String> results;
    EXPECT_TRUE(ExecuteCommandLine("Run", results));
    EXPECT_EQ(runs, Words{"<none>"});
    EXPECT_TRUE(GetSeen().arguments.empty());
}

// The name is read more strictly here than on execution: " Threaded" is not found, while
// ExecuteCommandLine accepts blanks before LoadScript.
TEST_F(StartupCommandsTest, OnlyACommandThatAsksForItWantsAThreadOfItsOwn)
{
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_RecordOnThread>("Threaded"));
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false},
        {"", false},
        {"Run", false},
        {"LoadScript scripts/start.lua", false},
        {"SetLanguageDatabase english.landb", false},
        {"Nothing", false},
        {"Threaded", true},
        {"Threaded with words", true},
        {"threaded", false},
        {" Threaded", false},  // the name is the text before its first space
    };
    for (const auto& [text, wanted] : cases)
        EXPECT_EQ(CommandWantsOwnThread(text), wanted) << (text ? text : "<null>");
    EXPECT_TRUE(GetSeen().arguments.empty()) << "asking makes a command but never runs it";
}

// ---- The registry and runs in a started engine ----

class StartupCommandsEngineTest : public EngineFixture {
protected:
    // The base set-up may skip the test, and then no hook is installed. Both hooks capture this
    // fixture, so they must not stay in place after it is gone.
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        GetSeen() = Seen();
        os::SetMessageBoxHook([this](std::string_view caption, std::string_view text) {
            boxes.emplace_back(std::string(caption) + ": " + std::string(text));
        });
        // The window as each frame finds it.
        StepProbe::SetForTest([this](const char* step) {
            // The probe is told the name of each step, and only this one is taken, so one frame
            // does not add an entry for each of its steps. A missing window counts as not visible.
            if (std::string(step) != "PendingSystemMessages::RunAll")
                return;
            GameWindow* window = GameEngine::GetGameWindow();
            shown.push_back(window != nullptr && window->IsVisible());
        });
    }
    // The hooks go first, so nothing the base class does while tearing down can still write into
    // this fixture's lists.
    void TearDown() override
    {
        os::SetMessageBoxHook(nullptr);
        StepProbe::SetForTest(nullptr);
        EngineFixture::TearDown();
    }

    Words boxes;
    std::vector<bool> shown;
};

// The registry is checked on both sides of a restart in one process. Builders kept over the
// shutdown would show as extra names after the second start-up, and a registration done only once
// would show as an empty list.
TEST_F(StartupCommandsEngineTest, EveryStartUpRegistersTheCommandsOnceAndEveryShutdownDeletesThem)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(Names(), (Words{"Run", "LoadScript", "SetLanguageDatabase"}));
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(GetCommandBuilderCount(), 0);
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    EXPECT_EQ(Names(), (Words{"Run", "LoadScript", "SetLanguageDatabase"}));
    GameEngine::Shutdown();
    EXPECT_EQ(GetCommandBuilderCount(), 0);
}

TEST_F(StartupCommandsEngineTest, APlainRunShowsTheWindow)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    // No script ends these runs, so the limit of two frames does.
    GameEngine::SetFrameLimit(2);
    // The cast gives the list one element type, since a bare nullptr beside string literals would
    // not compile. Null and "" make ExecuteCommandLine return false, yet here they give an
    // ordinary run without an error box.
    for (const char* text : {static_cast<const char*>(nullptr), "", "Run ", "X"}) {
        // Cleared for each text, so that front() is the first frame of this run and not of an
        // earlier one.
        shown.clear();
        GameEngine::RunWithCommand(text);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown.front()) << (text ? text : "<null>");
        EXPECT_FALSE(GameEngine::Get()->mbRunning);
    }
    EXPECT_TRUE(boxes.empty());
}

// The failed text replaces the old result with none and is shown as given behind the caption. The
// frames still run, but the window stays hidden in the first of them.
TEST_F(StartupCommandsEngineTest, AFailedCommandShowsItsTextInACommandLineErrorBoxAndNoWindow)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::SetFrameLimit(2);
    GameEngine::Get()->mCommandResults.AppendElement(String("stale"));
    GameEngine::RunWithCommand("LoadScript");
    EXPECT_EQ(boxes, Words{"Command Line Error: LoadScript"});
    ASSERT_FALSE(shown.empty()) << "the pump still runs";
    EXPECT_FALSE(shown.front());
    EXPECT_TRUE(GameEngine::Get()->mCommandResults.IsEmpty());
}

// This fixture sets no runner, so the command starts a real run from within the outer one. The
// window is seen in the first recorded frame.
TEST_F(StartupCommandsEngineTest, TheRunCommandRunsTheApplicationAgain)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::SetFrameLimit(2);
    GameEngine::RunWithCommand("Run");
    EXPECT_TRUE(boxes.empty());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front()) << "the inner run shows the window";
}

// The boot script is queued first, and the command must replace it before a frame runs it. Each
// script prints its own line and quits, so the console tells which one ran; the limit of 20 frames
// only bounds a run in which neither quits.
TEST_F(StartupCommandsEngineTest, LoadScriptStartsTheNamedScriptInPlaceOfTheBootScript)
{
    game.Write("Pack/default/_boot.lua", "print('boot script ran')\nEngineQuit()\n");
    game.Write("Pack/default/start.lua", "print('start script ran')\nEngineQuit()\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::SetFrameLimit(20);
    ScriptFrame::QueueScript("_boot.lua");
    EXPECT_EQ(GameEngine::RunWithCommand("LoadScript start.lua"), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(console.Contains("start script ran"));
    EXPECT_FALSE(console.Contains("boot script ran"));
}

// The command line reaches only the start-up: the entry runs the boot script and no command, so
// the registry is reached only by a run started with a command text.
TEST_F(StartupCommandsEngineTest, TheEntryStartsTheBootScriptWhateverCommandItsCommandLineNames)
{
    game.Write("Pack/default/_boot.lua", "print('boot script ran')\nEngineQuit()\n");
    game.Write("Pack/default/start.lua", "print('start script ran')\nEngineQuit()\n");
    GameEngine::SetFrameLimit(20);
    // No Initialize comes before this, as the entry does the start-up itself. The two scripts are
    // those of the LoadScript test, but the outcome is the reverse.
    EXPECT_EQ(GameEngine::Main("LoadScript start.lua"), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(console.Contains("boot script ran"));
    EXPECT_FALSE(console.Contains("start script ran"));
}

// What was seen is read without a lock, which holds only because RunWithCommand returns after the
// command's thread is done. The differing thread id shows that the command did not run on the
// caller's thread, and the results still reach the engine's own array.
TEST_F(StartupCommandsEngineTest, ACommandThatAsksForAThreadRunsOnOneWhileTheCallerWaits)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::SetFrameLimit(2);
    AddCommandBuilder(new CommandBuilder_Typed<Cmd_RecordOnThread>("Threaded"));
    GameEngine::RunWithCommand("Threaded a/b");
    ASSERT_EQ(GetSeen().arguments.size(), 1u);
    EXPECT_EQ(GetSeen().arguments[0], Words{"a\\b"});
    EXPECT_NE(GetSeen().thread, std::this_thread::get_id());
    EXPECT_EQ(ToWords(GameEngine::Get()->mCommandResults), Words{"echo:a\\b"});
    EXPECT_FALSE(GameEngine::Get()->mbRunning);
}

// These two are executed directly, as no builder carries them. Each leaves no engine behind, so
// the loop has to initialize a new one before the next.
TEST_F(StartupCommandsEngineTest, TheUnnamedCommandBodiesEndTheEngineInOrder)
{
    Cmd_GameEngineShutdown shutdown;
    Cmd_GameEngineExit exit;
    for (GameEngineCommand* command : {static_cast<GameEngineCommand*>(&shutdown), static_cast<GameEngineCommand*>(&exit)}) {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        EXPECT_TRUE(command->Execute(DCArray<String>()));
        EXPECT_EQ(GameEngine::Get(), nullptr);
        EXPECT_EQ(GetCommandBuilderCount(), 0);
        // The commands live on the stack and not in the registry, so their results can still be
        // read once the engine is gone.
        EXPECT_TRUE(command->mResults.IsEmpty());
    }
}
