// The input script functions as scripts see them: maps named or passed as tables, activation and
// its order, handlers and their references, mapping edits by index, queued events, input-code
// names and the direct key queries.
#include "InputMapperFixture.h"
#include "shell/ScriptFrame.h"

#include "app/input/PlatformInputMapper.h"
#include "window/InputState.h"

#include <sstream>

namespace {

// Short script chunks run against input maps made by the fixture, and what they leave behind is
// compared as text: active names, mapping lists, queued events, the call log or the ScriptError
// lines. Eval brings a value out of the script, while ActiveState, Mappings and ScriptErrors turn
// the rest into strings that a table row can hold. Tables whose rows change maps build fresh ones
// for each row, then drop the handles and purge the cache. The queue, the captured lines and the
// key state outlast a single row, so they are cleared where the next check depends on them.
class InputScripts : public InputMapperFixture {
protected:
    void SetUp() override
    {
        InputMapperFixture::SetUp();
        // Released after the base set-up, so a test that needs the platform mapper creates it
        // itself, as CodeNamesReachScripts does.
        PlatformInputMapper::Release();
    }
    void TearDown() override
    {
        // The input state is one object shared by all tests; a key still held, or a press nobody
        // asked about, would be answered in the next one.
        platform::InputState::Get().Reset();
        InputMapperFixture::TearDown();
    }

