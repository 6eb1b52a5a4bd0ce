/*
 * Moves, hides, disables or destroys agents around triggers, runs a frame, and checks the result.
 * Lua functions called on entry and exit append to the global string log, so its text shows which
 * calls came and in what order; where no call is expected, the tests look at the trigger's list of
 * those inside. The fixture sets up a fresh log and one viewed scene for each test. A change shows
 * in log only after Frame, so tests act first, then call Frame, then compare.
 */
#include "PickFixture.h"

using namespace scenetest;

namespace {

class TriggerTest : public PickFixture {
protected:
    TriggerTest()
    {
        StartScripts();
        // N writes '-' for a nil agent, so a call that passes only one agent reads as
        // "in(Door,-)". The single letters come from functions found by default name; OnIn and
        // OnOut run only when a door's properties name them.
        Run("log = ''\n"
            "function N(a) return a and AgentGetName(a) or '-' end\n"
            "function GuyEnteredDoor(...) log = log .. 'E' end\n"
            "function GuyExitedDoor(...) log = log .. 'X' end\n"
            "function OnIn(a, b) log = log .. 'in(' .. N(a) .. ',' .. N(b) .. ')' end\n"
            "function OnOut(a, b) log = log .. 'out(' .. N(a) .. ',' .. N(b) .. ')' end\n");
        mRoom = ViewedScene("Room");
    }
    Agent* Zone(const char* name, const Vector3& at = Vector3()) { return Place(mRoom, name, at, mTriggerClass); }
    // Property changes are processed before the triggers update, so enabling or retargeting a door
    // takes effect in the same frame.
    static void Frame()
    {
        PropertySet::ProcessAllModified();
        Trigger::UpdateAll();
    }

