// The engine's cursor as scripts and the player move it: the cursor script functions over a real
// game window, and the roll-over the play mode tracks once a drawn frame as the mouse passes over
// agents (the mouse moved through SDL events).
#include "EngineFixture.h"

#include "app/input/InputMapper.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "render/cursor/Cursor.h"
#include "scene/Node.h"
#include "render/cursor/Rollover.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "window/Cursor.h"

#include <SDL.h>

#include <cmath>
#include <string>

namespace {

// Drives the cursor through script chunks and through mouse events put into SDL's queue, then
// reads the outcome from the cursor, the render device, the window and the captured console. The
// fixture brings up the engine, a shown window and a script state with logging callbacks. Tests
// that need agents call MakeRoom, which fills the pointers to the room, its camera and three
// agents. PixelOf looks through that camera, so MakeRoom has to run before it is asked about an
// agent. Pushed events take effect when messages are pumped, and rendering the window's mode
// advances the roll-over.
class CursorScriptFunctions : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A skip in the base SetUp returns from the base alone, so it is asked for here before the
        // engine is started.
        if (IsSkipped())
            return;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(Application::Initialize());
        window = GameEngine::GetGameWindow();
        ASSERT_NE(window, nullptr);
        window->Show(true);  // without a window manager, showing gives the window the focus
        // Showing the window queues its focus event. Pumping handles it, and the window counts as
        // active from then on.
        Application::PumpMessages();
        ASSERT_TRUE(window->GetSystemWindow().IsActive());
        ASSERT_TRUE(ScriptManager::CreateState());
        // The module defaults have to be written before InitModuleProps can load them. The class
        // sets made further down take them as parents.
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();
        client = window->GetSystemWindow().GetClientRect();
        ASSERT_GT(client.Width(), 0);
        // The callbacks append to one global string, so the order of the calls can be compared as
        // text, as in "off(Hand)on(Plain)". N gives '-' for a nil agent, so such a call would
        // still leave a trace.
        Run("log = ''\n"
            "function N(a) return a and AgentGetName(a) or '-' end\n"
            "function On(a) log = log .. 'on(' .. N(a) .. ')' end\n"
            "function Off(a) log = log .. 'off(' .. N(a) .. ')' end\n");
    }
    // The clip belongs to the system pointer and not to the window, so it is lifted here in case a
    // test stopped while the mouse was confined. The scenes go before the engine does.
    void TearDown() override
    {
        platform::cursor::Clip(nullptr);
        Scene::RemoveAll();
        EngineFixture::TearDown();
    }

    // A vector result as "x y z" with two decimals.
    static std::string Vec(const std::string& expression)
    {
        // Adding zero turns a negative zero into zero.
        return Run("string.format('%.2f %.2f %.2f', (" + expression + ").x + 0, (" + expression + ").y + 0, (" +
                   expression + ").z + 0)");
    }
    // Caches an empty set and then gives it the parents, whose keys it inherits. Being cached, it
    // can be named by scripts as well as used through the returned handle.
    static Handle<PropertySet> CachedSet(const char* name, std::initializer_list<Handle<PropertySet>> parents)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set));
        for (const Handle<PropertySet>& parent : parents)
            set->AddParent(parent, false);
        return handle;
    }
    // A cursor set that differs from the module's defaults in its size, so the size the render
    // device reports tells which set is applied.
    static Handle<PropertySet> CursorSet(const char* name, float size)
    {
        Handle<PropertySet> set = CachedSet(name, {AgentModules::GetModuleProps(AgentModules::eCursor)});
        set->SetKeyValue(Symbol("Cursor Size"), size);
        return set;
    }

    // The room: a camera at eye, a crate with a rollover and a cursor set straight ahead, one
    // with a rollover and no set to the left of the picture, and a box without a rollover to the
    // right.
    void MakeRoom(const Vector3& eye = Vector3())
    {
        room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        room->SetName(String("Room"));
        ObjCacheMgr::Get()->AddCachedObject<Scene>(String("room.scene"), room);
        room->Activate();
        const Handle<PropertySet> eyeClass = CachedSet("eye.prop", {AgentModules::GetModuleProps(AgentModules::eCamera)});
        const Handle<PropertySet> boxClass =
            CachedSet("box.prop", {AgentModules::GetModuleProps(AgentModules::eSelectable)});
        const Handle<PropertySet> crateClass =
            CachedSet("crate.prop", {boxClass, AgentModules::GetModuleProps(AgentModules::eRollover)});
        Ptr<Agent> eyeAgent = room->CreateAgent(String("Eye"), eyeClass, eye, Quaternion(), false);
        ASSERT_TRUE(eyeAgent && eyeAgent->mpNode);
        camera = eyeAgent->mpNode->GetObject<Camera>(Symbol(), false);
        ASSERT_NE(camera, nullptr);
        // The pushed camera becomes the scene's active one, which the ray functions and the
        // roll-over look through.
        room->PushCamera(camera);
        // Plain and Hand share a class, and all three agents stand at the same depth. Positive x
        // lies to the left in the picture, so Plain at 1.5 is left of Hand and Box at -1.5 is
        // right of it.
        hand = room->CreateAgent(String("Hand"), crateClass, Vector3(0, 0, 5), Quaternion(), false).Get();
        plain = room->CreateAgent(String("Plain"), crateClass, Vector3(1.5f, 0, 5), Quaternion(), false).Get();
        box = room->CreateAgent(String("Box"), boxClass, Vector3(-1.5f, 0, 5), Quaternion(), false).Get();
        ASSERT_TRUE(hand && plain && box);
        CursorSet("default_cursor.prop", 20.0f);
        CursorSet("hand_cursor.prop", 48.0f);
        // Set on Hand's runtime properties and not on the crate class, since Plain must keep a
        // rollover without a cursor set.
        hand->GetRuntimeProps()->SetKeyValue(Symbol("Rollover Cursor Props"),
                                             Handle<PropertySet>(String("hand_cursor.prop")));
        // Changed keys are handed on in one go here, so the agents have taken them up before a
        // test looks at the room.
        PropertySet::ProcessAllModified();
    }
    // The client pixel an agent's centre is drawn at.
    platform::Point PixelOf(Agent* agent) const
    {
        if (agent == nullptr)
            return {2, 2};  // a corner, where nothing stands
        // The camera gives fractions of the screen, which are scaled to pixels and cut down to
        // whole ones. In a client area of 640 by 480, (0.5, 0.5) becomes (320, 240).
        const Vector3 s = camera->WorldToScreen(agent->GetWorldPosition());
        return {int32_t(s.x * float(client.Width())), int32_t(s.y * float(client.Height()))};
    }
    // The event carries the window's id so that it is taken as this window's mouse. Pumping before
    // returning means the caller can read the new position straight away.
    void MoveMouse(platform::Point p)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window->GetSystemWindow().GetId();
        e.motion.x = p.x;
        e.motion.y = p.y;
        SDL_PushEvent(&e);
        Application::PumpMessages();
    }
    // Tells the application that its window gained or lost the focus without opening a second
    // window to take it.
    void PushFocusEvent(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window->GetSystemWindow().GetId();
        e.window.event = event;
        SDL_PushEvent(&e);
        Application::PumpMessages();
    }
    // Gives "-" when no set is current, so a missing set shows up as a plain text mismatch.
    static std::string CurrentSet()
    {
        const Handle<PropertySet>& current = Cursor::GetCurrentProps();
        return current.IsEmpty() ? "-" : current.GetObjectName().c_str();
    }

    // The window is set by SetUp and the pointers to the room, camera and agents by MakeRoom;
    // until then they are null. The room's objects belong to the scene, so these pointers are of
    // no use once it is removed.
    GameWindow* window = nullptr;
    platform::Rect client;
    Scene* room = nullptr;
    Camera* camera = nullptr;
    Agent* hand = nullptr;
    Agent* plain = nullptr;
    Agent* box = nullptr;
};