    // The value of a script expression, through tostring.
    std::string Eval(const std::string& expression)
    {
        // Assigning to a global keeps just the first value, so a call that returns nothing reads
        // "nil". A script error comes back as text and fails the caller's comparison instead of
        // passing for an empty result.
        const std::string error = Run("EvalResult = " + expression);
        return error.empty() ? Global("EvalResult") : "<error: " + error + ">";
    }
    // The active maps' names in order, then the active flag of a, b and c: "b.imap,a.imap|ttf".
    std::string ActiveState()
    {
        // The parentheses are needed because "and" and "or" bind more loosely than "..". With b
        // activated before a, the parts are "b.imap,a.imap", "|" and "ttf"; with nothing active
        // the joined list is empty and the result is "|fff".
        return Eval("table.concat(InputMapperGetActiveMapperNames(), ',') .. '|' .. "
                    "(InputMapperIsActive('a') and 't' or 'f') .. (InputMapperIsActive('b') and 't' or 'f') .. "
                    "(InputMapperIsActive('c') and 't' or 'f')");
    }
    // Each mapping as "code/event/function/override", space-separated.
    static std::string Mappings(const InputMapper& mapper)
    {
        std::ostringstream out;
        // The write position is above zero once something is written, so the space goes before
        // each mapping but the first. A mapping without a function shows two slashes together, as
        // in "65/0//-1", and an empty map gives an empty string.
        for (const InputMapper::EventMapping& m : mapper.GetMappedEvents())
            out << (out.tellp() > 0 ? " " : "") << m.mInputCode << '/' << m.mEvent << '/' << m.mScriptFunction.c_str()
                << '/' << m.mControllerIndexOverride;
        return out.str();
    }
    // The ScriptError lines, without their line ends.
    std::vector<std::string> ScriptErrors()
    {
        std::vector<std::string> lines = LinesOn("ScriptError");
        // For a line made of line ends alone the search gives npos, and npos + 1 wraps to 0, so
        // the whole line is erased.
        for (std::string& line : lines)
            line.erase(line.find_last_not_of('\n') + 1);
        return lines;
    }
    // The ScriptError lines since the capture was cleared: none when report is empty, else one
    // that check accepts.
    template <class Check>
    void ExpectReport(const char* report, Check check)
    {
        const std::vector<std::string> errors = ScriptErrors();
        if (report[0] == '\0') {
            EXPECT_EQ(errors, std::vector<std::string>());
        } else {
            // A wrong count leaves this helper before errors[0] is read. Only the helper is left:
            // the caller's loop goes on with its next row.
            ASSERT_EQ(errors.size(), 1u);
            check(errors[0]);
        }
    }
};

TEST_F(InputScripts, ActivationFollowsTheMapArgumentAndKeepsItsOrder)
{
    // A missing second argument activates and false deactivates; activating twice lists the map
    // once. Names match without regard to case, and another extension still finds the map, so
    // 'c.prop' gives c.imap. Adding a handler activates the map and removing the last one
    // deactivates it. Handlers are told apart by identity: a new {} is not the table held in h, so
    // removing it changes nothing. A nil handler or an unknown map is passed over without a
    // report.
    const struct {
        const char* chunk;
        const char* state;
    } cases[] = {
        {"", "|fff"},
        {"InputMapperActivate('b') InputMapperActivate('a')", "b.imap,a.imap|ttf"},
        {"InputMapperActivate('a', true) InputMapperActivate('a')", "a.imap|tff"},
        {"InputMapperActivate('a') InputMapperActivate('a', false)", "|fff"},
        {"InputMapperActivate('a') InputMapperDeactivate('a')", "|fff"},
        {"InputMapperActivate('a') InputMapperActivate('c') InputMapperDeactivateAll()", "|fff"},
        {"InputMapperActivate('A.IMAP')", "a.imap|tff"},
        {"InputMapperActivate('c.prop')", "c.imap|fft"},
        {"InputMapperActivate(Load('b.imap'))", "b.imap|ftf"},
        {"InputMapperAddHandler('c', {})", "c.imap|fft"},
        {"local h = {} InputMapperAddHandler('a', h) InputMapperRemoveHandler('a', {})", "a.imap|tff"},
        {"local h = {} InputMapperAddHandler('a', h) InputMapperRemoveHandler('a', h)", "|fff"},
        {"local h, g = {}, {} InputMapperAddHandler('a', h) InputMapperAddHandler('a', g) "
         "InputMapperRemoveHandler('a', h)",
         "a.imap|tff"},
        {"InputMapperAddHandler('a', nil) InputMapperAddHandler('a')", "|fff"},
        {"InputMapperActivate('missing') InputMapperActivate(nil)", "|fff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        NewMapper("a.imap", {});
        NewMapper("b.imap", {});
        NewMapper("c.imap", {});
        ASSERT_EQ(Run(c.chunk), "");
        EXPECT_EQ(ActiveState(), c.state);
        EXPECT_EQ(ScriptErrors(), std::vector<std::string>());
        // Deactivation comes before the handles are dropped and the cache purged, so no map is
        // still active when the next row makes new ones under the same names.
        ASSERT_EQ(Run("InputMapperDeactivateAll()"), "");
        mHandles.clear();
        mCache->PurgeAll();
    }
}

TEST_F(InputScripts, NamesStayInActivationOrderAcrossTheInputStep)
{
    NewMapper("a.imap", {});
    NewMapper("b.imap", {});
    NewMapper("c.imap", {});
    // c goes before a, which is neither alphabetical nor the order of creation, so the expected
    // list can come only from the order of activation.
    ASSERT_EQ(Run("InputMapperActivate('c') InputMapperActivate('a')"), "");
    InputMapper::ProcessFrame();
    // Activated after an input step, b must line up behind the maps that step has already run
    // with.
    ASSERT_EQ(Run("InputMapperActivate('b')"), "");
    EXPECT_EQ(ActiveState(), "c.imap,a.imap,b.imap|ttt");
    ASSERT_EQ(Run("InputMapperDeactivate('a')"), "");
    EXPECT_EQ(ActiveState(), "c.imap,b.imap|ftt");
}

TEST_F(InputScripts, AValueOfTheWrongKindIsReportedAndGivesTheDefault)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    // A boolean or a function is reported as no table, and a plain table as having no script
    // object. Nil, a missing argument, a number and an unknown name are quiet: they name no map
    // and give the default.
    const struct {
        const char* expression;
        const char* value;
        const char* report;  // the end of the one ScriptError line, or "" for none
    } cases[] = {
        {"InputMapperIsActive(true)", "false", "is not a valid Zarn object! (no table)"},
        {"InputMapperIsActive({})", "false", "is not a valid Zarn object! (no script object)"},
        {"InputMapperIsActive(GetPreferences)", "false", "is not a valid Zarn object! (no table)"},
        {"InputMapperIsActive(nil)", "false", ""},
        {"InputMapperIsActive()", "false", ""},
        {"InputMapperIsActive(65)", "false", ""},
        {"InputMapperIsActive('nothing here')", "false", ""},
        {"InputMapperAddEvent(true, 66)", "nil", "is not a valid Zarn object! (no table)"},
        {"InputMapperSetInput({}, 0, 70)", "nil", "is not a valid Zarn object! (no script object)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // ExpectReport counts every line captured, so a report left from the row before would make
        // this row fail.
        mCapture.Clear();
        EXPECT_EQ(Eval(c.expression), c.value);
        ExpectReport(c.report, [&](const std::string& line) {
            // The line names the function it is about.
            const std::string function = std::string(c.expression).substr(0, std::string(c.expression).find('('));
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. For "InputMapperIsActive(true)" the line must begin "test:1:
            // InputMapperIsActive: Parameter at index 1 ".
            EXPECT_EQ(line.rfind("test:1: " + function + ": Parameter at index 1 ", 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(c.report)) << line;
        });
    }
    // The refused add and set calls above must not have touched the one map that exists.
    EXPECT_EQ(Mappings(a), "65/0/A1/-1");
}

TEST_F(InputScripts, AddEventChoosesItsValuesByTheNumberOfArguments)
{
    // Two to five arguments fill code, event, function and override in that order; what is not
    // given stays 0, 0, empty and -1. A sixth argument makes all of them fall back, though a
    // mapping is still added. Numbers lose their fraction towards zero, so 65.9 gives 65 and -2.7
    // gives -2. 2^32 + 2^25 keeps its low 32 bits, 33554432, while 1e30 and 0/0 give 0. A function
    // that is not a string is left empty, even when it is a number.
    const struct {
        const char* arguments;
        const char* mapping;
    } cases[] = {
        {"'a'", "0/0//-1"},
        {"'a', 65", "65/0//-1"},
        {"'a', 65, 1", "65/1//-1"},
        {"'a', 65, 1, 'OnKey'", "65/1/OnKey/-1"},
        {"'a', 65, 1, 'OnKey', 2", "65/1/OnKey/2"},
        {"'a', 65, 1, 'OnKey', 2, 7", "0/0//-1"},
        {"'a', 65.9, 1.5, 'OnKey', -2.7", "65/1/OnKey/-2"},
        {"'a', 65, 1, 42", "65/1//-1"},
        {"'a', 65, 1, nil, 3", "65/1//3"},
        {"'a', 'x', {}", "0/0//-1"},
        {"'a', 2^32 + 2^25", "33554432/0//-1"},
        {"'a', 1e30, 0/0", "0/0//-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        InputMapper& a = NewMapper("a.imap", {});
        ASSERT_EQ(Run(std::string("InputMapperAddEvent(") + c.arguments + ")"), "");
        EXPECT_EQ(Mappings(a), c.mapping);
        mHandles.clear();
        mCache->PurgeAll();
    }
}

TEST_F(InputScripts, MappingsAreEditedByIndexAndAnIndexOutsideIsReported)
{
    // Indexes count from 0 and lose their fraction, so 1.9 deletes the second mapping, and a
    // string index reads as 0. With two mappings, 2 is already outside: the call is reported and
    // changes nothing. A callback is cut at its last opening parenthesis, so 'Pick(1)(2)' leaves
    // "Pick(1)". A negative override is stored as -1, unlike in InputMapperAddEvent, which keeps
    // -2. For an unknown map the index is not looked at, so 5 brings no report.
    const struct {
        const char* chunk;
        const char* mappings;
        const char* report;  // the ScriptError line, or ""
    } cases[] = {
        {"InputMapperSetInput('a', 1, 70.8)", "65/0/A1/-1 70/1/A2/-1", ""},
        {"InputMapperSetEvent('a', 0, 1)", "65/1/A1/-1 66/1/A2/-1", ""},
        {"InputMapperSetCallback('a', 0, 'OnFire(x, y)')", "65/0/OnFire/-1 66/1/A2/-1", ""},
        {"InputMapperSetCallback('a', 1, 'Pick(1)(2)')", "65/0/A1/-1 66/1/Pick(1)/-1", ""},
        {"InputMapperSetCallback('a', 1, 5)", "65/0/A1/-1 66/1//-1", ""},
        {"InputMapperSetControllerOverride('a', 0, 3)", "65/0/A1/3 66/1/A2/-1", ""},
        {"InputMapperSetControllerOverride('a', 0, -5)", "65/0/A1/-1 66/1/A2/-1", ""},
        {"InputMapperSetControllerOverride('a', 1, 2) InputMapperSetControllerOverride('a', 1, -1)",
         "65/0/A1/-1 66/1/A2/-1", ""},
        {"InputMapperDeleteEvent('a', 0)", "66/1/A2/-1", ""},
        {"InputMapperDeleteEvent('a', 1.9)", "65/0/A1/-1", ""},
        {"InputMapperClear('a')", "", ""},
        {"InputMapperClear('a') InputMapperAddEvent('a', 67)", "67/0//-1", ""},
        {"InputMapperDeleteEvent('a', 2)", "65/0/A1/-1 66/1/A2/-1", "test:1: Index 2 is out of range!"},
        {"InputMapperDeleteEvent('a', -1)", "65/0/A1/-1 66/1/A2/-1", "test:1: Index -1 is out of range!"},
        {"InputMapperSetInput('a', 2, 70)", "65/0/A1/-1 66/1/A2/-1", "test:1: Index 2 is out of range!"},
        {"InputMapperSetEvent('a', 7, 1)", "65/0/A1/-1 66/1/A2/-1", "test:1: Index 7 is out of range!"},
        {"InputMapperSetCallback('a', 2, 'B')", "65/0/A1/-1 66/1/A2/-1", "test:1: Index 2 is out of range!"},
        {"InputMapperSetControllerOverride('a', -3, 1)", "65/0/A1/-1 66/1/A2/-1",
         "test:1: Index -3 is out of range!"},
        {"InputMapperSetInput('a', 'first', 70)", "70/0/A1/-1 66/1/A2/-1", ""},
        {"InputMapperSetInput('missing', 5, 70)", "65/0/A1/-1 66/1/A2/-1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        // Cleared before the chunk runs, so the report checked below belongs to this row.
        mCapture.Clear();
        InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}, {66, 1, "A2"}});
        ASSERT_EQ(Run(c.chunk), "");
        EXPECT_EQ(Mappings(a), c.mappings);
        ExpectReport(c.report, [&](const std::string& line) { EXPECT_EQ(line, c.report); });
        mHandles.clear();
        mCache->PurgeAll();
    }
}

TEST_F(InputScripts, ACallbackNameChangeLooksTheFunctionUpAgain)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    ASSERT_EQ(Run("InputMapperActivate('a')"), "");
    Queue(65, 0);
    InputMapper::ProcessFrame();
    // The map has already called A1 once. If the function found then were kept after the name
    // change, the second press would log A1 again; 'A2()' is also cut to A2 on the way.
    ASSERT_EQ(Run("InputMapperSetCallback('a', 0, 'A2()')"), "");
    Queue(65, 0);
    InputMapper::ProcessFrame();
    // The map stays active but has no mappings, so the third press adds nothing to the log.
    ASSERT_EQ(Run("InputMapperClear('a')"), "");
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:65/0/ A2:65/0/");
    EXPECT_EQ(a.GetEventCount(), 0);
}

TEST_F(InputScripts, HandlersAnswerWhileHeldAndTheirReferencesGoWhenRemoved)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "OnKey"}});
    // Both handlers answer the same mapping, each through its own OnKey, and write their tag and
    // the code to the shared Calls. First and Second are globals so that later chunks can pass the
    // very same tables again.
    ASSERT_EQ(Run("Calls = {}\n"
                  "local function handler(tag)\n"
                  "  return { OnKey = function(self, e) table.insert(Calls, tag .. e.code) end }\n"
                  "end\n"
                  "First, Second = handler('first'), handler('second')\n"
                  "InputMapperAddHandler('a', First)\n"
                  "InputMapperAddHandler('a', Second)"),
              "");
    ASSERT_EQ(a.GetHandlers().size(), 2u);
    // A reference is an integer key in the script's global table. It is read now because the set
    // no longer holds it after the removal.
    const int firstRef = *a.GetHandlers().begin();
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(Eval("table.concat(Calls, ' ')"), "first65 second65");

    ASSERT_EQ(Run("InputMapperRemoveHandler('a', First)"), "");
    EXPECT_EQ(a.GetHandlers().size(), 1u);
    // One handler is still held, which is enough to keep the map active.
    EXPECT_TRUE(a.IsActive());
    // The check is for "not First" rather than nil because Lua's reference list may store its own
    // link in a freed slot.
    EXPECT_EQ(Eval("rawget(_G, " + std::to_string(firstRef) + ") == First"), "false")
        << "the removed handler's reference is released";

    const int secondRef = *a.GetHandlers().begin();
    ASSERT_EQ(Run("InputMapperDeactivate('a')"), "");
    EXPECT_TRUE(a.GetHandlers().empty());
    EXPECT_EQ(Eval("rawget(_G, " + std::to_string(secondRef) + ") == Second"), "false")
        << "deactivation releases the handlers' references";
    EXPECT_EQ(ScriptErrors(), std::vector<std::string>());
}

