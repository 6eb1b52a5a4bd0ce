// The agent script functions of the screen, the cursor, the camera and selection boxes, as a game
// script calls them in the running engine: a game window, a scene "Room" whose camera Eye stands
// at the origin looking along +z, agents with selection boxes, and a scene "Dark" without a camera.
// Each case is a chunk and the text it must answer.
#include "EngineScriptFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <SDL.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// One script check. RunCases puts "return " in front of mChunk, so it must be a Lua expression; a
// case that needs statements wraps them in a function called on the spot. mResult is compared as
// exact text.
struct Case {
    const char* mChunk;
    const char* mResult;
};

class AgentScreenScriptFunctions : public EngineScriptFixture {
protected:
    // Builds the whole stage again for each test, in an order that matters: window and focus,
    // module sets, scenes, camera, class sets, agents, and last the Lua helpers that the chunks
    // call. A failed ASSERT here ends the set-up and the test's body does not run.
    void SetUp() override
    {
        EngineScriptFixture::SetUp();
        // A skip raised in the base set-up only returns from that function, so it has to be asked
        // for here before the engine is touched.
        if (IsSkipped())
            return;
        ASSERT_TRUE(Application::Initialize());
        window = GameEngine::GetGameWindow();
        ASSERT_NE(window, nullptr);
        window->Show(true);  // without a window manager, showing gives the window the focus
        // The focus change arrives as a message, so it is pumped before IsActive is asked. Picks
        // answer nil in an inactive window, so every picking test rests on this.
        Application::PumpMessages();
        ASSERT_TRUE(window->GetSystemWindow().IsActive());
        // The module sets must be ready before ClassSet takes them from GetModuleProps as parents
        // for the class sets below.
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();
        client = window->GetSystemWindow().GetClientRect();
        ASSERT_GT(client.Width(), 0);

        room = MakeScene("Room", 1);
        dark = MakeScene("Dark", 0);
        Ptr<Agent> eye = Place(room, "Eye", ClassSet("eye.prop", AgentModules::eCamera), Vector3());
        ASSERT_TRUE(eye);
        // Eye's class derives from the camera module's set, and that is what puts a Camera on its
        // node. Dark gets no such agent, so Lost is the agent to ask about a missing camera.
        camera = eye->mpNode->GetObject<Camera>(Symbol(), false);
        ASSERT_NE(camera, nullptr);
        room->PushCamera(camera);

        const Handle<PropertySet> crate = BoxClass("crate.prop", Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
        // The box is off centre on purpose: its middle is (0.5, 0.5, 0) in the agent's frame, so
        // an answer that leaves out the rotation or confuses the frames gives other numbers.
        const Handle<PropertySet> turned = BoxClass("turned.prop", Vector3(0, 0, -0.5f), Vector3(1, 1, 0.5f));
        const Handle<PropertySet> rod = BoxClass("rod.prop", Vector3(-2, -0.1f, -0.1f), Vector3(2, 0.1f, 0.1f));
        const Handle<PropertySet> big = BoxClass("big.prop", Vector3(-2, -2, -2), Vector3(2, 2, 2));
        // No module parent, hence no selection box: Plain, Carrier and Rider serve as the agents
        // that exist but cannot be hit, collided with or contained.
        const Handle<PropertySet> plain = MakeSet("plain.prop");
        const Quaternion half = Turn(0, 180, 0);
        const Quaternion diagonal = Turn(0, 0, 45);
        ASSERT_TRUE(Place(room, "Crate", crate, Vector3(0, 0, 5)));
        ASSERT_TRUE(Place(room, "Turned", turned, Vector3(0, -3, 5), half));
        ASSERT_TRUE(Place(room, "Plain", plain, Vector3(1, 0, 5)));
        ASSERT_TRUE(Place(room, "Carrier", plain, Vector3(2, 0, 5)));
        ASSERT_TRUE(Place(room, "Rider", plain, Vector3(3, 0, 5)));
        ASSERT_TRUE(Place(room, "Behind", crate, Vector3(0, 0, -5)));
        // Both rods lean 45 degrees and stand 1 apart in y, so their axes are about 0.71 apart
        // while each rod is only 0.2 thick. Their world-aligned boxes reach about 1.48 from each
        // centre and so overlap.
        ASSERT_TRUE(Place(room, "RodA", rod, Vector3(10, 0, 20), diagonal));
        ASSERT_TRUE(Place(room, "RodB", rod, Vector3(10, 1, 20), diagonal));
        ASSERT_TRUE(Place(room, "Big", big, Vector3(-10, 0, 30)));
        // Turned by 30 degrees, the unit cube reaches 0.5 * (cos 30 + sin 30), about 0.68, from
        // its centre along x. Its far side is near -8.82, still within Big's edge at -8.
        ASSERT_TRUE(Place(room, "Small", crate, Vector3(-9.5f, 0, 30), Turn(0, 30, 0)));
        ASSERT_TRUE(Place(dark, "Lost", crate, Vector3(0, 0, 5)));
        PropertySet::ProcessAllModified();

        // F rounds to two decimals and turns a negative zero into plain zero, so "-0.00" cannot
        // appear. S takes the first value through (...), which makes nil out of a function that
        // returns nothing, where a bare tostring() would raise an error. V and A print nil as
        // text, so missing vectors and agents can be compared too. All are globals, there for
        // every later Run of the test.
        Run("function F(n) n = math.floor(n * 100 + 0.5) / 100 if n == 0 then n = 0 end "
            "return string.format('%.2f', n) end "
            "function S(...) return tostring((...)) end "
            "function V(v) if v == nil then return 'nil' end return F(v.x) .. ',' .. F(v.y) .. ',' .. F(v.z) end "
            "function A(a) if a == nil then return 'nil' end return AgentGetName(a) end");
    }
    // The scenes go first, while the engine that the base class takes down is still up. It also
    // runs after a skipped or failed set-up, when there may be no scene to remove.
    void TearDown() override
    {
        Scene::RemoveAll();
        EngineScriptFixture::TearDown();
    }

    // Makes an empty scene and puts it in the object cache as "Room.scene", while its own name
    // stays "Room". Name and priority are set before Activate.
    Scene* MakeScene(const char* name, int32_t priority)
    {
        auto* scene = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        scene->SetName(String(name));
        scene->SetRenderPriority(priority);
        ObjCacheMgr::Get()->AddCachedObject<Scene>(String((std::string(name) + ".scene").c_str()), scene);
        scene->Activate();
        return scene;
    }
    // An empty property set, cached under its name; the handle is what agents and parent links use
    // to refer to it.
    static Handle<PropertySet> MakeSet(const char* name)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        return Handle<PropertySet>(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set));
    }
    // A class set that inherits from one module's set. This parent link is what gives an agent of
    // the class that module.
    static Handle<PropertySet> ClassSet(const char* name, int module)
    {
        Handle<PropertySet> handle = MakeSet(name);
        handle.GetObject()->AddParent(AgentModules::GetModuleProps(module), false);
        return handle;
    }
    // A selectable class whose own keys give the box. The extents are in the agent's frame, so the
    // agent's place and rotation carry the box along.
    static Handle<PropertySet> BoxClass(const char* name, const Vector3& min, const Vector3& max)
    {
        Handle<PropertySet> handle = ClassSet(name, AgentModules::eSelectable);
        handle.GetObject()->SetKeyValue(Symbol("Extents Min"), min);
        handle.GetObject()->SetKeyValue(Symbol("Extents Max"), max);
        return handle;
    }
    // Takes degrees and hands SetEuler radians: 180 becomes about 3.14159.
    static Quaternion Turn(float x, float y, float z)
    {
        Quaternion q;
        q.SetEuler(x * 0.017453292f, y * 0.017453292f, z * 0.017453292f);
        return q;
    }
    // Gives an empty pointer on failure, which is why the callers assert on the result.
    static Ptr<Agent> Place(Scene* scene, const char* name, const Handle<PropertySet>& props, const Vector3& at,
                            const Quaternion& rotation = Quaternion())
    {
        return scene->CreateAgent(String(name), props, at, rotation, false);
    }

    // Runs the cases in order in the same engine, so what one case moves or turns stays so for the
    // next ones. A mismatch is reported with its chunk and the remaining cases still run.
    void RunCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases)
            EXPECT_EQ(Run(std::string("return ") + c.mChunk), c.mResult) << c.mChunk;
    }
    // Uses the stored client rectangle, so that must be read again after the window changes size.
    // The centre lies on Eye's axis, where Crate stands.
    void CursorAtCentre() { window->SetMouseClientPos(client.Width() / 2, client.Height() / 2); }
    // Queues a made-up focus event for the game window, addressed by its id, and pumps it, so the
    // window's active state has changed by the time this returns.
    void PushFocusEvent(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window->GetSystemWindow().GetId();
        e.window.event = event;
        SDL_PushEvent(&e);
        Application::PumpMessages();
    }

    // Plain pointers to what the engine holds; the fixture deletes none of them, and they are good
    // only until TearDown.
    GameWindow* window = nullptr;
    Scene* room = nullptr;
    Scene* dark = nullptr;
    Camera* camera = nullptr;
    // The client area as last read, not a live view of it.
    platform::Rect client;
};