TEST_F(CursorScriptFunctions, ShowingEnablingAndTheLookOfTheCursor)
{
    // The rows run in order in one script state and build on each other. The cursor starts hidden,
    // and CursorHide() without an argument shows it again after CursorHide(true).
    const struct {
        const char* mpChunk;
        const char* mpQuery;
        const char* mpResult;
    } steps[] = {
        {"", "CursorHidden()", "true"},
        {"CursorHide(false)", "CursorHidden()", "false"},
        {"CursorHide(true)", "CursorHidden()", "true"},
        {"CursorHide()", "CursorHidden()", "false"},
        {"", "CursorIsEnabled()", "true"},
        {"CursorEnable(false)", "CursorIsEnabled()", "false"},
        {"CursorEnable(1)", "CursorIsEnabled()", "true"},
        {"CursorSetSize(30)", "", ""},
        {"CursorSetSize('big')", "", ""},
        {"CursorSetOffset(3, 4)", "", ""},
        {"CursorSetOffset(5)", "", ""},
        {"CursorSetColor(0.5, 0.25, 1, 0.75)", "", ""},
        {"CursorSetColor(1, 1, 1)", "", ""},
    };
    for (const auto& step : steps) {
        Run(step.mpChunk);
        // A row without a query just runs its chunk; what it did to the look is checked after the
        // loop.
        if (*step.mpQuery != '\0') {
            EXPECT_EQ(Run(step.mpQuery), step.mpResult) << step.mpChunk;
        }
    }
    // Each unusable call above comes after a good one, so these values show that it changed
    // nothing: 'big' left the size at 30, the single number left the offset at (3, 4), and three
    // components left the colour as it was.
    EXPECT_EQ(RenderDevice::GetCursorSize(), 30.0f);
    EXPECT_EQ(RenderDevice::GetCursorOffset().x, 3.0f);
    EXPECT_EQ(RenderDevice::GetCursorOffset().y, 4.0f);
    EXPECT_TRUE(RenderDevice::GetCursorColor() == Color(0.5f, 0.25f, 1.0f, 0.75f));
    // Arguments of the wrong kind or number are passed over without a script error.
    for (const ConsoleCapture::Line& line : console.Lines())
        EXPECT_NE(line.channel, "ScriptError") << line.text;
}