TEST_F(InputScripts, QueuedEventsAreThoseOfAClickAtTheCursor)
{
    TestAgent guard("Guard");
    // Codes 1 and 1025 are the ends of what is accepted; 0, 1026 and negative codes queue nothing,
    // even with an agent named. 'x' reads as 0 and is dropped likewise. An agent's name matches
    // without regard to case, and an unknown one still queues the event, with no agent.
    const struct {
        const char* arguments;
        const char* queued;  // "code/type/agent" or "" for nothing
    } cases[] = {
        {"768, 0", "768/0/"},
        {"768.9, 1.2", "768/1/"},
        {"1, 0", "1/0/"},
        {"1025, 1", "1025/1/"},
        {"65, 0, 'guard'", "65/0/Guard"},
        {"65, 0, 'nobody'", "65/0/"},
        {"65, 0, nil", "65/0/"},
        {"0, 0", ""},
        {"1026, 0", ""},
        {"-768, 0", ""},
        {"0, 0, 'guard'", ""},
        {"'x', 0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // select('#', ...) counts the results, which tells a function returning nothing from one
        // returning nil.
        ASSERT_EQ(Eval(std::string("select('#', InputMapperQueueEvent(") + c.arguments + "))"), "0");
        std::string queued;
        // With any other count the text stays empty; the check below the block catches more than
        // one event.
        if (InputMapper::GetQueuedEventCount() == 1) {
            const InputMapper::RawEvent& e = InputMapper::GetQueuedEvent(0);
            Agent* agent = e.mAgent.Get();
            queued = std::to_string(e.mKey) + '/' + std::to_string(e.mType) + '/' +
                     TestAgent::NameOf(agent);
            // The script cannot set these fields: each queued event has no controller, position 0,
            // 0 and no map filter.
            EXPECT_EQ(e.mController, -1);
            EXPECT_EQ(e.mX, 0.0f);
            EXPECT_EQ(e.mY, 0.0f);
            EXPECT_TRUE(e.mIMAPFilter.IsEmpty());
        }
        EXPECT_LE(InputMapper::GetQueuedEventCount(), 1);
        EXPECT_EQ(queued, c.queued);
        // The queue belongs to the class and not to a map, so an event left here would be counted
        // in the next row.
        InputMapper::ResetQueue();
    }
}

TEST_F(InputScripts, AQueuedPressReachesTheMappedFunctionWithItsAgent)
{
    TestAgent guard("Guard");
    NewMapper("a.imap", {});
    // The second event is a 768 of type 1, for which the map has no mapping, so only the first
    // one, with its agent, reaches A1.
    ASSERT_EQ(Run("InputMapperAddEvent('a', 768, 0, 'A1') InputMapperActivate('a')\n"
                  "InputMapperQueueEvent(768, 0, 'guard') InputMapperQueueEvent(768, 1)"),
              "");
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:768/0/Guard");

    InputMapper::SetInputEnabled(false);
    ASSERT_EQ(Run("InputMapperQueueEvent(768, 0)"), "");
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0) << "nothing is queued while input is off";
}