// Fractions are multiplied by the size and cut toward zero, so 1.0 gives w itself, one past the
// last pixel. Values too large for an int32_t stop at its limits and NaN gives 0; a plain cast of
// either would be undefined.
TEST_F(AgentScreenScriptFunctions, ScreenFractionsBecomeWholePixelsOfTheRenderRectangle)
{
    const int32_t w = client.Width(), h = client.Height();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fx, fy;
        int32_t x, y;
    } cases[] = {
        {0.5f, 0.5f, w / 2, h / 2},
        {1.0f, 1.0f, w, h},
        {0.0f, 0.0f, 0, 0},
        {-0.999f / float(w), 1.999f / float(h), 0, 1},  // toward zero on both sides
        {nan, 1e30f, 0, INT32_MAX},
        {-1e30f, -std::numeric_limits<float>::infinity(), INT32_MIN, INT32_MIN},
    };
    for (const auto& c : cases) {
        // No case expects -7, so an output left unwritten shows up as a mismatch.
        int32_t x = -7, y = -7;
        ASSERT_TRUE(window->ScreenFractionToPixels(c.fx, c.fy, x, y));
        EXPECT_EQ(x, c.x) << c.fx;
        EXPECT_EQ(y, c.y) << c.fy;
    }
}

TEST_F(AgentScreenScriptFunctions, ScreenPositionsComeThroughTheActiveCamera)
{
    // x and y are fractions of the picture and z is the depth. Turned's box centre lies at (0, -3,
    // 5) plus (-0.5, 0.5, 0) in the world; as +x runs to the left of the picture and y counts
    // down, it shows further right and higher than the agent's own place.
    RunCases({
        {"V(AgentGetScreenPos('Crate'))", "0.50,0.50,5.00"},
        {"V(AgentGetScreenPos('Lost'))", "0.00,0.00,0.00"},  // no camera: a vector, not nil
        {"S(AgentGetScreenPos('Nobody'))", "nil"},
        {"V(AgentGetSelectionScreenPos('Plain')) == V(AgentGetScreenPos('Plain'))", "true"},
        {"V(AgentGetSelectionScreenPos('Lost'))", "0.00,0.00,0.00"},
        {"S(AgentGetSelectionScreenPos('Nobody'))", "nil"},
        // Turned's box centre is (0.5, 0.5, 0) in its own frame, half a turn about y from the world.
        {"V(AgentGetSelectionCenter('Turned', true))", "-0.50,-2.50,5.00"},
        {"(function() local p, q = AgentGetSelectionScreenPos('Turned'), AgentGetScreenPos('Turned') "
         "return p.x > q.x and p.y < q.y end)()",
         "true"},
        {"A(AgentGetCamera('Crate'))", "Eye"},
        {"A(AgentGetCamera('Lost')) .. A(AgentGetCamera('Nobody'))", "nilnil"},
        {"S(AgentIsOnScreen('Crate')) .. S(AgentIsOnScreen('Behind')) .. S(AgentIsOnScreen('Plain')) .. "
         "S(AgentIsOnScreen('Lost')) .. S(AgentIsOnScreen('Nobody'))",
         "truefalsefalsefalsefalse"},
        {"AgentGetPixelScale('Nobody') .. ' ' .. AgentGetPixelScale('Lost')", "1 1"},
    });
    const float expected = camera->GetPixelScale(Vector3(0, 0, 5));
    ASSERT_GT(expected, 0.0f);
    // 1 is also the answer without a camera, so a scale of 1 here could not show that the camera
    // was asked.
    ASSERT_NE(expected, 1.0f);
    // std::to_string keeps six decimals, hence the tolerance instead of an equality.
    EXPECT_EQ(Run("return math.abs(AgentGetPixelScale('Crate') - " + std::to_string(expected) + ") < 1e-4"), "true");
}

