// The rollover module, the cursor roll-over it takes part in, and the rollover script functions.
#include "PickFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "joints/RenderJointsAlone.h"
#include "render/mesh/D3DMesh.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "render/cursor/Cursor.h"
#include "render/cursor/Rollover.h"

#include <functional>
#include <string>

using namespace scenetest;

namespace {

// The tests place agents in a viewed scene and tell the render device which of them is under the
// cursor, directly through TrackCursorRollOver or through replaced mouse joints and UpdateCursor.
// A roll-over then either switches the cursor's property set or calls the script functions the
// game named. The first shows in CurrentSet, the cursor size and the lock counts, the second in
// the script global log. Cursor and Rollover keep their state in statics that outlive a fixture,
// so it is reset before and after each test.
class RolloverTest : public PickFixture {
protected:
    RolloverTest()
    {
        Cursor::Shutdown();
        Rollover::ClearCallbacks();
        Rollover::ResetStatus();
        StartScripts();
        // N turns a missing agent into '-', so a call with nil is logged too. On and Off append to
        // log, which therefore shows both which calls came and in what order; tests hand their
        // names to the callback setters as strings.
        Run("log = ''\n"
            "function N(a) return a and AgentGetName(a) or '-' end\n"
            "function On(a, b) log = log .. 'on(' .. N(a) .. ')' end\n"
            "function Off(a, b) log = log .. 'off(' .. N(a) .. ')' end\n");
        mRoom = ViewedScene("Room");
        // Two parents: the box class and the rollover module's own set. Agents of this class
        // therefore inherit the module's keys with their defaults and get a Rollover object, which
        // a plain Box does not.
        mRolloverClass = MakeSet("crate_class.prop", {mBoxClass, AgentModules::GetModuleProps(AgentModules::eRollover)});
        // The sizes 20 and 48 differ from each other and from the module's default of 32, so the
        // cursor's size alone tells which set was applied.
        mDefaultCursor = CursorSet("default_cursor.prop", 20.0f);
        mHandCursor = CursorSet("hand_cursor.prop", 48.0f);
    }
    ~RolloverTest() override
    {
        // Shutting the cursor down gives up its locks on the default and the current set while the
        // fixture's handles still exist, as members are destroyed after this body.
        Cursor::Shutdown();
        Rollover::ClearCallbacks();
        Rollover::ResetStatus();
    }
    // The cursor module is the parent, so the keys not set here, such as the colour and the
    // offsets, are found with their defaults.
    Handle<PropertySet> CursorSet(const char* name, float size)
    {
        Handle<PropertySet> set = MakeSet(name, {AgentModules::GetModuleProps(AgentModules::eCursor)});
        set->SetKeyValue(Symbol("Cursor Size"), size);
        return set;
    }
    // With a null cursorSet the agent keeps the empty handle inherited from the module. Otherwise
    // the set is named by string, so a name that no file has can be given as well.
    Agent* Crate(const char* name, const Vector3& at, const char* cursorSet)
    {
        Agent* agent = Place(mRoom, name, at, mRolloverClass);
        if (cursorSet != nullptr)
            SetKey(*agent, "Rollover Cursor Props", Handle<PropertySet>(String(cursorSet)));
        return agent;
    }
    static int Locks(const Handle<PropertySet>& set) { return set.GetHandleObjectInfo()->GetLockCount(); }
    // An empty current handle reads as "-", so a failed comparison shows that no set was current.
    static std::string CurrentSet()
    {
        const Handle<PropertySet>& current = Cursor::GetCurrentProps();
        return current.IsEmpty() ? "-" : current.GetObjectName().c_str();
    }