TEST_F(CursorScriptFunctions, TexturesAndSetsThatCanBeHadReplaceTheCursorsAndOthersChangeNothing)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    const auto texture = [cache](const char* name) {
        auto* object = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        return Handle<ZarnTexture>(cache->AddCachedObject<ZarnTexture>(String(name), object));
    };
    const Handle<ZarnTexture> arrow = texture("arrow.d3dtx");
    const Handle<ZarnTexture> hourglass = texture("hourglass.d3dtx");
    EXPECT_EQ(Run("tostring(CursorGetTexture())"), "nil");
    Run("CursorSetTexture('arrow.d3dtx')");
    EXPECT_EQ(Cursor::GetTexture(), arrow);
    // The cursor holds one lock on the texture it uses. When the hourglass takes over below, the
    // arrow's count falls to 0 and the hourglass's rises to 1.
    EXPECT_EQ(arrow.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(Run("type(CursorGetTexture())"), "table");
    // An unknown name, a number and no argument at all leave the arrow in place.
    Run("CursorSetTexture('missing.d3dtx') CursorSetTexture(12) CursorSetTexture()");
    EXPECT_EQ(Cursor::GetTexture(), arrow);
    // The name is given without its extension and still finds "hourglass.d3dtx".
    Run("CursorSetTexture('hourglass')");
    EXPECT_EQ(Cursor::GetTexture(), hourglass);
    EXPECT_EQ(arrow.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(hourglass.GetHandleObjectInfo()->GetLockCount(), 1);

    const Handle<PropertySet> set = CursorSet("pointer_cursor.prop", 36.0f);
    set->SetKeyValue(Symbol("Cursor Texture"), arrow);
    Run("CursorSet('pointer_cursor.prop')");
    EXPECT_EQ(Cursor::GetDefaultProps(), set);
    EXPECT_EQ(Cursor::GetCurrentProps(), set);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 36.0f);
    EXPECT_EQ(Cursor::GetTexture(), arrow);
    // The set is both the default and the current one, which accounts for two locks.
    EXPECT_EQ(set.GetHandleObjectInfo()->GetLockCount(), 2);
    Run("CursorSet('missing_cursor.prop') CursorSet(false)");
    EXPECT_EQ(Cursor::GetDefaultProps(), set);

    // A changed key reaches the cursor only when the set is applied again.
    set->SetKeyValue(Symbol("Cursor Size"), 44.0f);
    EXPECT_EQ(RenderDevice::GetCursorSize(), 36.0f);
    // Applying the set again picks up the 44 written above; until then the device still had 36.
    Run("CursorReset()");
    EXPECT_EQ(RenderDevice::GetCursorSize(), 44.0f);
}

