// The walk-box script functions as a game script calls them, on a floor of two quads (x 0..4,
// z 0..2, split at x = 2) that is also the active scene's walk boxes, under a camera that looks
// straight down from (1, 10, 0.5) into a 320 x 200 game window.
#include "../scene/CameraFixture.h"

#include "app/window/GameWindow.h"
#include "navigation/WalkBoxes.h"
#include "scene/Selectable.h"
#include "window/MessagePump.h"
#include "window/VideoSystem.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace scenetest {
namespace {

// Both sizes are even, so the tests can aim at the middle of the view with whole pixels, 160 and
// 100.
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 200;

// Each test runs script text against one floor that it can reach in two ways: by the cached name
// "floor.wbox", as a script does, and through mpBoxes, which shows directly what the script
// changed. The floor and the scene are ready after construction. The window and a camera are added
// only by tests that click, through OpenWindow and LookDown.
class WalkBoxesScriptTest : public CameraFixture {
protected:
    WalkBoxesScriptTest()
    {
        StartScripts();
        // The object goes to the cache below, and the fixture never deletes it. mpBoxes stays as a
        // plain pointer for looking at flags and vertices.
        mpBoxes = static_cast<WalkBoxes*>(GetMetaClassDescription<WalkBoxes>()->New());
        const Vector3 corners[] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}, {4, 0, 0}, {4, 0, 2}};
        for (const Vector3& p : corners) {
            WalkBoxes::Vert vert;
            vert.mPos = p;
            mpBoxes->mVerts.AppendElement(vert);
        }
        // Quad corners are listed row by row, not around the outline. Vertices 1 and 3 appear in
        // both quads, which makes x = 2 a shared inner edge. Each quad is cut between its second
        // and third corner, so the cuts run along x + z = 2 and x + z = 4.
        mpBoxes->mQuads.AppendElement(WalkBoxes::Quad{{{0, 1, 2, 3}}});
        mpBoxes->mQuads.AppendElement(WalkBoxes::Quad{{{1, 4, 3, 5}}});
        // The triangles must exist before Update, which derives their data, so the conversion
        // comes first.
        mpBoxes->ConvertQuads();
        mpBoxes->Update();
        Handle<WalkBoxes> handle(mCache->AddCachedObject<WalkBoxes>(String("floor.wbox"), mpBoxes));
        mpRoom = ActiveRoom();
        mpRoom->SetWalkBoxes(handle);
    }

    // The game window under SDL's offscreen driver; false (test skipped) without SDL video.
    bool OpenWindow()
    {
        // Video has to be up before the pump and the window are made. On a false return the
        // members made so far stay set, and the destructor copes with each of them being absent.
        mpVideo = std::make_unique<platform::VideoScope>();
        if (!mpVideo->ok)
            return false;
        mpPump = std::make_unique<platform::MessagePump>();
        mpWindow = std::make_unique<GameWindow>();
        if (!mpWindow->Create(40, 60, 40 + kClientWidth, 60 + kClientHeight, "floor"))
            return false;
        UseClientArea(kClientWidth, kClientHeight);
        return true;
    }
    // The cursor moved over the window, as the player moves the mouse.
    void MoveCursor(int x, int y)
    {
        // SDL motion coordinates are relative to the window, so the window's own offset of 40, 60
        // is not added. OpenWindow must have succeeded, since both the window and the pump are
        // used here.
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = mpWindow->GetSystemWindow().GetId();
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        platform::Message m;
        // Draining the queue before returning means the window has handled the motion by the time
        // a script asks for the click position.
        while (mpPump->Peek(m))
            platform::MessagePump::Dispatch(m);
    }
    // The same turn takes the camera's up axis (0, 1, 0) to (0, 0, 1), so up in the window is +z
    // on the floor. A failed ASSERT leaves only this helper; the calling test goes on.
    void LookDown()
    {
        // A quarter turn about x takes the camera's forward axis (0, 0, 1) to (0, -1, 0).
        const float half = 0.70710678f;
        Camera* eye = MakeCamera(mpRoom, "Eye", Vector3(1, 10, 0.5f), Quaternion(half, 0, 0, half));
        ASSERT_NE(eye, nullptr);
        mpRoom->PushCamera(eye);
    }
    // Runs a call that gives a vector and returns it as text through the global "out". Two
    // decimals hide small rounding errors, and a nil answer stays distinct from a zero vector.
    std::string Vec(const char* call)
    {
        Run((std::string("local p = ") + call +
             " if p == nil then out = 'nil' else out = string.format('%.2f %.2f %.2f', p.x, p.y, p.z) end")
                .c_str());
        return Global("out");
    }
    std::string Value(const char* call)
    {
        Run((std::string("out = tostring(") + call + ")").c_str());
        return Global("out");
    }
    // FindTri also finds switched-off triangles, so this works whatever a script has disabled. It
    // gives -1 off the floor, which must not be passed to Disabled.
    int Tri(float x, float z) const { return mpBoxes->FindTri(Vector3(x, 0, z)); }
    bool Disabled(int tri) const { return mpBoxes->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled); }

    // Window and pump go while SDL video is still up. The queue is then flushed so that no
    // leftover event reaches the next test's window.
    ~WalkBoxesScriptTest() override
    {
        if (mpWindow)
            mpWindow->DestroySystemWindow();
        mpWindow.reset();
        mpPump.reset();
        if (mpVideo && mpVideo->ok)
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    WalkBoxes* mpBoxes = nullptr;
    Scene* mpRoom = nullptr;
    // Declared before the window and the pump because members are destroyed in reverse order, so
    // video is the last of the three to go.
    std::unique_ptr<platform::VideoScope> mpVideo;
    std::unique_ptr<GameWindow> mpWindow;
    std::unique_ptr<platform::MessagePump> mpPump;
};

