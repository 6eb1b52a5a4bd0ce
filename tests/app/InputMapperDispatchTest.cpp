// The input step: which active mappers get which queued events, in what order, and what their
// mappings call.
#include "InputMapperFixture.h"
#include "shell/ScriptFrame.h"

#include "foundation/Function1.h"
#include "scene/Agent.h"

#include <cstdio>

namespace {

using Dispatch = InputMapperFixture;

// Runs the input step on real mappers and compares the log that their script functions leave
// behind. A test activates mappers, lets one ProcessFrame move them from the pending to the active
// list, queues events, and runs a second ProcessFrame that hands the events out. Native callbacks
// change the mappers or the queue in the middle of a step to pin down what takes effect at once
// and what waits. The rest covers how a mapping finds its script function, when it keeps the
// reference, and how handler tables replace that function. TakeLog empties the log, so a
// comparison covers what ran since the previous call.
struct EventSpec {
    int32_t code;
    int32_t type;
    int target = -1;  // index of the one mapper that may receive it
};

// One row of the table test. An event's target is an index into mappers, and expected is the whole
// log, with entries in call order and separated by spaces.
struct QueueCase {
    const char* name;
    std::vector<std::vector<MappingSpec>> mappers;  // activated in this order
    std::vector<EventSpec> events;
    const char* expected;
};

TEST_F(Dispatch, QueuedEventsReachTheActiveMappersInOrder)
{
    const QueueCase cases[] = {
        {"two mappings of one code and type both run, in array order",
         {{{768, 0, "A1"}, {768, 1, "B1"}, {768, 0, "A2"}}},
         {{768, 0}},
         "A1:768/0/ A2:768/0/"},
        {"an empty filter reaches every active mapper, first activated first",
         {{{65, 0, "A1"}}, {{65, 0, "B1"}}, {{65, 0, "C1"}}},
         {{65, 0}},
         "A1:65/0/ B1:65/0/ C1:65/0/"},
        {"a filter reaches only the mapper it lists",
         {{{65, 0, "A1"}}, {{65, 0, "B1"}}, {{65, 0, "C1"}}},
         {{65, 0, 1}},
         "B1:65/0/"},
        {"events go in queue order, each to every mapper before the next",
         {{{65, 0, "A1"}, {66, 1, "A2"}}, {{66, 1, "B1"}}},
         {{66, 1}, {65, 0}},
         "A2:66/1/ B1:66/1/ A1:65/0/"},
        {"code and type must both match",
         {{{65, 0, "A1"}, {66, 1, "A2"}}},
         {{65, 1}, {66, 0}, {67, 0}},
         ""},
        {"nothing consumes an event: every mapper that maps it answers",
         {{{800, 0, "A1"}}, {{800, 0, "B1"}, {800, 0, "B2"}}},
         {{800, 0}, {800, 0, 0}},
         "A1:800/0/ B1:800/0/ B2:800/0/ A1:800/0/"},
    };
    int caseIndex = 0;
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InputMapper*> mappers;
        ++caseIndex;
        for (size_t i = 0; i < c.mappers.size(); ++i) {
            char name[32];
            // The cases share one cache and NewMapper expects an unused name, so the case number
            // is part of it: the second case starts with "case2-0.imap".
            std::snprintf(name, sizeof name, "case%d-%d.imap", caseIndex, int(i));
            InputMapper& mapper = NewMapper(name, {});
            // The mappings come from a vector, which cannot be passed as NewMapper's initializer
            // list, so they are added one at a time to an empty mapper.
            for (const MappingSpec& m : c.mappers[i])
                mapper.AddEvent(m.code, m.type, String(m.function), m.controllerOverride);
            mapper.Activate(true);
            mappers.push_back(&mapper);
        }
        InputMapper::ProcessFrame();  // the pending mappers join
        // A target of -1 becomes a null filter, which reaches all active mappers. In the last case
        // the first event therefore logs A1, B1 and B2, and the second, aimed at mapper 0, logs A1
        // alone.
        for (const EventSpec& e : c.events)
            Queue(e.code, e.type, e.target >= 0 ? mappers[size_t(e.target)] : nullptr);
        InputMapper::ProcessFrame();
        EXPECT_EQ(TakeLog(), c.expected);
        EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);
        // Mappers left active would answer the next case's events too. Deactivation also gives
        // back their cache locks before the handles go.
        InputMapper::DeactivateAll();
        mHandles.clear();
    }
}