TEST_F(CursorScriptFunctions, TheSystemPointerShowsOverTheWindowUntilTheGameDrawsItsOwnCursor)
{
    auto* object = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
    const Handle<ZarnTexture> arrow(ObjCacheMgr::Get()->AddCachedObject<ZarnTexture>(String("arrow.d3dtx"), object));
    // The texture decides, not the hiding: without one the system pointer stays even after
    // CursorHide(false), and with one it stays away even while the game's cursor is hidden.
    const struct {
        const char* mpChunk;
        bool mbSystemPointer;
    } steps[] = {
        {"", true},  // a game that sets no cursor
        {"CursorHide(false)", true},
        {"CursorSetTexture('arrow.d3dtx')", false},
        {"CursorHide(true)", false},  // hidden on purpose, during a cut-scene say
        {"CursorHide(false)", false},
    };
    // The system pointer is judged over the window, so the mouse is put in its middle first.
    MoveMouse({client.Width() / 2, client.Height() / 2});
    for (const auto& step : steps) {
        Run(step.mpChunk);
        Application::UpdateSystemCursor();
        // A display count of zero or more means that the system pointer is visible.
        EXPECT_EQ(platform::cursor::GetDisplayCount() >= 0, step.mbSystemPointer) << step.mpChunk;
    }
}

TEST_F(CursorScriptFunctions, PositionsAreFractionsOfTheRenderRectangle)
{
    const int w = client.Width(), h = client.Height();
    Run("CursorSetPos({x = 0.5, y = 0.25})");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{w / 2, h / 4}));
    EXPECT_EQ(Vec("CursorGetPos()"), "0.50 0.25 0.00");
    // Fractions outside 0 to 1 are clamped: 1.5 counts as 1 and -0.2 as 0, which gives the pixel
    // (w, 0).
    Run("CursorSetPos({x = 1.5, y = -0.2})");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{w, 0}));
    // Not-a-number and a string both count as 0, so the cursor lands in the top left corner.
    Run("CursorSetPos({x = 0 / 0, y = 'far'})");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{0, 0}));
    Run("CursorSetAtScreenCenter()");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{w / 2, h / 2}));

    // Disabled, the cursor keeps the position last read whatever the mouse does.
    MoveMouse({w / 4, h / 4});
    EXPECT_EQ(Vec("CursorGetPos()"), "0.25 0.25 0.00");
    // The read just above is the one that is kept. While disabled, CursorGetPos goes on giving
    // 0.25 for both, and the move to (w / 5, h / 2) appears once the cursor is enabled again.
    Run("CursorEnable(false)");
    MoveMouse({w / 5, h / 2});
    EXPECT_EQ(Vec("CursorGetPos()"), "0.25 0.25 0.00");
    Run("CursorEnable(true)");
    EXPECT_EQ(Vec("CursorGetPos()"), "0.20 0.50 0.00");

    // Letter-boxed, the fractions are those of the picture between the bars.
    RenderDevice::SetForce16by9(true);
    ASSERT_TRUE(RenderDevice::IsViewportInUse());
    // An empty scene is begun and ended so that the render rectangle read next is the letter-boxed
    // one.
    ASSERT_TRUE(RenderDevice::BeginScene());
    RenderDevice::EndScene();
    const platform::Rect picture = window->GetRenderRect();
    ASSERT_GT(picture.Width(), 0);
    ASSERT_NE(picture, client) << "the test window must letter-box";
    Run("CursorSetPos({x = 0, y = 0})");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{picture.left, picture.top}));
    EXPECT_EQ(Vec("CursorGetPos()"), "0.00 0.00 0.00");
    Run("CursorSetPos({x = 1, y = 1})");
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{picture.right, picture.bottom}));
    // The middle of the picture, which the bars leave in the middle of the window.
    Run("CursorSetAtScreenCenter()");
    const platform::Point centre = window->GetMouseClientPos();
    EXPECT_EQ(centre, (platform::Point{picture.left + picture.Width() / 2, picture.top + picture.Height() / 2}));
    // Halving the window and halving the picture may round differently, so one pixel of difference
    // is allowed.
    EXPECT_NEAR(centre.y, h / 2, 1);
    // Confined to the window, the cursor stays on the picture, off the bars.
    Run("CursorConfine()");
    platform::Rect clip{};
    ASSERT_TRUE(platform::cursor::GetClip(clip));
    // The clip is in screen coordinates, so the picture's corner is converted before the two are
    // compared.
    const platform::Point topLeft = window->GetSystemWindow().ClientToScreen({picture.left, picture.top});
    EXPECT_EQ(clip, (platform::Rect{topLeft.x, topLeft.y, topLeft.x + picture.Width(), topLeft.y + picture.Height()}));
    Run("CursorConfine(false)");
    // The switch is the device's and not the window's, so it is put back for the tests that
    // follow.
    RenderDevice::SetForce16by9(false);
}