TEST_F(AgentScreenScriptFunctions, ScreenPointsAreCarriedIntoTheWorld)
{
    // The depth is measured along the view axis, not along the ray: even the corner point has z
    // 5.00. Plain stays at (0, 0, 7) after its case.
    RunCases({
        // Without a depth, the camera's near clip distance.
        {"V(AgentGetWorldPosFromScreenPos('Crate', {x = 0.5, y = 0.5}))", "0.00,0.00,0.01"},
        {"V(AgentGetWorldPosFromScreenPos('Crate', {x = 0.5, y = 0.5}, 5))", "0.00,0.00,5.00"},
        // The top-left corner: +x is to the left of the picture and +y up.
        {"(function() local p = AgentGetWorldPosFromScreenPos('Crate', {x = 0, y = 0}, 5) "
         "return p.x > 1 and p.y > 1 and F(p.z) == '5.00' end)()",
         "true"},
        // Without a viewport the pixel is held to the client area.
        {"V(AgentGetWorldPosFromScreenPos('Crate', {x = -3, y = 0.5}, 5)) == "
         "V(AgentGetWorldPosFromScreenPos('Crate', {x = 0, y = 0.5}, 5))",
         "true"},
        {"S(AgentGetWorldPosFromScreenPos('Lost', {x = 0.5, y = 0.5}, 5)) .. "
         "S(AgentGetWorldPosFromScreenPos('Nobody', {x = 0.5, y = 0.5}, 5))",
         "nilnil"},
        {"(function() AgentSetWorldPosFromScreenPos('Plain', {x = 0.5, y = 0.5}, 7) return V(AgentGetWorldPos('Plain')) "
         "end)()",
         "0.00,0.00,7.00"},
        // No camera, no agent: nothing moves.
        {"(function() AgentSetWorldPosFromScreenPos('Lost', {x = 0.5, y = 0.5}, 7) "
         "AgentSetWorldPosFromScreenPos('Nobody', {x = 0.5, y = 0.5}, 7) return V(AgentGetWorldPos('Lost')) end)()",
         "0.00,0.00,5.00"},
    });
}

