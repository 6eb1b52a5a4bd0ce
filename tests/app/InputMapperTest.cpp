// Input mappers as objects: activation and its cache lock, handler tables, and mapping edits.
#include "InputMapperFixture.h"

#include "foundation/Function1.h"

namespace {

using InputMapperObject = InputMapperFixture;

// Follows a mapper through its life outside the dispatch rules: activation, handler tables, edits
// of its mappings, and copying. Activation takes one lock on the mapper's cache entry and puts it
// on the pending list, and the next ProcessFrame moves it to the active list; deactivation undoes
// both at once. Several tests first run an event, because a mapping gets its function reference
// when it is first called and not when it is added. Here the second Activate(true) must add
// neither a lock nor a list entry.
TEST_F(InputMapperObject, ActivationLocksTheEntryAndJoinsThroughThePendingList)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    InputMapper& b = NewMapper("b.imap", {{65, 0, "B1"}});
    EXPECT_FALSE(a.IsActive());
    a.Activate(true);
    a.Activate(true);
    EXPECT_EQ(LockCount(a), 1);
    EXPECT_TRUE(a.IsPending());
    b.Activate(true);
    EXPECT_EQ(InputMapper::GetPendingList().GetCount(), 2);
    InputMapper::ProcessFrame();
    EXPECT_EQ(InputMapper::GetPendingList().GetCount(), 0);
    ASSERT_EQ(InputMapper::GetActiveList().GetCount(), 2);
    EXPECT_EQ(InputMapper::GetActiveList().GetHead(), &a);
    EXPECT_EQ(InputMapper::GetActiveList().GetTail(), &b);

    // Leaving needs no ProcessFrame: the lock and the list entry are gone when the call returns.
    a.Activate(false);
    EXPECT_EQ(LockCount(a), 0);
    EXPECT_EQ(InputMapper::GetActiveList().GetHead(), &b);
    // Repeating it must not release a lock that is no longer held.
    a.Activate(false);
    EXPECT_EQ(LockCount(a), 0);
}

TEST_F(InputMapperObject, DeactivateAllEmptiesBothListsAndClearAllHandlersDeactivatesNothing)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    InputMapper& b = NewMapper("b.imap", {{65, 0, "B1"}});
    // Adding a handler activates the mapper. No event is queued in this test, so the numbers are
    // never looked up and need not name real tables.
    a.AddHandler(4);
    a.AddHandler(9);
    InputMapper::ProcessFrame();
    // Added after the step, so B is still pending while A is active, and the calls below meet a
    // mapper in each list.
    b.AddHandler(5);
    InputMapper::ClearAllHandlers();
    EXPECT_TRUE(a.GetHandlers().empty());
    EXPECT_TRUE(b.GetHandlers().empty());
    EXPECT_TRUE(a.IsActive());
    EXPECT_TRUE(b.IsPending());

    b.AddHandler(5);
    InputMapper::DeactivateAll();
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(b.GetHandlers().empty()) << "deactivation drops the handlers";
    EXPECT_EQ(InputMapper::GetActiveList().GetCount() + InputMapper::GetPendingList().GetCount(), 0);
    EXPECT_EQ(LockCount(a) + LockCount(b), 0);
}

TEST_F(InputMapperObject, AMapperThatGoesWhileListedLeavesNoLinkBehind)
{
    // Made without the cache, so no handle owns it and the test may delete it.
    auto* gone = new InputMapper();
    gone->AddEvent(65, 0, String("A1"), -1);
    InputMapper& kept = NewMapper("kept.imap", {{65, 0, "B1"}});
    gone->Activate(true);
    kept.Activate(true);
    InputMapper::ProcessFrame();
    // The mapper is still at the head of the active list. If its destructor did not unlink it, the
    // next step would walk through freed memory before reaching the kept one.
    delete gone;
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "B1:65/0/");
}

// Out-of-range indices change nothing; valid ones change exactly their member.
TEST_F(InputMapperObject, MappingEditsTouchOnlyValidIndices)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}, {66, 1, "A2", 4}});
    // Writes the mappings as code, type, function, controller override and number of native
    // callbacks, so one comparison covers them all. At the start it gives
    // "65,0,A1,-1,0;66,1,A2,4,0;".
    const auto state = [&a] {
        std::string s;
        for (const InputMapper::EventMapping& m : a.GetMappedEvents())
            s += std::to_string(m.mInputCode) + "," + std::to_string(m.mEvent) + "," + m.mScriptFunction.c_str() +
                 "," + std::to_string(m.mControllerIndexOverride) + "," +
                 std::to_string(m.mNativeCallbacks.GetCount()) + ";";
        return s;
    };
    const std::string before = state();
    // With two mappings, 2 is the first index past the end, the value an off-by-one check would
    // let through.
    for (int bad : {-1, 2, 1000}) {
        a.SetInput(bad, 9);
        a.SetEvent(bad, 9);
        a.SetControllerOverride(bad, 9);
        a.SetCallback(bad, String("X"));
        a.AddNativeCallback(bad, Function1<InputMapper::RawEvent>([](const InputMapper::RawEvent&) {}));
        a.DeleteEvent(bad);
    }
    EXPECT_EQ(state(), before);

    a.SetInput(1, 70);
    a.SetEvent(1, 0);
    a.SetControllerOverride(1, -1);
    a.AddNativeCallback(1, Function1<InputMapper::RawEvent>([](const InputMapper::RawEvent&) {}));
    EXPECT_EQ(state(), "65,0,A1,-1,0;70,0,A2,-1,1;");
}