TEST_F(WalkBoxesScriptTest, ClicksLandOnTheFloorUnderTheCursor)
{
    LookDown();
    if (!OpenWindow())
        GTEST_SKIP() << "no SDL video";
    // The middle pixel looks along the camera's axis, from (1, 10, 0.5) straight down to (1, 0,
    // 0.5).
    MoveCursor(kClientWidth / 2, kClientHeight / 2);
    struct Row {
        const char* call;
        const char* point;
    };
    const Row rows[] = {
        {"WalkBoxesGetClickPos()", "1.00 0.00 0.50"},
        {"WalkBoxesGetClickPos('floor.wbox')", "1.00 0.00 0.50"},
        {"WalkBoxesGetClickPos(nil, 'Room')", "1.00 0.00 0.50"},
        {"WalkBoxesGetClickPos(1, 2, 3)", "1.00 0.00 0.50"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Vec(row.call), row.point) << row.call;
    EXPECT_EQ(mCapture.Count("failed execution."), 0u);

    // A switched-off triangle under the cursor gives the nearest point of a walkable one.
    mpBoxes->mTris[Tri(1, 0.5f)].mFlags.Set(WalkBoxes::kTriDisabled);
    // The point (1, 0.5) is in triangle 0, whose inner edge is x + z = 2. It falls short of that
    // edge by 0.5, so the nearest point on triangle 1 adds 0.25 to each coordinate: (1.25, 0.75).
    EXPECT_EQ(Vec("WalkBoxesGetClickPos()"), "1.25 0.00 0.75");

    // A cursor lower in the window lands elsewhere on the floor, along the camera's up axis.
    Run("WalkBoxesEnableAll('floor.wbox')");
    MoveCursor(kClientWidth / 2, kClientHeight / 2 + 10);
    // Only the direction is checked: x stays at 1 and z changes, by an amount that depends on the
    // camera's view angle.
    Run("local p = WalkBoxesGetClickPos() moved = p.x == 1 and p.z ~= 0.5");
    EXPECT_EQ(Global("moved"), "true");
}

// A camera standing at the floor's front edge and looking along it: a click above the floor's
// horizon (on the back wall) means its far end, never a point toward the camera.
TEST_F(WalkBoxesScriptTest, AClickAboveTheHorizonMeansTheFarEndOfTheFloorOrNothing)
{
    // A null point marks the row whose exact hit depends on the view angle; it is checked by range
    // instead.
    struct Row {
        const char* what;
        Quaternion turn;
        int y;
        const char* point;
    };
    const Quaternion ahead;                           // looks along +z, over the floor
    const Quaternion back(0.0f, 1.0f, 0.0f, 0.0f);    // a half turn: the floor behind it
    // The eye is at height 1, half a unit in front of the floor. At y = 100 the ray runs level and
    // never meets the floor's plane, and above that it climbs, so the answer is the far edge z = 2
    // at the eye's x. Turned around, there is no floor ahead at all, hence nil.
    const Row rows[] = {
        {"high on the back wall", ahead, 10, "1.00 0.00 2.00"},
        {"just above the horizon", ahead, kClientHeight / 2 - 1, "1.00 0.00 2.00"},
        {"on the horizon", ahead, kClientHeight / 2, "1.00 0.00 2.00"},
        {"on the floor", ahead, kClientHeight - 1, nullptr},
        {"facing away, above the horizon", back, 10, "nil"},
    };
    if (!OpenWindow())
        GTEST_SKIP() << "no SDL video";
    int n = 0;
    for (const Row& row : rows) {
        const std::string name = "Eye" + std::to_string(n++);
        Camera* eye = MakeCamera(mpRoom, name.c_str(), Vector3(1, 1, -0.5f), row.turn);
        ASSERT_NE(eye, nullptr);
        // Cameras from earlier rows stay in the scene, so each row needs its own name and counts
        // on the newest pushed camera being the one in use.
        mpRoom->PushCamera(eye);
        MoveCursor(kClientWidth / 2, row.y);
        const std::string got = Vec("WalkBoxesGetClickPos()");
        if (row.point != nullptr) {
            EXPECT_EQ(got, row.point) << row.what;
        } else {
            // Below the horizon the ray meets the floor ahead of the eye, between its edges.
            Run("local p = WalkBoxesGetClickPos() onFloor = p.x == 1 and p.z > -0.5 and p.z >= 0 and p.z < 2");
            EXPECT_EQ(Global("onFloor"), "true") << row.what << ": " << got;
        }
    }
    EXPECT_EQ(mCapture.Count("failed execution."), 0u);
}

// A click that finds no floor gives nil and says why, once: a game asks at every click.
TEST_F(WalkBoxesScriptTest, AClickWithoutFloorSceneOrCameraSaysWhyOnce)
{
    if (!OpenWindow())
        GTEST_SKIP() << "no SDL video";
    struct Row {
        const char* call;
        const char* reason;
        bool withoutBoxes;
    };
    // The order matters. The first row needs a scene that still has no camera, and the last row
    // adds one so that the missing walk boxes are the only reason left. These two rows make the
    // same call yet each expects its own line, so the silence after the first report goes by
    // reason, not by call.
    const Row rows[] = {
        {"WalkBoxesGetClickPos()", "the scene \"Room\" has no active camera", false},
        {"WalkBoxesGetClickPos('none.wbox')", "the walk boxes \"none.wbox\" do not load", false},
        {"WalkBoxesGetClickPos(1, {})", "there is no open scene", false},
        {"WalkBoxesGetClickPos()", "the scene \"Room\" has no walk boxes (SceneSetWalkBoxes gives it some)", true},
    };
    for (const Row& row : rows) {
        if (row.withoutBoxes) {
            LookDown();
            mpRoom->SetWalkBoxes(Handle<WalkBoxes>());
        }
        for (int click = 0; click < 3; ++click) {
            // Cleared before every click, so the counts for three clicks must be 1, 0, 0.
            mCapture.Clear();
            EXPECT_EQ(Vec(row.call), "nil") << row.call;
            const std::string line = std::string("WalkBoxesGetClickPos: ") + row.reason + "; it gives nil.";
            EXPECT_EQ(mCapture.Count(line.c_str()), click == 0 ? 1u : 0u) << row.call << " click " << click;
            EXPECT_EQ(mCapture.Count("failed execution"), 0u);
        }
    }
}

TEST_F(WalkBoxesScriptTest, PositionsSnapToTheFloorAndAreValidatedOnIt)
{
    struct Row {
        const char* call;
        const char* result;
    };
    // The neutral answer here is a zero vector, never nil; leaving out the radius gives it too.
    // With a radius the point keeps off the boundary: x = 5 with radius 0.5 ends at 4 - 0.5 = 3.5.
    const Row rows[] = {
        {"WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1))", "0.00 0.00 0.00"},
        {"WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1), 0)", "1.00 0.00 1.00"},          // the bottom scene's
        {"WalkBoxesPosOnWalkBoxes(Vector(-1, 3, 1), 0, 'floor.wbox')", "0.00 0.00 1.00"},
        {"WalkBoxesPosOnWalkBoxes(Vector(5, 0, 1), 0.5, 'floor.wbox')", "3.50 0.00 1.00"},
        {"WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1), 0, 'none.wbox')", "0.00 0.00 0.00"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Vec(row.call), row.result) << row.call;

    const Row checks[] = {
        {"WalkBoxesValidatePosition('floor.wbox', Vector(1, 50, 1))", "true"},  // height plays no part
        {"WalkBoxesValidatePosition('floor.wbox', Vector(5, 0, 1))", "false"},
        {"WalkBoxesValidatePosition('none.wbox', Vector(1, 0, 1))", "false"},
    };
    for (const Row& row : checks)
        EXPECT_EQ(Value(row.call), row.result) << row.call;

    // A wrong argument is the converter's to report; the answer stays neutral.
    mCapture.Clear();
    EXPECT_EQ(Value("WalkBoxesValidatePosition('floor.wbox', true)"), "false");
    EXPECT_EQ(Vec("WalkBoxesPosOnWalkBoxes(true, 0, 'floor.wbox')"), "0.00 0.00 0.00");
    Run("WalkBoxesSetVertexPos('floor.wbox', 1, false)");
    EXPECT_EQ(mpBoxes->mVerts[1].mPos, Vector3(2, 0, 0));
    // Three calls above pass a boolean where a vector belongs, and each must be reported exactly
    // once.
    size_t reports = 0;
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        reports += line.channel == "ScriptError" && line.text.find("Vector3") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 3u);
}

// A position no scene can hold is refused with a line, and the answer stays neutral.
TEST_F(WalkBoxesScriptTest, PositionsNoSceneCanHoldAreRefused)
{
    // In Lua 0/0 is not a number and 1/0 is infinite, while 1e30 is finite but still too far out.
    mCapture.Clear();
    EXPECT_EQ(Vec("WalkBoxesPosOnWalkBoxes(Vector(0/0, 3, 1), 0, 'floor.wbox')"), "0.00 0.00 0.00");
    EXPECT_EQ(Vec("WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1e30), 0, 'floor.wbox')"), "0.00 0.00 0.00");
    EXPECT_EQ(Vec("WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1), 1/0, 'floor.wbox')"), "0.00 0.00 0.00");
    EXPECT_EQ(Value("WalkBoxesValidatePosition('floor.wbox', Vector(1, 1/0, 1))"), "false");
    Run("WalkBoxesSetVertexPos('floor.wbox', 1, Vector(-1e30, 0, 0))");
    EXPECT_EQ(mpBoxes->mVerts[1].mPos, Vector3(2, 0, 0));
    // Five calls are refused but four lines are expected: the third call has a good position and
    // only its radius is infinite.
    EXPECT_EQ(mCapture.Count("is not a position on walk boxes"), 4u);
}

TEST_F(WalkBoxesScriptTest, TrianglesSwitchOffAndOnByIndexWithinTheArrayOnly)
{
    const int tri = Tri(1, 0.5f);
    ASSERT_EQ(tri, 0);
    struct Row {
        const char* call;
        bool disabledAfter;
    };
    // The rows build on each other, since the flag carries over. Valid indices are 0 to 3, and a
    // nil third argument acts like a missing one: it disables.
    const Row rows[] = {
        {"WalkBoxesDisableTri('floor.wbox', 4)", false},   // the count itself
        {"WalkBoxesDisableTri('floor.wbox', -1)", false},
        {"WalkBoxesDisableTri('floor.wbox', 0.9)", true},  // truncated to 0
        {"WalkBoxesDisableTri('floor.wbox', 0, false)", false},
        {"WalkBoxesDisableTri('floor.wbox', 0, true)", true},
        {"WalkBoxesEnableAll('floor.wbox')", false},
        {"WalkBoxesDisableTri('floor.wbox', 0, nil)", true},
    };
    for (const Row& row : rows) {
        Run(row.call);
        EXPECT_EQ(Disabled(0), row.disabledAfter) << row.call;
        for (int t = 1; t < mpBoxes->mTris.GetSize(); ++t)
            EXPECT_FALSE(Disabled(t)) << row.call;
    }
    // The last row left triangle 0 off, so a point that lies on it is not valid until everything
    // is enabled again.
    EXPECT_EQ(Value("WalkBoxesValidatePosition('floor.wbox', Vector(1, 0, 0.5))"), "false");
    Run("WalkBoxesEnableAll('floor.wbox')");
    EXPECT_EQ(Value("WalkBoxesValidatePosition('floor.wbox', Vector(1, 0, 0.5))"), "true");
}

TEST_F(WalkBoxesScriptTest, AreasAroundAnAgentUseItsSelectionBoxAndTheMarginOnlyWhenDisabling)
{
    Handle<PropertySet> crateClass = MakeSet("crate_class.prop");
    Ptr<Agent> crate = mpRoom->CreateAgent(String("Crate"), crateClass, Vector3(3.5f, 0, 1.6f), kIdentity, false);
    ASSERT_TRUE(crate && crate->mpNode);
    // Without a selectable nothing happens.
    Run("WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Crate', 5)");
    for (int t = 0; t < mpBoxes->mTris.GetSize(); ++t)
        EXPECT_FALSE(Disabled(t));

    auto* selectable = static_cast<Selectable*>(GetMetaClassDescription<Selectable>()->New());
    // The box is relative to the agent. Around (3.5, 1.6) its corner nearest the cut is (3.3,
    // 1.4), with x + z = 4.7, so without a margin it stays clear of the triangle below 4.
    selectable->mBoundingBox = BoundingBox(Vector3(-0.2f, -1, -0.2f), Vector3(0.2f, 1, 0.2f));
    crate->mpNode->AddObjData(selectable, Symbol());
    const int under = Tri(3.5f, 1.6f);   // x + z above 4
    const int beside = Tri(3.5f, 0.2f);  // x + z below 4
    ASSERT_NE(under, beside);

    struct Row {
        const char* call;
        bool underOff;
        bool besideOff;
    };
    // State carries over from row to row. A margin widens the box on both sides: 0.5 moves the
    // near corner to (2.8, 0.9), sum 3.7, which crosses the cut at 4. A vector widens each axis
    // separately: 0.5 along z gives (3.3, 0.9), sum 4.2, still clear, while 1.5 gives (3.3, -0.1),
    // sum 3.2, and takes both.
    const Row rows[] = {
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Crate')", true, false},
        {"WalkBoxesEnableAreaAroundAgent('floor.wbox', 'Crate')", false, false},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Crate', 0.5)", true, true},
        {"WalkBoxesEnableAreaAroundAgent('floor.wbox', 'Crate')", false, true},  // the margin's stay off
        {"WalkBoxesEnableAll('floor.wbox')", false, false},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Crate', Vector(0, 0, 0.5))", true, false},
        {"WalkBoxesEnableAll('floor.wbox')", false, false},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Crate', Vector(0, 0, 1.5))", true, true},
        {"WalkBoxesEnableAll('floor.wbox')", false, false},
        {"WalkBoxesDisableAreaAroundAgent('floor.wbox', 'Nobody', 5)", false, false},
        {"WalkBoxesDisableAreaAroundAgent('none.wbox', 'Crate', 5)", false, false},
    };
    for (const Row& row : rows) {
        Run(row.call);
        EXPECT_EQ(Disabled(under), row.underOff) << row.call;
        EXPECT_EQ(Disabled(beside), row.besideOff) << row.call;
        // This triangle belongs to the other quad, x 0 to 2, which none of these boxes reaches.
        EXPECT_FALSE(Disabled(Tri(0.5f, 0.5f))) << row.call;
    }
}

TEST_F(WalkBoxesScriptTest, VerticesMoveWithinTheArrayOnlyAndNothingIsRebuilt)
{
    const int count = mpBoxes->mVerts.GetSize();
    const float radius = mpBoxes->mTris[0].mMaxRadius;
    // With six vertices, 6 is the first index past the end.
    Run("WalkBoxesSetVertexPos('floor.wbox', 6, Vector(9, 9, 9))");
    Run("WalkBoxesSetVertexPos('floor.wbox', -1, Vector(9, 9, 9))");
    for (int v = 0; v < count; ++v)
        EXPECT_NE(mpBoxes->mVerts[v].mPos.x, 9.0f);
    ASSERT_EQ(count, 6);
    Run("WalkBoxesSetVertexPos('floor.wbox', 0, Vector(-1, 0, -1))");
    EXPECT_EQ(mpBoxes->mVerts[0].mPos, Vector3(-1, 0, -1));
    // Vertex 0 is a corner of triangle 0, yet the derived value keeps its old number: the script
    // call moves the position only, and derived data stays as the last Update left it.
    EXPECT_EQ(mpBoxes->mTris[0].mMaxRadius, radius);
}

} // namespace
} // namespace scenetest