TEST_F(AgentScreenScriptFunctions, TheCursorPlacesAgentsAtTheirOwnDepthAndAttachedOnesStayAttached)
{
    CursorAtCentre();
    // Rider stands at (3, 0, 5) and Carrier at (2, 0, 5). Moving Rider to the world's (0, 0, 5)
    // must therefore leave it a local place of (-2, 0, 0), with its parent unchanged.
    Run("AgentAttach('Rider', 'Carrier')");
    RunCases({
        {"V(AgentGetWorldPosFromCursorPos('Crate'))", "0.00,0.00,5.00"},
        {"S(AgentGetWorldPosFromCursorPos('Lost')) .. S(AgentGetWorldPosFromCursorPos('Nobody'))", "nilnil"},
        {"(function() AgentSetWorldPosFromCursorPos('Rider') AgentSetWorldPosFromCursorPos('Nobody') "
         "return V(AgentGetWorldPos('Rider')) .. '|' .. V(AgentGetPos('Rider')) .. '|' .. A(AgentGetParent('Rider')) end)()",
         "0.00,0.00,5.00|-2.00,0.00,0.00|Carrier"},
    });
}

TEST_F(AgentScreenScriptFunctions, PicksPassOverAgentsThatAreNotGameSelectable)
{
    // Crate is the box in front of the camera at the centre; Behind is on the same axis but at z
    // -5.
    CursorAtCentre();
    RunCases({
        {"A(AgentAtCursorPos())", "Crate"},
        {"A(AgentAtScreenPos({x = 0.5, y = 0.5}))", "Crate"},
        {"A(AgentAtScreenPos({x = 0.01, y = 0.01}))", "nil"},
        {"S(AgentIsUnderCursor('Crate')) .. S(AgentIsUnderCursor('Plain')) .. S(AgentIsUnderCursor('Lost')) .. "
         "S(AgentIsUnderCursor('Nobody'))",
         "truefalsefalsefalse"},
    });
    Run("AgentSetSelectable('Crate', false)");
    // The changed property is processed before the next picks. Afterwards both picks pass Crate
    // over, while AgentIsUnderCursor still says true, as it tests the box and not the selectable
    // flag.
    PropertySet::ProcessAllModified();
    RunCases({
        {"A(AgentAtCursorPos())", "nil"},
        {"A(AgentAtScreenPos({x = 0.5, y = 0.5}))", "nil"},
        {"S(AgentIsUnderCursor('Crate'))", "true"},
    });
}