// The callbacks below are plain functions that receive just the event, so the mapper they act on
// is passed through these globals.
InputMapper* gFirst = nullptr;
InputMapper* gLate = nullptr;
void DeactivateFirst(const InputMapper::RawEvent&) { gFirst->Activate(false); }
void ActivateLate(const InputMapper::RawEvent&) { gLate->Activate(true); }

TEST_F(Dispatch, AMapperThatDeactivatesItselfEndsThatEventsWalk)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}, {65, 0, "A2"}});
    InputMapper& b = NewMapper("b.imap", {{65, 0, "B1"}, {66, 0, "B2"}});
    // The callback sits on A's first mapping and runs after that mapping's script function, so A1
    // is logged before A goes inactive. A2 has the same code and type and would be next.
    a.AddNativeCallback(0, Function1<InputMapper::RawEvent>(&DeactivateFirst));
    gFirst = &a;
    a.Activate(true);
    b.Activate(true);
    InputMapper::ProcessFrame();
    Queue(65, 0);
    Queue(66, 0);
    InputMapper::ProcessFrame();
    // A's second mapping is not offered once A is inactive; B misses that event, not the next.
    EXPECT_EQ(TakeLog(), "A1:65/0/ B2:66/0/");
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(InputMapper::GetActiveList().GetCount(), 1);
    EXPECT_EQ(InputMapper::GetActiveList().GetHead(), &b);
}

TEST_F(Dispatch, AMapperActivatedDuringTheStepAnswersFromTheNextStepOn)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    InputMapper& late = NewMapper("late.imap", {{65, 0, "B1"}, {66, 0, "B2"}});
    a.AddNativeCallback(0, Function1<InputMapper::RawEvent>(&ActivateLate));
    gLate = &late;
    a.Activate(true);
    InputMapper::ProcessFrame();
    Queue(65, 0);
    // This event is handled after the callback has activated the late mapper. Its B2 mapping would
    // match, so a log without B2 shows that activation waits for the next step.
    Queue(66, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:65/0/");
    EXPECT_TRUE(late.IsPending());
    Queue(66, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "B2:66/0/");
}

// What the callback saw: the handled event's place, and whether it stayed the queue's first.
struct Growth {
    int calls = 0;
    int capacityBefore = 0;
    int capacityAfter = 0;
    bool stayedInPlace = false;
    bool unchanged = false;
} gGrowth;

void QueueManyWhileHandled(const InputMapper::RawEvent& event)
{
    // Later calls must not overwrite what the first one measured.
    if (gGrowth.calls++ > 0)
        return;
    gGrowth.capacityBefore = InputMapper::GetQueueCapacity();
    // With the handled event this makes 26, more than the 10 places a first allocation gives, so
    // the queue has to grow while the caller still holds a reference into it.
    for (int i = 0; i < 25; ++i)
        InputMapper::QueueEvent(90, 1, 0.0f, 0.0f, nullptr, -1, nullptr);
    gGrowth.capacityAfter = InputMapper::GetQueueCapacity();
    // The event is passed by reference to its place in the queue. Growth that moved the elements
    // would leave that reference dangling, so the address is compared as well as the contents.
    gGrowth.stayedInPlace = &InputMapper::GetQueuedEvent(0) == &event;
    // The added events have another code, another type and an x of 0, so an overwritten entry
    // would show. 0.25 is exact in binary, which makes the float comparison reliable.
    gGrowth.unchanged = event.mKey == 89 && event.mType == 0 && event.mX == 0.25f;
}