TEST_F(CursorScriptFunctions, ConfiningTakesTheWindowAFlagOrARectangle)
{
    const int w = client.Width(), h = client.Height();
    const platform::Rect windowRect = window->GetSystemWindow().GetWindowRect();
    const platform::Point origin = window->GetSystemWindow().ClientToScreen({0, 0});
    const platform::Rect quarter{origin.x, origin.y, origin.x + w / 2, origin.y + h / 2};
    const platform::Rect none{};
    // Each row starts from the clip the one before it left. The number 3 counts as true. A second
    // corner that is no table keeps the quarter, and so does a call with three arguments, although
    // its first is false; that one also prints a line.
    const struct {
        const char* mpChunk;
        platform::Rect mClip;
        const char* mpLine;
    } steps[] = {
        {"CursorConfine()", windowRect, nullptr},
        {"CursorConfine(false)", none, nullptr},
        {"CursorConfine(true)", windowRect, nullptr},
        {"CursorConfine(3)", windowRect, nullptr},
        {"CursorConfine({x = 0, y = 0}, {x = 0.5, y = 0.5})", quarter, nullptr},
        {"CursorConfine({x = 0, y = 0}, 7)", quarter, nullptr},
        {"CursorConfine(false, true, 1)", quarter, "Too many arguments:  3"},
        {"CursorConfine(false)", none, nullptr},
    };
    for (const auto& step : steps) {
        // Cleared for each row, so that the single line expected below can only be this row's.
        console.Clear();
        Run(step.mpChunk);
        platform::Rect clip{};
        // With no clip set the rectangle is expected to stay empty, which is what the rows with
        // CursorConfine(false) compare against.
        platform::cursor::GetClip(clip);
        EXPECT_EQ(clip, step.mClip) << step.mpChunk;
        if (step.mpLine != nullptr) {
            ASSERT_EQ(console.Lines().size(), 1u) << step.mpChunk;
            // Finding the text at position 0 makes this a test of how the line begins; what
            // follows it is left open.
            EXPECT_EQ(console.Lines()[0].text.rfind(step.mpLine, 0), 0u) << console.Lines()[0].text;
            EXPECT_EQ(console.Lines()[0].channel, "");
        }
    }
}