TEST_F(AgentScreenScriptFunctions, TheCursorPicksNothingWhileAnotherWindowIsActive)
{
    CursorAtCentre();
    // Shows that the cursor does hit Crate, so the nil that follows comes from the lost focus
    // alone.
    EXPECT_EQ(Run("return A(AgentAtCursorPos())"), "Crate");
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_FALSE(window->GetSystemWindow().IsActive());
    EXPECT_EQ(Run("return A(AgentAtCursorPos()) .. A(AgentAtScreenPos({x = 0.5, y = 0.5}))"), "nilnil");
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(Run("return A(AgentAtCursorPos())"), "Crate");
}

TEST_F(AgentScreenScriptFunctions, WithAViewportThePickAddsItsOffset)
{
    // A 4:3 window (taken at the next present), so that the 16:9 picture is letter-boxed in it.
    RenderDevice::SetWindowSize(Vector2(800, 600));
    // A 16:9 picture 800 wide is 450 high, which leaves bars of (600 - 450) / 2 = 75 pixels above
    // and below in a window 600 high.
    RenderDevice::SetForce16by9(true);
    ASSERT_TRUE(RenderDevice::BeginScene());
    RenderDevice::EndScene();
    RenderDevice::Present();
    Application::PumpMessages();
    ASSERT_TRUE(RenderDevice::BeginScene());
    RenderDevice::EndScene();
    // The size read in SetUp is out of date once the window has been resized.
    client = window->GetSystemWindow().GetClientRect();
    ASSERT_TRUE(RenderDevice::IsViewportInUse());
    RenderDevice::Rect rect;
    RenderDevice::GetRenderRect(rect);
    // The offset must be large next to the crate's picture, or leaving it out would still hit.
    ASSERT_GT(rect.top + rect.left, 40) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom << " in " << client.Width() << "x" << client.Height();
    // The fractions stay relative to the picture, so its centre is still 0.5, 0.5; the pick has to
    // add the bars' offset to reach the window's pixel.
    RunCases({
        {"V(AgentGetScreenPos('Crate'))", "0.50,0.50,5.00"},
        {"A(AgentAtScreenPos({x = 0.5, y = 0.5}))", "Crate"},
    });
    // A setting of the device and not of this fixture, so it is put back for the tests that
    // follow.
    RenderDevice::SetForce16by9(false);
}

// A device made again for another picture shape (here the 16:9 picture letter-boxed in a 4:3
// window, the window itself unchanged) gives every camera the frustum of the new shape.
TEST_F(AgentScreenScriptFunctions, ARemadeDeviceGivesTheCamerasTheNewPicturesFrustum)
{
    // One whole frame with its messages. It runs twice after each change: the first present takes
    // the new settings, and the second frame runs with them.
    auto frame = [] {
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::EndScene();
        RenderDevice::Present();
        Application::PumpMessages();
    };
    RenderDevice::SetForce16by9(false);
    RenderDevice::SetWindowSize(Vector2(800, 600));
    frame();
    frame();
    // The starting point must be the picture filling the 4:3 window, or there would be no narrower
    // angle to compare with.
    ASSERT_FALSE(RenderDevice::IsViewportInUse());
    float fourByThree = 0.0f, vertical = 0.0f;
    ASSERT_TRUE(camera->GetFOV(fourByThree, vertical));

    RenderDevice::SetForce16by9(true);
    // What the picture shape asks for is taken when the device is made again; the window's size
    // stays, so no resize of the window resets the cameras.
    RenderDevice::SetAntialiasQuality(0);
    frame();
    frame();
    ASSERT_TRUE(RenderDevice::IsViewportInUse());
    float wide = 0.0f;
    ASSERT_TRUE(camera->GetFOV(wide, vertical));
    // Besides showing that the angle grew, the margin leaves a clear gap between the two frustums'
    // edges for the point below.
    ASSERT_GT(wide, fourByThree * 1.2f);

    // A point to the side, between the two frustums' edges.
    const float angle = (fourByThree + wide) * 0.25f;
    EXPECT_TRUE(camera->IsPointInFrustum(Vector3(std::sin(angle), 0.0f, std::cos(angle)) * 5.0f));
    RenderDevice::SetForce16by9(false);
}