TEST_F(Dispatch, EventsQueuedWhileOneIsHandledRunInTheSameStepAndLeaveItInPlace)
{
    InputMapper& a = NewMapper("a.imap", {{89, 0, "A1"}, {90, 1, "A2"}});
    a.AddNativeCallback(0, Function1<InputMapper::RawEvent>(&QueueManyWhileHandled));
    a.Activate(true);
    InputMapper::ProcessFrame();
    // The record is a global, and a call count left from an earlier run would make the callback
    // return before measuring.
    gGrowth = Growth();
    Queue(89, 0);
    InputMapper::ProcessFrame();
    EXPECT_GT(gGrowth.capacityAfter, gGrowth.capacityBefore);
    EXPECT_TRUE(gGrowth.stayedInPlace);
    EXPECT_TRUE(gGrowth.unchanged);
    // One A1 and then 25 times A2, all from a single ProcessFrame: the step goes on until the
    // events added during it are done too.
    std::string expected = "A1:89/0/";
    for (int i = 0; i < 25; ++i)
        expected += " A2:90/1/";
    EXPECT_EQ(TakeLog(), expected);
    // The storage stays for the next frames.
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);
    EXPECT_EQ(InputMapper::GetQueueCapacity(), gGrowth.capacityAfter);
}

TEST_F(Dispatch, TheQueueGrowsByTenOrItsCapacityAndDropsEventsWhileInputIsOff)
{
    EXPECT_EQ(InputMapper::GetQueueCapacity(), 0);
    // Each entry is the capacity expected once the matching number in counts has been queued. The
    // 10th event still fits, the 11th takes 10 to 20, and the 21st takes 20 to 40.
    const int capacities[] = {10, 10, 20, 20, 40};
    const int counts[] = {1, 10, 11, 20, 21};
    int queued = 0;
    for (size_t i = 0; i < std::size(counts); ++i) {
        while (queued < counts[i]) {
            Queue(65, 0);
            ++queued;
        }
        EXPECT_EQ(InputMapper::GetQueueCapacity(), capacities[i]) << counts[i] << " events";
    }
    InputMapper::ProcessFrame();
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);
    EXPECT_EQ(InputMapper::GetQueueCapacity(), 40) << "the storage stays for the next frames";

    // With input off the event is refused when it is queued, not skipped later, so the count stays
    // 0 without a ProcessFrame.
    InputMapper::SetInputEnabled(false);
    Queue(65, 0);
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0);
}

TEST_F(Dispatch, AnAgentPlaceholderNamesTheAgentsFunctionForEachEvent)
{
    // The mapper names the function by the agent's own name.
    Ptr<Agent> oldMan = Agent::Create(String("Old Man"), nullptr);
    ASSERT_TRUE(oldMan);
    mScriptJoints->GetAgentName = &Agent::GetScriptName;
    InputMapper& a = NewMapper("a.imap", {{768, 1, "OnUse_<AGENT>"}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    // The placeholder gives way to the agent's name with the space turned into an underscore,
    // since a Lua function name cannot contain a space. The event table keeps the name as it is,
    // so the log ends in "Old Man".
    ASSERT_EQ(Run("function OnUse_Old_Man(e) Record('old', e) end"), "");
    Queue(768, 1, nullptr, oldMan.Get());
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "old:768/1/Old Man");
    EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, 0) << "a name made for one agent is never kept";

    // Looked up again for every event: a new definition counts at once.
    ASSERT_EQ(Run("function OnUse_Old_Man(e) Record('new', e) end"), "");
    Queue(768, 1, nullptr, oldMan.Get());
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "new:768/1/Old Man");

    // Without an agent the name is looked up as written, placeholder and all.
    mCapture.Clear();
    Queue(768, 1);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(LinesOn(""), (scripttest::Lines{"Lua Function OnUse_<AGENT> can not be found!"}));
    Agent::Destroy(oldMan);
}