TEST_F(InputScripts, ShuttingTheScriptsDownDeactivatesEveryMap)
{
    InputMapper& a = NewMapper("a.imap", {});
    InputMapper& b = NewMapper("b.imap", {});
    // The two maps become active by different routes, one directly and one through a handler, and
    // shutdown must undo both.
    ASSERT_EQ(Run("InputMapperActivate('a') InputMapperAddHandler('b', {})"), "");
    InputMapper::ProcessFrame();
    ScriptFrame::ShutdownScripts();
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    // Activation must not leave a lock behind, or the maps would stay held after the scripts are
    // gone.
    EXPECT_EQ(LockCount(a) + LockCount(b), 0);
    EXPECT_EQ(ScriptErrors(), std::vector<std::string>());
}

TEST_F(InputScripts, KeysAndButtonsAreAskedDirectly)
{
    platform::InputState& keys = platform::InputState::Get();
    keys.SetKey(65, true);
    // The query answers for a key that is down and also uses up its recorded press. That is why 65
    // reads false once it is up, while 66, pressed and let go before anyone asked, still reads
    // true once.
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(65.7)"), "true") << "down";
    keys.SetKey(65, false);
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(65)"), "false") << "up, and its press already seen";
    keys.SetKey(66, true);
    keys.SetKey(66, false);
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(66)"), "true") << "pressed since the last query";
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(66)"), "false");
    // A code as high as 1000 and a missing argument both answer false without a script error,
    // which Eval would have shown as text.
    EXPECT_EQ(Eval("InputPCIsVKeyPressed(1000)"), "false");
    EXPECT_EQ(Eval("InputPCIsVKeyPressed()"), "false");
    EXPECT_EQ(Eval("InputPCMouseButtonsAreSwapped()"), "false");
}