    Scene* mRoom = nullptr;
};

// One step of a walk through a trigger: what happens before the frame, and the log after it.
struct Step {
    const char* mpWhat;
    void (*mpApply)(Agent& guy, Agent& door);
    // The whole log so far, not just what this step adds: "EX" after hiding means the earlier E
    // plus one exit.
    const char* mpLog;
};

void Stay(Agent&, Agent&) {}
void MoveAway(Agent& guy, Agent&) { guy.mpNode->SetLocalPosition(Vector3(5, 0, 0)); }
void MoveIn(Agent& guy, Agent&) { guy.mpNode->SetLocalPosition(Vector3(0.3f, 0, 0)); }
void Hide(Agent& guy, Agent&) { guy.SetHidden(true); }
void Show(Agent& guy, Agent&) { guy.SetHidden(false); }
void SetEnabled(Agent& door, bool enabled) { door.GetRuntimeProps()->SetKeyValue(Symbol("Trigger Enabled"), enabled); }
void Disable(Agent&, Agent& door) { SetEnabled(door, false); }
void Enable(Agent&, Agent& door) { SetEnabled(door, true); }
// Both changes land before the next frame, so the door is never updated while enabled with the
// agent outside, and the exit stays pending.
void DisableAndMoveAway(Agent& guy, Agent& door)
{
    Disable(guy, door);
    MoveAway(guy, door);
}

TEST_F(TriggerTest, DefaultNamesFollowAnAgentInOutHiddenAndWhileDisabled)
{
    Agent* door = Zone("Door");
    Agent* guy = Box(mRoom, "Guy", Vector3());  // inside when the trigger is made
    // Each step starts from the state the one before left, so the order matters.
    const Step steps[] = {
        {"inside at creation enters on the first frame", &Stay, "E"},
        {"staying inside calls nothing", &Stay, "E"},
        {"hiding exits", &Hide, "EX"},
        {"a hidden agent stays outside", &Stay, "EX"},
        {"showing enters again", &Show, "EXE"},
        {"leaving exits", &MoveAway, "EXEX"},
        {"a disabled trigger tests nothing", &Disable, "EXEX"},
        {"coming in while disabled", &MoveIn, "EXEX"},
        {"enabling fires at once", &Enable, "EXEXE"},
        {"leaving while disabled", &DisableAndMoveAway, "EXEXE"},
        {"its members stayed", &Stay, "EXEXE"},
        {"enabling fires the exit", &Enable, "EXEXEX"},
    };
    for (const Step& step : steps) {
        step.mpApply(*guy, *door);
        // The label picks the step for this extra check and must match the table text. Guy has
        // already moved to x = 5, but the disabled door still counts him as inside, which is why
        // enabling it next fires an exit.
        if (std::string(step.mpWhat) == "its members stayed") {
            EXPECT_TRUE(TriggerOf(door)->IsInside(SelectableOf(guy)));
        }
        Frame();
        EXPECT_EQ(Global("log"), step.mpLog) << step.mpWhat;
    }
}

TEST_F(TriggerTest, NamedCallbacksGetBothAgentsOrOnlyTheTriggerWithATarget)
{
    Agent* door = Zone("Door");
    // A named callback takes the place of the default one: GuyEnteredDoor exists too, yet no E
    // shows up in the log.
    SetKey(*door, "Trigger Entered Callback", String("OnIn"));
    SetKey(*door, "Trigger Exited Callback", String("OnOut"));
    Agent* guy = Box(mRoom, "Guy", Vector3(5, 0, 0));
    Agent* cat = Box(mRoom, "Cat", Vector3(5, 0, 0));
    Frame();
    EXPECT_EQ(Global("log"), "");
    MoveIn(*guy, *door);
    MoveIn(*cat, *door);
    Frame();
    EXPECT_EQ(Global("log"), "in(Guy,Door)in(Cat,Door)");

    Run("log = ''");
    SetKey(*door, "Trigger Target Name", String("cat"));  // without regard to case
    MoveAway(*guy, *door);
    MoveAway(*cat, *door);
    Frame();
    // With a target, only Cat is tested and the callback gets the door alone. Guy left in the same
    // frame but causes no call.
    EXPECT_EQ(Global("log"), "out(Door,-)");
    EXPECT_TRUE(TriggerOf(door)->IsInside(SelectableOf(guy)));  // no longer watched

    // A callback that is not a function, and a default name without a function: nothing.
    Run("log = '' OnIn = 3");
    MoveIn(*cat, *door);
    Frame();
    EXPECT_EQ(Global("log"), "");
    // Membership changes even when there is no function to call.
    EXPECT_TRUE(TriggerOf(door)->IsInside(SelectableOf(cat)));
}

TEST_F(TriggerTest, ATargetOrAgentWithoutASelectableTestsNothing)
{
    Agent* door = Zone("Door");
    // Guy stands inside throughout, so an empty list shows that an unusable target does not fall
    // back to testing everyone.
    Box(mRoom, "Guy", Vector3());
    Handle<PropertySet> plain = MakeSet("plain.prop");
    Place(mRoom, "Ghost", Vector3(), plain);
    for (const char* target : {"Nobody", "Ghost"}) {
        SetKey(*door, "Trigger Target Name", String(target));
        Frame();
        EXPECT_TRUE(TriggerOf(door)->GetSelectablesInside().empty()) << target;
    }
    EXPECT_EQ(Global("log"), "");
    // A trigger may watch its own agent's box.
    SetKey(*door, "Trigger Target Name", String("Door"));
    SetKey(*door, "Trigger Entered Callback", String("OnIn"));
    Frame();
    EXPECT_EQ(Global("log"), "in(Door,-)");
}

TEST_F(TriggerTest, OtherScenesStayOutAndAnotherTriggerInTheSceneIsTested)
{
    Agent* door = Zone("Door");
    Scene* yard = ViewedScene("Yard");
    // Same position as the door, so only the scene keeps this one out.
    Agent* stranger = Box(yard, "Stranger", Vector3());
    Agent* mat = Zone("Mat", Vector3(0.2f, 0, 0));
    Frame();
    EXPECT_FALSE(TriggerOf(door)->IsInside(SelectableOf(stranger)));
    EXPECT_TRUE(TriggerOf(door)->IsInside(SelectableOf(mat)));
    EXPECT_TRUE(TriggerOf(mat)->IsInside(SelectableOf(door)));
}

TEST_F(TriggerTest, ForgettingFiresNothing)
{
    Agent* door = Zone("Door");
    Agent* guy = Box(mRoom, "Guy", Vector3());
    Ptr<Agent> cat = Ptr<Agent>(Box(mRoom, "Cat", Vector3()));
    Run("function CatExitedDoor() log = log .. 'cat-out' end");
    Frame();
    EXPECT_EQ(TriggerOf(door)->GetSelectablesInside().size(), 2u);

    Selectable* catBox = SelectableOf(cat.Get());
    Agent::Destroy(cat);
    EXPECT_FALSE(TriggerOf(door)->IsInside(catBox));
    // Drops the E from Guy's entry, so the next frame is judged alone.
    Run("log = ''");
    Frame();
    EXPECT_EQ(Global("log"), "");

    // Empties the membership but leaves the trigger working, so Guy counts as new in the next
    // frame.
    Trigger::ClearAll();
    EXPECT_TRUE(TriggerOf(door)->GetSelectablesInside().empty());
    EXPECT_EQ(Global("log"), "");
    Frame();  // still inside: enters afresh
    EXPECT_EQ(Global("log"), "E");
    (void)guy;
}

TEST_F(TriggerTest, ACopyJoinsTheListWithNobodyInside)
{
    Agent* door = Zone("Door");
    Box(mRoom, "Guy", Vector3());
    Frame();
    Trigger* original = TriggerOf(door);
    ASSERT_EQ(original->GetSelectablesInside().size(), 1u);
    const int before = Trigger::GetTriggerList().GetCount();
    auto* copy = static_cast<Trigger*>(GetMetaClassDescription<Trigger>()->New());
    GetMetaClassDescription<Trigger>()->Delete(copy);
    EXPECT_EQ(Trigger::GetTriggerList().GetCount(), before);
    // The copy keeps the agent but not the one member the original holds. The test owns it and
    // must delete it.
    auto* twin = new Trigger(*original);
    EXPECT_EQ(Trigger::GetTriggerList().GetCount(), before + 1);
    EXPECT_EQ(twin->GetAgent(), door);
    EXPECT_TRUE(twin->GetSelectablesInside().empty());
    delete twin;
    EXPECT_EQ(Trigger::GetTriggerList().GetCount(), before);
}

// A function called from Lua receives only the lua_State, so the door is handed over here. It must
// be set before the frame that runs the callback.
Agent* sDoomed = nullptr;

int LuaDropDoorModules(lua_State*)
{
    // Runs from inside the door's own update, removing the trigger while its pass is still under
    // way. The returned 0 is the number of Lua results.
    sDoomed->mpNode->DeleteAllObjData();
    return 0;
}

TEST_F(TriggerTest, ACallbackThatRemovesTheTriggerEndsItsPass)
{
    sDoomed = Zone("Door");
    Box(mRoom, "Guy", Vector3());
    Box(mRoom, "Cat", Vector3());
    lua_register(ScriptManager::GetLuaState(), "DropDoorModules", &LuaDropDoorModules);
    Run("function GuyEnteredDoor() log = log .. 'E' DropDoorModules() end\n"
        "function CatEnteredDoor() log = log .. 'C' end");
    Frame();
    // Cat is inside as well, but the pass stops once the trigger is gone, so no C follows.
    EXPECT_EQ(Global("log"), "E");
    EXPECT_EQ(TriggerOf(sDoomed), nullptr);
    Frame();
    EXPECT_EQ(Global("log"), "E");
}

int LuaDestroyCat(lua_State*)
{
    Ptr<Agent> cat = Agent::FindAgent("Cat");
    if (cat) {
        cat->DetachAllNodes();
        Agent::Destroy(cat);
    }
    return 0;
}

TEST_F(TriggerTest, ACallbackThatRemovesAnotherSelectableLetsThePassGoOnWithTheRest)
{
    Zone("Door");
    // Cat is made between the other two, so it is removed after Guy's call but before its own
    // turn; Dog must still be reached, giving "GD".
    for (const char* name : {"Guy", "Cat", "Dog"})
        Box(mRoom, name, Vector3());
    lua_register(ScriptManager::GetLuaState(), "DestroyCat", &LuaDestroyCat);
    Run("function GuyEnteredDoor() log = log .. 'G' DestroyCat() end\n"
        "function CatEnteredDoor() log = log .. 'C' end\n"
        "function DogEnteredDoor() log = log .. 'D' end");
    Frame();
    EXPECT_EQ(Global("log"), "GD");
    EXPECT_FALSE(Agent::FindAgent("Cat"));
}

} // namespace