TEST_F(CursorScriptFunctions, TheRayAndThePointOnAnAgentComeFromTheActiveCamera)
{
    // Without a scene, or a camera in it, there is no ray.
    EXPECT_EQ(Run("tostring(CursorGet3DOrigin())"), "nil");
    EXPECT_EQ(Run("tostring(CursorGet3DDirection())"), "nil");
    MakeRoom(Vector3(0, 0.5f, 0));
    window->SetMouseClientPos(PixelOf(hand).x, PixelOf(hand).y);
    // From the eye at (0, 0.5, 0) to Hand's centre at (0, 0, 5) the ray falls 0.5 over 5, so its
    // direction is about (0, -0.10, 1.00). It meets the box's near face at z = 4.5, where y is 0.5
    // - 0.45 = 0.05. An unknown scene name falls back on the active scene, and an agent that can't
    // be hit gives the zero vector.
    const struct {
        const char* mpExpression;
        const char* mpResult;
    } rows[] = {
        {"CursorGet3DOrigin()", "0.00 0.50 0.00"},
        {"CursorGet3DOrigin('room.scene')", "0.00 0.50 0.00"},
        {"CursorGet3DOrigin('nowhere.scene', 2)", "0.00 0.50 0.00"},
        {"CursorGet3DDirection()", "0.00 -0.10 1.00"},
        {"CursorGetPointOnAgent('Hand')", "0.00 0.05 4.50"},
        {"CursorGetPointOnAgent('Nobody')", "0.00 0.00 0.00"},
        {"CursorGetPointOnAgent('Eye')", "0.00 0.00 0.00"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Vec(row.mpExpression), row.mpResult) << row.mpExpression;
    EXPECT_EQ(Run("AgentGetName(CursorGetAgent())"), "Hand");

    // Not game-selectable: neither the agent nor a point on it.
    hand->GetRuntimeProps()->SetKeyValue(Symbol("Game Selectable"), false);
    // The changed key has to be processed before the agent stops being selectable.
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Vec("CursorGetPointOnAgent('Hand')"), "0.00 0.00 0.00");
    EXPECT_EQ(Run("tostring(CursorGetAgent())"), "nil");
    hand->GetRuntimeProps()->SetKeyValue(Symbol("Game Selectable"), true);
    PropertySet::ProcessAllModified();

    // A miss, and a camera inside the box.
    window->SetMouseClientPos(2, 2);
    EXPECT_EQ(Vec("CursorGetPointOnAgent('Hand')"), "0.00 0.00 0.00");
    // The box reaches 0.5 to each side, so it now spans z from -0.3 to 0.7 and holds the eye. The
    // point given is then the eye itself.
    hand->mpNode->SetLocalPosition(Vector3(0, 0.5f, 0.2f));
    EXPECT_EQ(Vec("CursorGetPointOnAgent('Hand')"), "0.00 0.50 0.00");

    // Another window active: no agent under the cursor.
    hand->mpNode->SetLocalPosition(Vector3(0, 0, 5));
    // The mouse goes back onto Hand before the focus is lost, so the nil that follows comes from
    // the focus and not from a miss.
    window->SetMouseClientPos(PixelOf(hand).x, PixelOf(hand).y);
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(Run("tostring(CursorGetAgent())"), "nil");
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(Run("AgentGetName(CursorGetAgent())"), "Hand");
}

// One drawn frame of the roll-over: a script chunk first (may be empty), where the mouse moves,
// and then the script calls so far, the current cursor set and the cursor's size.
struct Frame {
    const char* mpWhat;
    const char* mpChunk;
    const char* mpUnder;  // "Hand", "Plain", "Box" or null for an empty corner
    const char* mpLog;
    // Name of the set the cursor uses after the frame, as CurrentSet gives it.
    const char* mpCurrent;
    float mSize;
};