    Scene* mRoom = nullptr;
    Handle<PropertySet> mRolloverClass;
    Handle<PropertySet> mDefaultCursor;
    Handle<PropertySet> mHandCursor;
};

TEST_F(RolloverTest, TheModuleFilesHoldTheirKeysWithTheirDefaults)
{
    PropertySet* rollover = AgentModules::GetModuleProps(AgentModules::eRollover).GetObject();
    PropertySet* cursor = AgentModules::GetModuleProps(AgentModules::eCursor).GetObject();
    ASSERT_NE(rollover, nullptr);
    ASSERT_NE(cursor, nullptr);
    // The five rollover keys are two colours, the cursor props, the mesh and the text; the five
    // cursor keys are the colour, the size, two offsets and the texture. Each is read below, so a
    // key added to a module needs a new count here and a check of its own.
    EXPECT_EQ(rollover->GetOwnKeyCount(), 5);
    EXPECT_EQ(cursor->GetOwnKeyCount(), 5);
    Set<Handle<PropertySet>> parents;
    rollover->GetParents(parents, false);
    cursor->GetParents(parents, false);
    EXPECT_TRUE(parents.empty());

    const struct {
        PropertySet* mpSet;
        const char* mpKey;
        Color mColor;
    } colours[] = {
        {rollover, "Rollover Text Color", Color(0, 0, 0, 1)},
        {rollover, "Rollover Text Background Color", Color(0, 0, 0, 1)},
        {cursor, "Cursor Color", Color(1, 1, 1, 1)},
    };
    for (const auto& c : colours) {
        // Starts from a colour that no row expects, so a read that reports success without writing
        // the value still fails the comparison. The -1 below does the same for the floats.
        Color got(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_TRUE(c.mpSet->GetKeyValue(Symbol(c.mpKey), got)) << c.mpKey;
        EXPECT_TRUE(got == c.mColor) << c.mpKey;
    }
    const struct {
        const char* mpKey;
        float mValue;
    } floats[] = {{"Cursor Size", 32.0f}, {"Cursor Offset X", 0.0f}, {"Cursor Offset Y", 0.0f}};
    for (const auto& f : floats) {
        float got = -1.0f;
        EXPECT_TRUE(cursor->GetKeyValue(Symbol(f.mpKey), got)) << f.mpKey;
        EXPECT_EQ(got, f.mValue) << f.mpKey;
    }
    // The handles and the text start out non-empty, so finding them empty afterwards proves that
    // the stored empty default was written over them.
    Handle<PropertySet> props(String("placeholder.prop"));
    Handle<D3DMesh> mesh(String("placeholder.d3dmesh"));
    Handle<ZarnTexture> texture(String("placeholder.d3dtx"));
    String text("placeholder");
    EXPECT_TRUE(rollover->GetKeyValue(Symbol("Rollover Cursor Props"), props));
    EXPECT_TRUE(rollover->GetKeyValue(Symbol("Rollover Mesh"), mesh));
    EXPECT_TRUE(rollover->GetKeyValue(Symbol("Rollover Text"), text));
    EXPECT_TRUE(cursor->GetKeyValue(Symbol("Cursor Texture"), texture));
    EXPECT_TRUE(props.IsEmpty());
    EXPECT_TRUE(mesh.IsEmpty());
    EXPECT_TRUE(texture.IsEmpty());
    EXPECT_EQ(text, String());
}

TEST_F(RolloverTest, ChangingTheCursorPropsMovesTheLockAndTheAgentsEndReleasesIt)
{
    Handle<PropertySet> other = CursorSet("other_cursor.prop", 30.0f);
    Agent* crate = Crate("Crate", Vector3(0, 0, 5), "hand_cursor.prop");
    Rollover* rollover = crate->mpNode->GetObject<Rollover>(Symbol(), false);
    ASSERT_NE(rollover, nullptr);
    EXPECT_EQ(rollover->GetAgent(), crate);
    EXPECT_EQ(rollover->GetCursorProps(), mHandCursor);
    // The one lock is held by the agent's Rollover on the set its key names; the fixture's own
    // handle adds none.
    EXPECT_EQ(Locks(mHandCursor), 1);

    // Traced through the four steps: the hand set goes from 1 to 0 as the other goes from 0 to 1,
    // an empty handle takes the other to 0, and naming it again brings it back to 1.
    SetKey(*crate, "Rollover Cursor Props", other);
    EXPECT_EQ(Locks(mHandCursor), 0);
    EXPECT_EQ(Locks(other), 1);
    SetKey(*crate, "Rollover Cursor Props", Handle<PropertySet>());
    EXPECT_EQ(Locks(other), 0);
    SetKey(*crate, "Rollover Cursor Props", other);
    EXPECT_EQ(Locks(other), 1);

    // Queuing marks the agent for removal and the next call carries it out, so the lock is checked
    // after both.
    Scene::QueueAgentRemoval(*crate);
    mRoom->ProcessPendingRemovals();
    EXPECT_EQ(Locks(other), 0);

    // An agent without the module gets no rollover.
    Agent* box = Box(mRoom, "Box", Vector3(2, 0, 5));
    EXPECT_EQ(box->mpNode->GetObject<Rollover>(Symbol(), false), nullptr);

    // A set its class names is loaded as the agent is set up, before any roll-over needs it.
    ASSERT_TRUE(AgentModules::WriteModuleFile("far_cursor.prop", nullptr));
    const Handle<PropertySet> onDisk(String("far_cursor.prop"));
    // Checked before the agent is placed, since a set already in memory would make the later
    // IsLoaded prove nothing.
    ASSERT_FALSE(onDisk.IsLoaded());
    Handle<PropertySet> named = MakeSet("named_class.prop", {mRolloverClass});
    named->SetKeyValue(Symbol("Rollover Cursor Props"), onDisk);
    Agent* namedAgent = Place(mRoom, "Named", Vector3(-2, 0, 5), named);
    EXPECT_EQ(namedAgent->mpNode->GetObject<Rollover>(Symbol(), false)->GetCursorProps(), onDisk);
    EXPECT_TRUE(onDisk.IsLoaded());
    EXPECT_EQ(Locks(onDisk), 1);
}

// One frame of the roll-over: what happens first, the agent under the cursor, and then the log
// of script calls, the current cursor set and the cursor's size.
struct Frame {
    // Names the step in the failure messages, as all rows share the same checks.
    const char* mpWhat;
    // Runs before the agent is looked up, so it may change callbacks, clear the log or remove an
    // agent for this very frame.
    std::function<void()> mBefore;
    // Null stands for no agent under the cursor.
    const char* mpUnder;
    // The whole log up to this frame, not just what the frame adds; a frame that calls nothing
    // repeats the text of the row before.
    const char* mpLog;
    const char* mpCurrent;
    float mSize;
};

TEST_F(RolloverTest, TheRollOverSwitchesCursorSetsOrCallsTheGamesFunctions)
{
    // Makes the default set current before the first row, which expects it with nothing under the
    // cursor.
    RenderDevice::SetCursorProperties(mDefaultCursor);
    Crate("Hand", Vector3(0, 0, 5), "hand_cursor.prop");
    Crate("Plain", Vector3(2, 0, 5), nullptr);
    Crate("Lost", Vector3(4, 0, 5), "missing_cursor.prop");
    Box(mRoom, "Box", Vector3(-2, 0, 5));
    const auto nothing = [] {};
    const auto callbacks = [this] { Run("RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')"); };
    const auto engine = [this] { Run("RolloverSetRolledOnCallback(nil) RolloverSetRolledOffCallback(nil)"); };
    const auto reset = [this] { Run("RolloverResetStatus()"); };
    // Removes the agent completely before the frame is tracked. Its row then expects no off(Hand),
    // although Hand was the agent last rolled onto.
    const auto vanish = [this] {
        Scene::QueueAgentRemoval(*mRoom->FindAgentInfo("Hand")->mpAgent);
        mRoom->ProcessPendingRemovals();
    };
    // The rows are one running story and can't be reordered, since both the roll-over state and
    // the log carry over. Moving straight from Hand to Plain with callbacks set adds off(Hand) and
    // then on(Plain): the old agent is left before the new one is entered. Moving on to Box adds
    // off(Plain) alone, as Box has no rollover. While the callbacks are set the cursor stays at
    // 20, even over Hand.
    const Frame frames[] = {
        {"nothing under the cursor", nothing, nullptr, "", "default_cursor.prop", 20},
        {"onto an agent with a cursor set", nothing, "Hand", "", "hand_cursor.prop", 48},
        {"resting on it", nothing, "Hand", "", "hand_cursor.prop", 48},
        {"onto an agent whose set is empty", nothing, "Plain", "", "default_cursor.prop", 20},
        {"back onto the cursor set", nothing, "Hand", "", "hand_cursor.prop", 48},
        {"onto an agent whose set does not load", nothing, "Lost", "", "default_cursor.prop", 20},
        {"onto an agent without a rollover", nothing, "Box", "", "default_cursor.prop", 20},
        {"onto the cursor set again", nothing, "Hand", "", "hand_cursor.prop", 48},
        {"off every agent", nothing, nullptr, "", "default_cursor.prop", 20},
        {"the game's functions: onto an agent", callbacks, "Hand", "on(Hand)", "default_cursor.prop", 20},
        {"straight onto another", nothing, "Plain", "on(Hand)off(Hand)on(Plain)", "default_cursor.prop", 20},
        {"onto one without a rollover", nothing, "Box", "on(Hand)off(Hand)on(Plain)off(Plain)",
         "default_cursor.prop", 20},
        {"off every agent", nothing, nullptr, "on(Hand)off(Hand)on(Plain)off(Plain)", "default_cursor.prop", 20},
        {"a fresh roll-over", [this] { Run("log = ''"); }, "Hand", "on(Hand)", "default_cursor.prop", 20},
        {"a reset rolls on again", reset, "Hand", "on(Hand)on(Hand)", "default_cursor.prop", 20},
        {"a vanished agent is not rolled off", vanish, nullptr, "on(Hand)on(Hand)", "default_cursor.prop", 20},
        {"the engine's switching again", engine, "Plain", "on(Hand)on(Hand)", "default_cursor.prop", 20},
        {"off again", nothing, nullptr, "on(Hand)on(Hand)", "default_cursor.prop", 20},
    };
    for (const Frame& frame : frames) {
        frame.mBefore();
        Agent* under = nullptr;
        if (frame.mpUnder != nullptr) {
            // Looked up by name in each frame rather than once, because Hand is removed partway
            // through the table.
            Scene::AgentInfo* info = mRoom->FindAgentInfo(frame.mpUnder);
            ASSERT_NE(info, nullptr) << frame.mpWhat;
            under = info->mpAgent.Get();
        }
        RenderDevice::TrackCursorRollOver(under);
        EXPECT_EQ(Global("log"), frame.mpLog) << frame.mpWhat;
        EXPECT_EQ(CurrentSet(), frame.mpCurrent) << frame.mpWhat;
        EXPECT_EQ(RenderDevice::GetCursorSize(), frame.mSize) << frame.mpWhat;
    }
    // The Rollover's lock went with its agent, and the default set is current again, so neither
    // holder is left.
    EXPECT_EQ(Locks(mHandCursor), 0) << "the vanished agent's set is let go";
}

TEST_F(RolloverTest, ApplyingReadsTheCursorKeysThroughParentsAndLeavesMissingOnes)
{
    // Sets of the game's own, without the module's defaults: the size from the parent, the rest
    // the child's own or missing.
    Handle<PropertySet> base = MakeSet("base_cursor.prop");
    base->SetKeyValue(Symbol("Cursor Size"), 48.0f);
    Handle<PropertySet> child = MakeSet("child_cursor.prop", {base});
    child->SetKeyValue(Symbol("Cursor Offset Y"), 7.0f);
    child->SetKeyValue(Symbol("Cursor Color"), Color(0.25f, 0.5f, 0.75f, 1.0f));
    // Set beforehand to values the sets don't contain. X stays 3 because neither child nor parent
    // has that key, while y goes from 4 to the child's 7.
    Cursor::SetOffset(3.0f, 4.0f);
    RenderDevice::SetCursorProperties(child);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 48.0f);
    EXPECT_EQ(RenderDevice::GetCursorOffset().x, 3.0f);
    EXPECT_EQ(RenderDevice::GetCursorOffset().y, 7.0f);
    EXPECT_TRUE(RenderDevice::GetCursorColor() == Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(Locks(child), 2) << "held as the default and as the current set";

    // One call replaces both the default and the current set, so the child loses two locks at once
    // and the new set gains two.
    RenderDevice::SetCursorProperties(mDefaultCursor);
    EXPECT_EQ(Locks(child), 0);
    EXPECT_EQ(Locks(mDefaultCursor), 2);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 20.0f);
    // Shutting down releases both locks and also hides the cursor.
    Cursor::Shutdown();
    EXPECT_EQ(Locks(mDefaultCursor), 0);
    EXPECT_FALSE(Cursor::IsShown());
}

TEST_F(RolloverTest, TheScriptFunctionsReadTextAndSwitchColoursAndMesh)
{
    // The class has red text on green and a blue rollover text colour of its own. It gives no
    // rollover background, so that one comes from the module as black.
    Handle<PropertySet> painted = MakeSet("painted_class.prop", {mRolloverClass});
    painted->SetKeyValue(Symbol("Text Color"), Color(1, 0, 0, 1));
    painted->SetKeyValue(Symbol("Text Background Color"), Color(0, 1, 0, 1));
    painted->SetKeyValue(Symbol("Rollover Text Color"), Color(0, 0, 1, 1));
    Agent* crate = Place(mRoom, "Crate", Vector3(0, 0, 5), painted);
    // The text is set on this agent's scene properties, not on the class, so Plain still has the
    // module's empty text.
    mRoom->FindAgentInfo("Crate")->mAgentSceneProps.SetKeyValue(Symbol("Rollover Text"), String("A wooden crate"));
    Crate("Plain", Vector3(2, 0, 5), nullptr);
    Box(mRoom, "Box", Vector3(-2, 0, 5));
    PropertySet::ProcessAllModified();

    // The second row finds Crate by a lower-case name. The brackets around Plain's result tell an
    // empty string from nil: an agent with the key but no text gives the first, an agent without
    // the module, an unknown name or no argument gives the second.
    const struct {
        const char* mpChunk;
        const char* mpResult;
    } texts[] = {
        {"tostring(RolloverGetText('Crate'))", "A wooden crate"},
        {"tostring(RolloverGetText('crate'))", "A wooden crate"},
        {"'[' .. tostring(RolloverGetText('Plain')) .. ']'", "[]"},
        {"tostring(RolloverGetText('Box'))", "nil"},
        {"tostring(RolloverGetText('Nobody'))", "nil"},
        {"tostring(RolloverGetText())", "nil"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(Global(t.mpChunk), t.mpResult) << t.mpChunk;

    PropertySet& runtime = *crate->GetRuntimeProps();
    // Gives -1 in all channels, which no row expects, when the runtime set has no entry for the
    // key or the read fails. A value that was never written thus can't pass for a colour.
    const auto colour = [&runtime](const char* key) {
        Color c(-1, -1, -1, -1);
        return runtime.GetKeyInfo(Symbol(key), false, false) != nullptr && runtime.GetKeyValue(Symbol(key), c, 0)
                   ? c
                   : Color(-1, -1, -1, -1);
    };
    // Switching on copies the rollover colour into the plain key: blue for the text and the
    // module's black for the background. Switching off puts the class's red or green back. The
    // rows build on each other: the last, for an unknown agent, expects the red that the second
    // left behind.
    const struct {
        const char* mpChunk;
        const char* mpKey;
        Color mExpected;
    } switches[] = {
        {"RolloverEnableTextColor('Crate', true)", "Text Color", Color(0, 0, 1, 1)},
        {"RolloverEnableTextColor('Crate', false)", "Text Color", Color(1, 0, 0, 1)},
        {"RolloverEnableTextBackgroundColor('Crate', 1)", "Text Background Color", Color(0, 0, 0, 1)},
        {"RolloverEnableTextBackgroundColor('Crate', nil)", "Text Background Color", Color(0, 1, 0, 1)},
        {"RolloverEnableTextColor('Nobody', true)", "Text Color", Color(1, 0, 0, 1)},
    };
    for (const auto& s : switches) {
        Run(s.mpChunk);
        EXPECT_TRUE(colour(s.mpKey) == s.mExpected) << s.mpChunk;
    }

    // The module defaults give black; with no scene or class value, switching back writes nothing.
    Agent* plain = mRoom->FindAgentInfo("Plain")->mpAgent.Get();
    Run("RolloverEnableTextColor('Plain', false)");
    EXPECT_EQ(plain->GetRuntimeProps()->GetKeyInfo(Symbol("Text Color"), false, false), nullptr);
    Run("RolloverEnableTextColor('Plain', true)");
    Color black(-1, -1, -1, -1);
    EXPECT_TRUE(plain->GetRuntimeProps()->GetKeyValue(Symbol("Text Color"), black, 0));
    EXPECT_TRUE(black == Color(0, 0, 0, 1));

    // An empty "Rollover Mesh" writes an empty "D3D Mesh"; a key found nowhere writes nothing.
    Run("RolloverEnableRolloverMesh('Crate', true)");
    // Starts non-empty, so an empty handle afterwards shows that the key was found and its empty
    // value read.
    Handle<D3DMesh> mesh(String("placeholder.d3dmesh"));
    EXPECT_TRUE(runtime.GetKeyValue(Symbol("D3D Mesh"), mesh, 0));
    EXPECT_TRUE(mesh.IsEmpty());
    Run("RolloverEnableRolloverMesh('Box', true) RolloverEnableRolloverMesh('Plain', false)");
    Agent* box = mRoom->FindAgentInfo("Box")->mpAgent.Get();
    EXPECT_EQ(box->GetRuntimeProps()->GetKeyInfo(Symbol("D3D Mesh"), false, false), nullptr);
    EXPECT_EQ(plain->GetRuntimeProps()->GetKeyInfo(Symbol("D3D Mesh"), false, false), nullptr);

    // A number is taken as its text, so 12 becomes "12". A table, a boolean or a missing argument
    // gives an empty name, and this clears what the row before had set: the table clears Leave and
    // the empty call clears "12".
    const struct {
        const char* mpChunk;
        const char* mpOn;
        const char* mpOff;
    } names[] = {
        {"RolloverSetRolledOnCallback('Enter') RolloverSetRolledOffCallback('Leave')", "Enter", "Leave"},
        {"RolloverSetRolledOnCallback(12) RolloverSetRolledOffCallback({})", "12", ""},
        {"RolloverSetRolledOnCallback() RolloverSetRolledOffCallback(true)", "", ""},
    };
    for (const auto& n : names) {
        Run(n.mpChunk);
        EXPECT_EQ(Rollover::GetRolledOnCallback(), String(n.mpOn)) << n.mpChunk;
        EXPECT_EQ(Rollover::GetRolledOffCallback(), String(n.mpOff)) << n.mpChunk;
    }
    // Unknown agents, missing arguments and wrong types were all passed above; none of them may
    // have raised a script error.
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        EXPECT_NE(line.channel, "ScriptError") << line.text;
}

TEST_F(RolloverTest, ResettingTheStatusAlsoForgetsTheInputMappingsAgent)
{
    // A lambda without captures can use a static local but not an automatic one. The separate
    // assignment is needed because the initialiser runs once per process, which matters when the
    // test is repeated.
    static int sForgotten = 0;
    sForgotten = 0;
    mRenderJoints->ForgetInputRolloverAgent = [] { ++sForgotten; };
    Agent* crate = Crate("Crate", Vector3(0, 0, 5), nullptr);
    // The crate has no cursor set and no callback is named, yet it is still recorded as the
    // rolled-on agent.
    RenderDevice::TrackCursorRollOver(crate);
    EXPECT_EQ(Rollover::GetRolledOnAgent(), crate);
    Run("RolloverResetStatus()");
    EXPECT_EQ(Rollover::GetRolledOnAgent(), nullptr);
    EXPECT_EQ(sForgotten, 1);
}

TEST_F(RolloverTest, TheCursorUpdateRollsOnOnceAndNothingWhileHiddenOrOutside)
{
    RenderDevice::SetCursorProperties(mDefaultCursor);
    Agent* hand = Crate("Hand", Vector3(0, 0, 5), "hand_cursor.prop");
    Run("RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')");
    static Agent* under;
    under = hand;
    static bool inside;
    inside = true;
    RenderJointsAlone joints;
    // Stands in for the mouse: the position is fixed at 1, 1 and only the return value changes,
    // telling whether the mouse is in the window.
    joints->GetMouseClientPos = [](int& x, int& y) {
        x = y = 1;
        return inside;
    };
    // Ignores the position and returns the chosen agent, so no picking in the scene is involved.
    joints->GetAgentAtScreenPos = [](int, int) { return under; };
    Cursor::SetShown(true);
    for (int frame = 0; frame < 3; ++frame)
        RenderDevice::UpdateCursor();
    EXPECT_EQ(Global("log"), "on(Hand)") << "once on entering, not every frame";
    EXPECT_EQ(CurrentSet(), "default_cursor.prop") << "the game's function replaces the switching";

    // The agent is taken away together with the mouse. If the update still looked for an agent,
    // the log would gain off(Hand) here.
    inside = false;
    under = nullptr;
    RenderDevice::UpdateCursor();
    EXPECT_EQ(Global("log"), "on(Hand)") << "the mouse outside changes nothing";
    // With the mouse back inside and nothing under it, the roll-off held back in the frame before
    // is reported now.
    inside = true;
    RenderDevice::UpdateCursor();
    EXPECT_EQ(Global("log"), "on(Hand)off(Hand)");
    // Hand is under the cursor again, which would log a second on(Hand) if a hidden cursor were
    // still tracked.
    Cursor::SetShown(false);
    under = hand;
    RenderDevice::UpdateCursor();
    EXPECT_EQ(Global("log"), "on(Hand)off(Hand)") << "hidden";
}

} // namespace