TEST_F(Dispatch, AFunctionIsLookedUpOnceAndAMissingOneOnEveryEvent)
{
    // The recorders do not define Later, so the first mapping fails to resolve while the second
    // finds its function.
    InputMapper& a = NewMapper("a.imap", {{65, 0, "Later"}, {66, 0, "A1"}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    mCapture.Clear();
    Queue(65, 0);
    Queue(65, 0);
    Queue(66, 0);
    InputMapper::ProcessFrame();
    // Two events give two messages: a failed lookup is not remembered, which is what lets a
    // function defined later be found.
    EXPECT_EQ(LinesOn(""), (scripttest::Lines(2, "Lua Function Later can not be found!")));
    EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, 0);
    EXPECT_NE(a.GetMappedEvents()[1].mFunctionRef, 0);

    ASSERT_EQ(Run("function Later(e) Record('later', e) end\n"
                  "A1 = function(e) Record('redefined', e) end"),
              "");
    Queue(65, 0);
    Queue(66, 0);
    // The log was not emptied after the first step, so its A1 entry comes first. Then Later is
    // found at last, and A1 runs through its kept reference and logs "A1", not "redefined".
    InputMapper::ProcessFrame();
    // The kept reference still names the function found first.
    EXPECT_EQ(TakeLog(), "A1:66/0/ later:65/0/ A1:66/0/");
}

TEST_F(Dispatch, HandlerTablesGetTheMethodInAscendingReferenceOrderWithTheEventTable)
{
    TestAgent door("Door");
    ASSERT_EQ(Run("function MakeHandler(tag)\n"
                  "  return {OnKey = function(self, e)\n"
                  "    Record(tag .. '(' .. e.controller .. ',' .. e.x .. ',' .. e.y .. ',' .. tostring(e.agent ~= nil) .. ')', e)\n"
                  "  end}\n"
                  "end\n"
                  "First, Second = MakeHandler('first'), MakeHandler('second')\n"
                  "function OnKey(e) Record('function', e) end"),
              "");
    lua_State* L = ScriptManager::GetLuaState();
    ScriptManager::PushGlobalRaw(L, "First");
    const int first = luaL_ref(L, LUA_REGISTRYINDEX);
    ScriptManager::PushGlobalRaw(L, "Second");
    const int second = luaL_ref(L, LUA_REGISTRYINDEX);
    // Lua may hand out freed reference numbers again, so taking first before second does not by
    // itself guarantee the order the test relies on.
    ASSERT_LT(first, second);

    InputMapper& a = NewMapper("a.imap", {{65, 0, "OnKey()", 3}});
    a.SetCallback(0, String("OnKey()"));
    // The higher reference is added first, so a log that starts with "first" shows that the order
    // follows the reference numbers and not the order of adding. Adding a handler also activates
    // the mapper.
    a.AddHandler(second);
    EXPECT_TRUE(a.IsActive());
    a.AddHandler(first);
    InputMapper::ProcessFrame();
    // The event carries controller 7, but the mapping's override makes the handlers see 3.
    Queue(65, 0, nullptr, door.AsAgent(), 7);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "first(3,0.25,0.5,true):65/0/Door second(3,0.25,0.5,true):65/0/Door");
    EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, 0) << "handlers take the place of the function";

    // The mapper stays active as long as one handler is left; removing the last one deactivates
    // it.
    a.RemoveHandler(second);
    EXPECT_TRUE(a.IsActive());
    a.RemoveHandler(first);
    EXPECT_FALSE(a.IsActive());
    // The test made these registry references itself, so it also gives them back.
    ScriptManager::ReleaseRef(first);
    ScriptManager::ReleaseRef(second);
}

TEST_F(Dispatch, TheReportedControllerIsTheOverrideUnlessItIsMinusOne)
{
    ASSERT_EQ(Run("function Pad(e) Record('pad' .. e.controller, e) end"), "");
    // Both mappings answer the same event from controller 5. The first has no override and reports
    // 5, the second reports its own 2.
    InputMapper& a = NewMapper("a.imap", {{512, 0, "Pad", -1}, {512, 0, "Pad", 2}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    Queue(512, 0, nullptr, nullptr, 5);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "pad5:512/0/ pad2:512/0/");
}

TEST_F(Dispatch, ANewScriptStateNeverGetsTheOldStatesReferences)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:65/0/");
    ASSERT_NE(a.GetMappedEvents()[0].mFunctionRef, 0);

    // The state's end deactivates every map through the script function; without it the maps
    // stay active and only their bindings to the old state go.
    ASSERT_EQ(Run("InputMapperDeactivateAll = nil"), "");
    ScriptFrame::ShutdownScripts();
    // A reference is a number in one state's registry. Kept past that state, it could name some
    // unrelated value in the next one.
    EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, 0);
    EXPECT_TRUE(a.IsActive()) << "only the handler tables and references go with the state";
    ASSERT_TRUE(ScriptManager::CreateState());
    ASSERT_EQ(Run("Filler = function() end"), "");
    // The new state has neither the log nor the recorders. Once they exist again, the mapping
    // finds A1 by its name, since its reference was cleared.
    DefineRecorders();
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:65/0/");
}

} // namespace