TEST_F(CursorScriptFunctions, TheRollOverFollowsTheMouseOverTheAgents)
{
    MakeRoom();
    Run("CursorSet('default_cursor.prop')");
    // Each row goes on from the state the last one left, so their order matters. While the
    // script's callbacks are set the engine leaves the cursor set alone, which is why Hand then
    // shows the default one. A reset forgets the agent without an off call, so Hand logs on(Hand)
    // twice. Leaving Hand while the cursor is hidden logs off(Hand) only once it is shown again.
    const Frame frames[] = {
        {"the cursor is hidden at start", "", "Hand", "", "default_cursor.prop", 20},
        {"shown, the cursor rolls on", "CursorHide(false)", "Hand", "", "hand_cursor.prop", 48},
        {"resting on the agent", "", "Hand", "", "hand_cursor.prop", 48},
        {"onto a rollover without a set", "", "Plain", "", "default_cursor.prop", 20},
        {"back", "", "Hand", "", "hand_cursor.prop", 48},
        {"onto an agent without a rollover", "", "Box", "", "default_cursor.prop", 20},
        {"onto the crate again", "", "Hand", "", "hand_cursor.prop", 48},
        {"off every agent", "", nullptr, "", "default_cursor.prop", 20},
        {"the game's functions", "RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')", "Hand",
         "on(Hand)", "default_cursor.prop", 20},
        {"from one straight to the other", "", "Plain", "on(Hand)off(Hand)on(Plain)", "default_cursor.prop", 20},
        {"onto an agent without a rollover", "", "Box", "on(Hand)off(Hand)on(Plain)off(Plain)",
         "default_cursor.prop", 20},
        {"a reset", "log = ''", "Hand", "on(Hand)", "default_cursor.prop", 20},
        {"rolls on afresh", "RolloverResetStatus()", "Hand", "on(Hand)on(Hand)", "default_cursor.prop", 20},
        {"hidden, nothing is tracked", "CursorHide(true)", nullptr, "on(Hand)on(Hand)", "default_cursor.prop", 20},
        {"shown again", "CursorHide(false)", nullptr, "on(Hand)on(Hand)off(Hand)", "default_cursor.prop", 20},
        {"the engine switches again", "RolloverSetRolledOnCallback(nil) RolloverSetRolledOffCallback(nil)", "Hand",
         "on(Hand)on(Hand)off(Hand)", "hand_cursor.prop", 48},
    };
    for (const Frame& frame : frames) {
        // The input step first has to find Hand; otherwise the null expected after the reset would
        // prove nothing.
        if (std::string(frame.mpWhat) == "rolls on afresh") {
            // The input step's agent under the cursor is forgotten with the roll-over's.
            InputMapper::ProcessFrame();
            ASSERT_EQ(InputMapper::GetRolloverAgent(), hand);
        }
        Run(frame.mpChunk);
        // Asked straight after the chunk, before the next mouse move or frame can find an agent
        // again.
        if (std::string(frame.mpWhat) == "rolls on afresh") {
            EXPECT_EQ(InputMapper::GetRolloverAgent(), nullptr);
        }
        Agent* under = frame.mpUnder == nullptr ? nullptr : std::string(frame.mpUnder) == "Hand" ? hand
                                                      : std::string(frame.mpUnder) == "Plain"  ? plain
                                                                                               : box;
        MoveMouse(PixelOf(under));
        // The roll-over is tracked in this call, so the chunk and the mouse move come before it
        // and the log, set and size are read after it.
        window->ModeRender();
        EXPECT_EQ(Run("log"), frame.mpLog) << frame.mpWhat;
        EXPECT_EQ(CurrentSet(), frame.mpCurrent) << frame.mpWhat;
        EXPECT_EQ(RenderDevice::GetCursorSize(), frame.mSize) << frame.mpWhat;
    }

    // While the window shows the system cursor (the mouse left it), nothing is tracked.
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = window->GetSystemWindow().GetId();
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&leave);
    Application::PumpMessages();
    ASSERT_TRUE(window->GetShowSystemCursor());
    window->SetMouseClientPos(PixelOf(plain).x, PixelOf(plain).y);
    window->ModeRender();
    // The mouse is over Plain by now, yet Hand from the last row is still the agent rolled on and
    // its set is still in use.
    EXPECT_EQ(Rollover::GetRolledOnAgent(), hand);
    EXPECT_EQ(CurrentSet(), "hand_cursor.prop");
}

} // namespace