TEST_F(InputMapperObject, SetCallbackCutsTheNameAtItsLastParenthesisAndDropsTheReference)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    // Running one event gives the mapping a reference; otherwise the check for 0 after SetCallback
    // would hold without anything being dropped.
    Queue(65, 0);
    InputMapper::ProcessFrame();
    ASSERT_NE(a.GetMappedEvents()[0].mFunctionRef, 0);
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"OnFire()", "OnFire"}, {"Pick(a)(b)", "Pick(a)"}, {"Plain", "Plain"}, {"(", ""}};
    for (const auto& c : cases) {
        a.SetCallback(0, String(c.given));
        EXPECT_STREQ(a.GetMappedEvents()[0].mScriptFunction.c_str(), c.stored) << c.given;
        EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, 0);
    }
}

TEST_F(InputMapperObject, DeletingAMappingReleasesItsReferenceAndTheLaterOnesKeepTheirs)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}, {65, 0, "A2"}, {65, 0, "B1"}});
    a.Activate(true);
    InputMapper::ProcessFrame();
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A1:65/0/ A2:65/0/ B1:65/0/");
    // Taken before the deletion, to be compared after the mappings have moved down by one place.
    const int second = a.GetMappedEvents()[1].mFunctionRef;
    const int third = a.GetMappedEvents()[2].mFunctionRef;
    ASSERT_NE(second, 0);
    a.DeleteEvent(0);
    ASSERT_EQ(a.GetEventCount(), 2);
    // A copied mapping starts with reference 0, so equal numbers here mean the later mappings were
    // moved with their references and not copied and looked up again.
    EXPECT_EQ(a.GetMappedEvents()[0].mFunctionRef, second);
    EXPECT_EQ(a.GetMappedEvents()[1].mFunctionRef, third);
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(TakeLog(), "A2:65/0/ B1:65/0/");
}

TEST_F(InputMapperObject, MappingsGrowByTenOrTheirCapacity)
{
    InputMapper& a = NewMapper("a.imap", {});
    const int capacities[] = {10, 10, 20};
    const int counts[] = {1, 10, 11};
    for (size_t i = 0; i < std::size(counts); ++i) {
        // The current count serves as the code, so the eleventh mapping gets code 10, and finding
        // it at index 10 shows that growth kept the order.
        while (a.GetEventCount() < counts[i])
            a.AddEvent(a.GetEventCount(), 0, String("A1"), -1);
        EXPECT_EQ(a.GetMappedEvents().mCapacity, capacities[i]);
    }
    EXPECT_EQ(a.GetMappedEvents()[10].mInputCode, 10);
}

// No lock count is -1, so a value still at -1 means the callback did not run.
int gLockSeen = -1;
HandleObjectInfo* gWatchedEntry = nullptr;
void SeeLock(const InputMapper::RawEvent&) { gLockSeen = gWatchedEntry->GetLockCount(); }

TEST_F(InputMapperObject, TheMappersEntryStaysLockedWhileItsMappingsRun)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    a.AddNativeCallback(0, Function1<InputMapper::RawEvent>(&SeeLock));
    gWatchedEntry = a.GetHandleObjectInfo();
    a.Activate(true);
    InputMapper::ProcessFrame();
    Queue(65, 0);
    gLockSeen = -1;
    InputMapper::ProcessFrame();
    EXPECT_EQ(gLockSeen, 2) << "the activation's lock and the running one";
    EXPECT_EQ(LockCount(a), 1);

    const int handles = a.GetHandleObjectInfo()->GetHandleCount();
    // Calls the mapper directly, without the queue, to show that HandleEvent takes the extra lock
    // itself and that no lock or handle remains afterwards.
    InputMapper::RawEvent event;
    event.mKey = 65;
    gLockSeen = -1;
    a.HandleEvent(event);
    EXPECT_EQ(gLockSeen, 2);
    EXPECT_EQ(LockCount(a), 1);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetHandleCount(), handles);
}

int gNativeCalls = 0;
// Adds up the codes instead of counting calls, so the total also tells which event arrived.
void CountNative(const InputMapper::RawEvent& event) { gNativeCalls += event.mKey; }

TEST_F(InputMapperObject, ACopiedMappingLooksItsFunctionUpAgainAndCopiesItsCallbacks)
{
    InputMapper& a = NewMapper("a.imap", {{65, 0, "A1"}});
    a.AddNativeCallback(0, Function1<InputMapper::RawEvent>(&CountNative));
    a.Activate(true);
    InputMapper::ProcessFrame();
    gNativeCalls = 0;
    Queue(65, 0);
    InputMapper::ProcessFrame();
    EXPECT_EQ(gNativeCalls, 65) << "native callbacks run after the script function";
    EXPECT_EQ(TakeLog(), "A1:65/0/");

    InputMapper::EventMapping copy(a.GetMappedEvents()[0]);
    // Sharing the number would leave two mappings naming one registry entry, which deleting either
    // of them releases.
    EXPECT_EQ(copy.mFunctionRef, 0);
    ASSERT_EQ(copy.mNativeCallbacks.GetCount(), 1);
    InputMapper::RawEvent event;
    event.mKey = 3;
    // Runs the copy's own list with code 3, which takes the total from 65 to 68.
    FunctionBase::CallList(copy.mNativeCallbacks, &event, nullptr);
    EXPECT_EQ(gNativeCalls, 68);
}

} // namespace