TEST_F(InputScripts, CodeNamesReachScripts)
{
    EXPECT_EQ(Eval("InputGetInputCodeName(13)"), "Return");
    EXPECT_EQ(Eval("InputGetInputCodeName(108)"), " - UNKNOWN - ");
    EXPECT_EQ(Eval("InputGetInputCodeName(-1)"), " - UNKNOWN - ");
    // The default mapper is made before the name of 768 is asked for; the fraction of 768.5 is
    // dropped.
    PlatformInputMapper::CreateDefault();
    EXPECT_EQ(Eval("InputGetInputCodeName(768.5)"), "Mouse Left Button (Controller A)");
    PlatformInputMapper::Release();
}

TEST_F(InputScripts, EveryFunctionLeavesOnlyItsResult)
{
    NewMapper("a.imap", {{65, 0, "A1"}});
    // The calls carry arguments beyond those they use, so one that left them on the script stack
    // would return too many values. The rows share one map and their order matters:
    // InputMapperAddEvent makes the second mapping, which InputMapperDeleteEvent later removes at
    // index 1.
    const struct {
        const char* call;
        int results;
    } cases[] = {
        {"InputPCIsVKeyPressed(65, 1, 2)", 1},
        {"InputPCMouseButtonsAreSwapped(1, 2)", 1},
        {"InputGetInputCodeName(65, 1, 2)", 1},
        {"InputMapperIsActive('a', 1, 2)", 1},
        {"InputMapperIsActive('missing', 1, 2)", 1},
        {"InputMapperActivate('a', true, 2)", 0},
        {"InputMapperGetActiveMapperNames(1, 2)", 1},
        {"InputMapperDeactivate('a', 1, 2)", 0},
        {"InputMapperDeactivateAll(1, 2)", 0},
        {"InputMapperAddHandler('a', {}, 2)", 0},
        {"InputMapperRemoveHandler('a', {}, 2)", 0},
        {"InputMapperAddEvent('a', 65, 0, 'A1', -1, 2)", 0},
        {"InputMapperSetInput('a', 0, 65, 2)", 0},
        {"InputMapperSetEvent('a', 0, 0, 2)", 0},
        {"InputMapperSetCallback('a', 0, 'A1', 2)", 0},
        {"InputMapperSetControllerOverride('a', 0, -1, 2)", 0},
        {"InputMapperDeleteEvent('a', 1, 2)", 0},
        {"InputMapperClear('a', 1, 2)", 0},
        {"InputMapperQueueEvent(65, 0, nil, 2)", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(std::string("select('#', ") + c.call + ")"), std::to_string(c.results)) << c.call;
}

} // namespace