TEST_F(AgentScreenScriptFunctions, SelectionBoxesAnswerCentresAndCorners)
{
    // Corners come in the agent's frame. Corner 0 is the box's maximum and 7 its minimum; 1 takes
    // the minimum in x, 2 in y, and 2.9 is cut to 2. 8 answers like 0 and -1 like 7, while a huge,
    // NaN or missing index gives corner 0. An agent without a box answers a zero vector, an
    // unknown agent nil. Joined answers have no separator, hence "0.501.00".
    RunCases({
        {"V(AgentGetSelectionCenter('Turned'))", "0.50,0.50,0.00"},
        {"V(AgentGetSelectionCenter('Turned', true, 1))", "0.50,0.50,0.00"},  // the flag needs exactly two
        {"V(AgentGetSelectionCenter('Turned', false))", "0.50,0.50,0.00"},
        {"V(AgentGetSelectionCenter('Plain')) .. V(AgentGetSelectionCenter('Nobody'))", "nilnil"},
        {"V(AgentGetCorner('Turned', 0))", "1.00,1.00,0.50"},
        {"V(AgentGetCorner('Turned', 7))", "0.00,0.00,-0.50"},
        {"V(AgentGetCorner('Turned', 8))", "1.00,1.00,0.50"},
        {"V(AgentGetCorner('Turned', 1))", "0.00,1.00,0.50"},
        {"V(AgentGetCorner('Turned', 2.9))", "1.00,0.00,0.50"},
        {"V(AgentGetCorner('Turned', -1))", "0.00,0.00,-0.50"},
        {"V(AgentGetCorner('Turned', 1e30)) .. V(AgentGetCorner('Turned', 0/0)) .. V(AgentGetCorner('Turned'))",
         "1.00,1.00,0.501.00,1.00,0.501.00,1.00,0.50"},
        {"V(AgentGetCorner('Plain', 3))", "0.00,0.00,0.00"},
        {"V(AgentGetCorner('Nobody', 3))", "nil"},
    });
}

TEST_F(AgentScreenScriptFunctions, BoxesCollideAndContainByTheirOrientedTests)
{
    // The second case turns RodB to -45 degrees, and it stays so. The rods then cross at (10.5,
    // 0.5), about 0.71 from each centre and well within their half length of 2. Agents without a
    // box, unknown agents and a missing second argument all answer false.
    RunCases({
        // Two parallel diagonal rods: their world-aligned boxes overlap, the rods do not.
        {"S(AgentCollide('RodA', 'RodB'))", "false"},
        {"(function() AgentSetRot('RodB', {x = 0, y = 0, z = -45}) return S(AgentCollide('RodA', 'RodB')) end)()",
         "true"},
        {"S(AgentCollide('Crate', 'Crate')) .. S(AgentCollide('Crate', 'RodA'))", "truefalse"},
        {"S(AgentCollide('Crate', 'Plain')) .. S(AgentCollide('Nobody', 'Crate')) .. S(AgentCollide('Crate'))",
         "falsefalsefalse"},
        {"S(AgentContaining('Big', 'Small')) .. S(AgentContaining('Small', 'Big'))", "truefalse"},
        {"S(AgentContaining('Big', 'Plain')) .. S(AgentContaining('Nobody', 'Small'))", "falsefalse"},
    });
}

} // namespace
