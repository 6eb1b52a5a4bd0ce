/*
 * Checks a single camera's geometry and its life with its agent: field of view, projection, view,
 * frustum planes, screen rays, culling, pixel scale, pushing and copying. A test that measures
 * anything sets the render rectangle first, because the answers depend on it. Key changes go from
 * the agent's runtime properties to the camera when ProcessAllModified drains them, which SetKey
 * does at once. The projection is kept per frame number, so a test that expects a rebuilt one has
 * to reach a new frame first, while the planes and the view follow changes within the frame.
 */
#include "CameraFixture.h"

#include "foundation/BoundingBox.h"
#include "foundation/Sphere.h"
#include "meta/MetaIntrinsicTypes.h"

#include <limits>

namespace scenetest {
namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// NaN and infinity serve as key values that the camera must refuse. NaN fails ordinary
// comparisons, so a plain range test written the wrong way round would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// About +Y by a quarter turn: the camera then looks along world +X.
const Quaternion kFacingPlusX = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.5707964f);

class CameraTest : public CameraFixture {};

TEST_F(CameraTest, TheModuleFileHoldsTheTenKeysWithTheirDefaults)
{
    // The fixture's constructor has already written and loaded the module files, so this reads
    // back what the writer produced. The ten keys are the seven floats and three booleans in the
    // tables below.
    Handle<PropertySet> module = AgentModules::GetModuleProps(AgentModules::eCamera);
    ASSERT_NE(module.GetObject(), nullptr);
    EXPECT_EQ(module->GetOwnKeyCount(), 10);
    const struct {
        const char* mpKey;
        float mValue;
    } floats[] = {{"Field of View", 60}, {"Clip Plane - Near", 0.01f}, {"Clip Plane - Far", 200},
                  {"Depth Of Field - Near", 2}, {"Depth Of Field - Far", 4},
                  {"Depth Of Field Fall Off - Near", 1}, {"Depth Of Field Fall Off - Far", 4}};
    for (const auto& key : floats) {
        // Starts at a value none of the keys has, so a read that succeeds without filling it in
        // still fails the next comparison. The comparison is exact: a default such as 0.01f must
        // survive the file unchanged.
        float value = -1;
        EXPECT_TRUE(module->GetKeyValue(Symbol(key.mpKey), value)) << key.mpKey;
        EXPECT_EQ(value, key.mValue) << key.mpKey;
    }
    const struct {
        const char* mpKey;
        bool mValue;
    } bools[] = {{"Camera Push", false}, {"Cull Objects", true}, {"Depth Of Field Enabled", false}};
    for (const auto& key : bools) {
        // Starts as the opposite of the expected value, for the same reason as the -1 above.
        bool value = !key.mValue;
        EXPECT_TRUE(module->GetKeyValue(Symbol(key.mpKey), value)) << key.mpKey;
        EXPECT_EQ(value, key.mValue) << key.mpKey;
    }
}

TEST_F(CameraTest, AnAgentOfTheModuleGetsACameraThatTakesItsKeys)
{
    UseClientArea(800, 600);
    Scene* room = ActiveRoom();
    // The set takes the camera class as its parent and overrides two keys. The near clip of 0.01
    // and the culling flag checked below therefore have to come through from the module defaults.
    Handle<PropertySet> wide = MakeSet("wide.prop", {mCameraClass});
    wide->SetKeyValue(Symbol("Field of View"), 75.0f);
    wide->SetKeyValue(Symbol("Depth Of Field Enabled"), true);
    Ptr<Agent> agent = room->CreateAgent(String("Cam"), wide, Vector3(), Quaternion(), false);
    Camera* camera = agent->mpNode->GetObject<Camera>(Symbol(), false);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetAgent(), agent.Get());
    EXPECT_EQ(camera->GetHFOV(), 75.0f);
    EXPECT_EQ(camera->GetNearClip(), 0.01f);
    EXPECT_TRUE(camera->IsDOFEnabled());
    EXPECT_TRUE(camera->IsCullingObjects());

    // Later changes arrive when the frame drains the property changes.
    agent->GetRuntimeProps()->SetKeyValue(Symbol("Depth Of Field - Far"), 9.0f);
    // SetKeyValue was called directly instead of through SetKey, which would drain the change at
    // once. The first GetDOF must still give the old far distance of 4, and the one after
    // ProcessAllModified the new 9.
    float far = 0, near = 0, farRamp = 0, nearRamp = 0;
    camera->GetDOF(far, near, farRamp, nearRamp);
    EXPECT_EQ(far, 4.0f);
    PropertySet::ProcessAllModified();
    camera->GetDOF(far, near, farRamp, nearRamp);
    EXPECT_EQ((std::vector<float>{far, near, farRamp, nearRamp}), (std::vector<float>{9, 2, 4, 1}));

    // Set up again, the agent has one camera hooked once.
    agent->ResetModules();
    // A second setup that added its callback without dropping the first would give 2 here, and
    // each later key change would be handled twice.
    EXPECT_EQ(agent->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Field of View")), 1);
    Ptr<Agent> plain = room->CreateAgent(String("Chair"), MakeSet("chair.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(plain->mpNode->GetObject<Camera>(Symbol(), false), nullptr);
}

TEST_F(CameraTest, TheFieldOfViewIsForAFourByThreePictureAndScalesTheAngle)
{
    UseWidescreenViewport();
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    float h = 0, v = 0;
    // The key's 60 degrees is the width of a 4:3 picture. Height is 60 / (4/3) = 45 degrees, and
    // the width for the 16:9 viewport is 45 * 16/9 = 80. The angle itself is scaled, not its
    // tangent.
    ASSERT_TRUE(camera->GetFOV(h, v));
    EXPECT_NEAR(v / kRadiansPerDegree, 45.0f, 1e-3f);
    EXPECT_NEAR(h / kRadiansPerDegree, 80.0f, 1e-3f);

    RenderDevice::SetForce16by9(false);  // the client area's own aspect
    ASSERT_TRUE(camera->GetFOV(h, v));
    // The 1280x1024 client area has an aspect of 1.25, so the horizontal angle becomes 45 * 1.25 =
    // 56.25 degrees.
    EXPECT_NEAR(h / kRadiansPerDegree, 45.0f * 1280 / 1024, 1e-3f);

    UseNoWindow();
    // Marks both outputs, so that the check on h shows a failed call leaves it as it was.
    h = v = -1;
    EXPECT_FALSE(camera->GetFOV(h, v));
    EXPECT_EQ(h, -1.0f);
}

TEST_F(CameraTest, WorldToScreenAgreesWithTheViewAndProjection)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    // 724.26404 is the focal length in pixels: half the height over the tangent of half the
    // vertical angle, 300 / tan(22.5 degrees). A point one unit aside at depth 5 lies 724.26 / 5 =
    // 144.85 pixels from the centre, which is 0.181 of the 800 wide picture, so x is 0.319.
    const struct {
        Vector3 mPoint;
        Vector3 mScreen;  // x, y as fractions; z the depth
    } cases[] = {
        {{0, 0, 5}, {0.5f, 0.5f, 5}},
        {{1, 0, 5}, {0.5f - 724.26404f / 5 / 800, 0.5f, 5}},   // +X lies to the left
        {{0, 1, 5}, {0.5f, 0.5f - 724.26404f / 5 / 600, 5}},   // +Y lies up
        {{-2, -1, 10}, {0.5f + 2 * 724.26404f / 10 / 800, 0.5f + 724.26404f / 10 / 600, 10}},
    };
    const Matrix4 viewProjection = camera->GetViewMatrix() * camera->GetProjectionMatrix();
    for (const auto& c : cases) {
        const Vector3 screen = camera->WorldToScreen(c.mPoint);
        ExpectNear(screen, c.mScreen, 1e-4f);
        // Clip coordinates run from -1 to 1 with y upwards, screen fractions from 0 to 1 with y
        // downwards, hence the flipped sign for y. This ties WorldToScreen to the matrices used
        // for drawing.
        const Vector3 clip = MatrixTransformCoord(c.mPoint, viewProjection);
        EXPECT_NEAR((clip.x + 1) / 2, screen.x, 1e-4f);
        EXPECT_NEAR((1 - clip.y) / 2, screen.y, 1e-4f);
    }
    // Level with the eye counts as just behind it.
    const Vector3 level = camera->WorldToScreen(Vector3(1, 0, 0));
    // A depth of exactly zero would divide by zero, so a tiny negative one stands in. Dividing by
    // it also swaps the sides: a point at +X, normally left of the centre, comes out to the right.
    EXPECT_EQ(level.z, -0.000001f);
    EXPECT_GT(level.x, 0.5f);

    // A moved and turned camera.
    Camera* turned = MakeCamera(camera->GetAgent()->mpScene.Get(), "Turned", Vector3(10, 0, 0), kFacingPlusX);
    // The camera stands at x = 10 and looks along +X, so x = 15 is straight ahead at depth 5.
    ExpectNear(turned->WorldToScreen(Vector3(15, 0, 0)), Vector3(0.5f, 0.5f, 5), 1e-4f);

    UseNoWindow();
    EXPECT_EQ(camera->WorldToScreen(Vector3(0, 0, 5)), Vector3());
}

TEST_F(CameraTest, ScreenPixelsBecomeRaysAndPoints)
{
    UseWidescreenViewport();
    Scene* room = ActiveRoom();
    // The viewport is 871 - 152 = 719 pixels high, which puts its centre row at 152 + 359.5 =
    // 511.5, not at the window's own middle of 512.
    Camera* turned = MakeCamera(room, "Turned", Vector3(10, 0, 0), kFacingPlusX);
    // The centre pixel of the viewport looks forward; pixels outside it are held to its edge.
    ExpectNear(turned->ScreenToWorldRay(640, 152 + 359.5f), Vector3(1, 0, 0));
    ExpectNear(turned->ScreenToWorldRay(-500, -500), turned->ScreenToWorldRay(0, 152));
    const Vector3 corner = turned->ScreenToWorldRay(0, 152);
    EXPECT_NEAR(corner.Length(), 1.0f, 1e-5f);
    EXPECT_LT(corner.z, 0.0f);  // the picture's left is the camera's +X, world -Z here
    EXPECT_GT(corner.y, 0.0f);

    // Back and forth through the screen, with the viewport's own origin.
    Camera* camera = MakeCamera(room, "Cam");
    const Vector3 point(1, 2, 5);
    const Vector3 screen = camera->WorldToScreen(point);
    // With false the pixel is counted from the viewport's corner, with true from the window's, so
    // the second call adds the 152 rows of the upper bar. Both must return to the same point.
    ExpectNear(camera->ScreenToWorld(screen.x * 1280, screen.y * 719, 5, false), point, 1e-3f);
    ExpectNear(camera->ScreenToWorld(screen.x * 1280, 152 + screen.y * 719, 5, true), point, 1e-3f);

    UseNoWindow();
    EXPECT_EQ(camera->ScreenToWorldRay(10, 10), Vector3(0, 0, 1));
    EXPECT_EQ(camera->ScreenToWorld(10, 10, 5, true), Vector3());
}

TEST_F(CameraTest, AnEmptyRenderRectangleGivesTheNeutralAnswers)
{
    // A width and height of zero would put a division by zero into the aspect. The planes and the
    // projection must still hold finite numbers, since NaN would spread into whatever is computed
    // from them.
    UseClientArea(0, 0);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    EXPECT_EQ(camera->ScreenToWorldRay(0, 0), Vector3(0, 0, 1));
    EXPECT_EQ(camera->WorldToScreen(Vector3(0, 0, 5)), Vector3());
    for (const Plane* p = camera->GetWorldPlanes(); p != camera->GetWorldPlanes() + Camera::eWorldPlaneCount; ++p)
        EXPECT_TRUE(IsFinite(*p));
    EXPECT_TRUE(IsFinite(camera->GetProjectionMatrix()));
}

TEST_F(CameraTest, PixelScaleFollowsDepthWithinItsLimits)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    const float tanHalf = std::tan(30 * kRadiansPerDegree);
    // The scale is tan(30 degrees) * depth * 0.2, here 0.57735 * 10 * 0.2 = 1.1547. The sideways 3
    // does not count, as depth is measured along the view and not as distance.
    EXPECT_NEAR(camera->GetPixelScale(Vector3(3, 0, 10)), tanHalf * 10 * 0.2f, 1e-5f);
    // The limits apply to the size of the depth and keep its sign: -3 with a minimum of 5 is used
    // as -5. A limit of zero means no limit, and a depth of zero counts as positive, so a minimum
    // of 2 gives 2.
    const struct {
        float mDepth, mMax, mMin, mUsed;
    } cases[] = {{10, 5, 0, 5}, {10, 0, 20, 20}, {-3, 0, 5, -5}, {-30, 8, 0, -8}, {0, 0, 2, 2}, {7, 0, 0, 7}};
    for (const auto& c : cases)
        EXPECT_NEAR(camera->GetPixelScaleClamped(Vector3(0, 0, c.mDepth), c.mMax, c.mMin), tanHalf * c.mUsed * 0.2f,
                    1e-5f)
            << c.mDepth;
}

TEST_F(CameraTest, TheProjectionIsBuiltOnceAFrameAndThePlanesFollowAtOnce)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    Agent& agent = *camera->GetAgent();
    const Matrix4 first = camera->GetProjectionMatrix();
    const float v = 60.0f / 1.3333334f * kRadiansPerDegree;
    // The near plane's height is 2 * tan(22.5 degrees) * 0.01 = 0.00828, and its width is that
    // times 800 / 600. The client area is thus fitted by the size of the near plane rather than by
    // an angle.
    const float height = 2 * std::tan(v / 2) * 0.01f;
    const Matrix4 expected = MatrixPerspectiveRH(height * 800 / 600, height, 0.01f, 200);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(first.m[i], expected.m[i], 1e-5f * std::fabs(expected.m[i]) + 1e-6f) << i;

    SetKey(agent, "Clip Plane - Near", 0.5f);
    EXPECT_EQ(camera->GetProjectionMatrix(), first);  // this frame's is built
    // The near plane's distance is the negated clip distance for a camera at the origin. It shows
    // 0.5 although the projection of this frame still uses 0.01, so the two can disagree until the
    // next frame.
    EXPECT_EQ(camera->GetWorldPlanes()[Camera::eNearPlane].mD, -0.5f);
    NextFrameNumber();
    EXPECT_NE(camera->GetProjectionMatrix(), first);

    // In a viewport the projection is by field of view at 16:9.
    UseWidescreenViewport();
    NextFrameNumber();
    // The vertical angle stays at 45 degrees and the near clip at the 0.5 set above.
    const Matrix4 wide = MatrixPerspectiveFovRH(v, 1.7777778f, 0.5f, 200);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(camera->GetProjectionMatrix().m[i], wide.m[i], 1e-5f * std::fabs(wide.m[i]) + 1e-6f) << i;
}

TEST_F(CameraTest, TheViewIsRebuiltOnlyWhenTheCameraMovesOrTurns)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    Node& node = *camera->GetAgent()->mpNode;
    const Matrix4 first = camera->GetViewMatrix();
    EXPECT_EQ(first, MatrixLookAtRH(Vector3(), Vector3(0, 0, 1), Vector3(0, 1, 0)));

    node.SetLocalPosition(Vector3(0.00001f, 0, 0));  // below the threshold of a move
    EXPECT_EQ(camera->GetViewMatrix(), first);
    node.SetLocalPosition(Vector3(1, 0, 0));
    EXPECT_EQ(camera->GetViewMatrix(), MatrixLookAtRH(Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 1, 0)));
    const Plane moved = camera->GetWorldPlanes()[Camera::eNearPlane];
    EXPECT_NEAR(moved.mD, -0.01f, 1e-6f);  // the near plane faces +Z: a move along X leaves it
    node.SetLocalRotation(kFacingPlusX);
    // The camera is at x = 1 and now faces +X, so its near plane stands at x = 1.01 and mD is
    // -1.01. Moving along X had no effect on mD while the normal pointed along Z.
    const Plane turned = camera->GetWorldPlanes()[Camera::eNearPlane];
    ExpectNear(turned.mNormal, Vector3(1, 0, 0));
    EXPECT_NEAR(turned.mD, -1.01f, 1e-5f);
}

TEST_F(CameraTest, CullingUsesTheNearAndSidePlanesOnly)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    const Vector3 one(1, 1, 1);
    const BoundingBox unit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Sphere ball(Vector3(), 1);
    // Points are tested against the far clip, but spheres and boxes are not: at z = 300, past the
    // far clip of 200, they still count as visible. In the side case x = 6 is outside at depth 10,
    // while the box from 5 to 7 reaches in. In the scaled case the box spans z from -7 to 1, and
    // the sphere's radius has to grow past 3 to reach the near plane.
    const struct {
        const char* mpName;
        Vector3 mAt;
        Vector3 mScale;
        bool mbPoint, mbSphere, mbBox, mbInside;
    } cases[] = {
        {"ahead", {0, 0, 10}, one, true, true, true, true},
        {"beyond the far clip", {0, 0, 300}, one, false, true, true, true},
        {"before the near clip", {0, 0, 0.005f}, one, false, true, true, false},
        {"behind", {0, 0, -10}, one, false, false, false, false},
        {"far to the side", {100, 0, 10}, one, false, false, false, false},
        {"across the side plane", {6, 0, 10}, one, false, true, true, false},
        {"behind, scaled over the eye", {0, 0, -3}, {1, 1, 4}, false, true, true, false},
    };
    for (const auto& c : cases) {
        const Transform at(Quaternion(), c.mAt);
        EXPECT_EQ(camera->IsPointInFrustum(c.mAt), c.mbPoint) << c.mpName;
        EXPECT_EQ(camera->IsSphereVisible(ball, at, c.mScale), c.mbSphere) << c.mpName;
        EXPECT_EQ(camera->IsBoxVisible(unit, at, c.mScale), c.mbBox) << c.mpName;
        EXPECT_EQ(camera->IsBoxInside(unit, at, c.mScale), c.mbInside) << c.mpName;
    }

    // The box's own turn counts: a long box behind the camera reaches in front once turned.
    const BoundingBox rod(Vector3(0, -0.1f, -0.1f), Vector3(10, 0.1f, 0.1f));
    EXPECT_FALSE(camera->IsBoxVisible(rod, Transform(Quaternion(), Vector3(0, 0, -5)), one));
    // A quarter turn the other way takes the rod's +X to +Z, so from z = -5 it reaches z = 5 and
    // crosses the near plane. Unturned, it lies wholly behind the camera.
    const Quaternion toPlusZ = Quaternion::FromAxisAngle(Vector3(0, 1, 0), -1.5707964f);
    EXPECT_TRUE(camera->IsBoxVisible(rod, Transform(toPlusZ, Vector3(0, 0, -5)), one));

    // The key switches off the box test alone; the sphere test goes on rejecting what is behind
    // the camera.
    SetKey(*camera->GetAgent(), "Cull Objects", false);
    EXPECT_TRUE(camera->IsBoxVisible(unit, Transform(Quaternion(), Vector3(0, 0, -10)), one));
    EXPECT_FALSE(camera->IsSphereVisible(ball, Transform(Quaternion(), Vector3(0, 0, -10)), one));
}

TEST_F(CameraTest, ANewWindowSizeWaitsForTheProjectionsToBeReset)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    const Vector3 diagonal(5, 0, 5);  // 45 degrees to the side
    EXPECT_FALSE(camera->IsPointInFrustum(diagonal));
    // At 800x600 the picture reaches about 30 degrees to the side, at 1600x600 more than 45. The
    // point stays outside at first because the planes still belong to the old size.
    UseClientArea(1600, 600);
    EXPECT_FALSE(camera->IsPointInFrustum(diagonal));
    Camera::ResetAllProjections();
    EXPECT_TRUE(camera->IsPointInFrustum(diagonal));
}

TEST_F(CameraTest, KeysThatGiveNoProjectionKeepTheLastUsableOne)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    Agent& agent = *camera->GetAgent();
    const Matrix4 usable = camera->GetProjectionMatrix();
    // Each value here is refused on its own, without looking at the other clip plane. A field of
    // view of 240 is the limit case: 240 / (4/3) is a vertical angle of 180 degrees, whose half
    // has no usable tangent.
    const struct {
        const char* mpKey;
        float mValue;
    } refused[] = {{"Field of View", 0},         {"Field of View", -10},   {"Field of View", 240},
                   {"Field of View", kNaN},      {"Field of View", kInfinity}, {"Clip Plane - Near", 0},
                   {"Clip Plane - Near", -1},    {"Clip Plane - Near", kNaN}, {"Clip Plane - Far", kInfinity}};
    for (const auto& c : refused) {
        mCapture.Clear();
        SetKey(agent, c.mpKey, c.mValue);
        EXPECT_EQ(mCapture.Count("gives no projection"), 1u) << c.mpKey << " " << c.mValue;
        // A new frame is needed for the check to mean anything; within the old one the kept
        // projection would be returned whatever the key did.
        NextFrameNumber();
        EXPECT_EQ(camera->GetProjectionMatrix(), usable) << c.mpKey << " " << c.mValue;
    }
    EXPECT_EQ(camera->GetHFOV(), 60.0f);
    EXPECT_EQ(camera->GetNearClip(), 0.01f);
    EXPECT_EQ(camera->GetFarClip(), 200.0f);

    // A far clip before the near one is stored (the other may follow) but builds nothing; it is
    // reported once, not every frame.
    mCapture.Clear();
    SetKey(agent, "Clip Plane - Far", 0.001f);
    // The frame advances after each check, so the bad pair of clip planes is met in several frames
    // while the count below stays at one. The last step also leaves a fresh frame, in which the
    // far clip of 50 can build a new projection.
    for (int frame = 0; frame < 3; ++frame, NextFrameNumber())
        EXPECT_EQ(camera->GetProjectionMatrix(), usable);
    EXPECT_EQ(mCapture.Count("gives no projection"), 1u);
    SetKey(agent, "Clip Plane - Far", 50.0f);
    EXPECT_NE(camera->GetProjectionMatrix(), usable);
    EXPECT_TRUE(IsFinite(camera->GetProjectionMatrix()));
    EXPECT_TRUE(IsFinite(camera->GetViewMatrix()));
    for (int i = 0; i < Camera::eWorldPlaneCount; ++i)
        EXPECT_TRUE(IsFinite(camera->GetWorldPlanes()[i])) << i;
}

TEST_F(CameraTest, PushingTwiceStacksTheCameraOnce)
{
    UseClientArea(800, 600);
    Scene* room = ActiveRoom();
    Camera* camera = MakeCamera(room, "Cam");
    SetKey(*camera->GetAgent(), "Camera Push", true);
    // The key has already pushed the camera, so this second request must add no entry.
    camera->SetPushed(true);
    EXPECT_EQ(room->GetBaseCameraLayer()->GetEntryCount(), 1);
    EXPECT_EQ(room->GetActiveCamera().Get(), camera);
    EXPECT_EQ(camera->GetAgent()->GetSceneCamera().Get(), camera);

    // A pushed camera leaves the stack with its agent; an older entry of it is left dead.
    Ptr<Agent> agent = camera->GetAgent();
    // Adds a second entry by hand behind the front one. The camera's leaving takes away a single
    // entry, so this one remains as a weak pointer to nothing.
    room->GetBaseCameraLayer()->mCameras.push_back(WeakPtr<Camera>(camera));
    Agent::Destroy(agent);
    // The count has to be read before GetActiveCamera, as looking for the active camera is what
    // prunes dead entries.
    EXPECT_EQ(room->GetBaseCameraLayer()->GetEntryCount(), 1);
    EXPECT_EQ(room->GetActiveCamera().Get(), nullptr);
    EXPECT_EQ(room->GetBaseCameraLayer()->GetEntryCount(), 0);  // pruned
}

TEST_F(CameraTest, TheDescriptionCopiesWithAnIdentityOfItsOwn)
{
    UseClientArea(800, 600);
    Camera* camera = MakeCamera(ActiveRoom(), "Cam");
    SetKey(*camera->GetAgent(), "Field of View", 50.0f);
    MetaClassDescription* type = GetMetaClassDescription<Camera>();
    std::vector<std::string> members;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back(m->mpName);
    // The comparison covers the order of the members as well as their names. The pushed and
    // culling flags are not described.
    EXPECT_EQ(members, (std::vector<std::string>{"mpAgent", "mHFOV", "mNearClip", "mFarClip", "mDOFNear", "mDOFFar",
                                                 "mDOFNearRamp", "mDOFFarRamp", "mbDOFEnabled"}));
    const int cameras = Camera::GetCameraList().GetCount();
    const WeakPtr<Camera> original(camera);
    // CopyConstruct builds the camera in raw memory the caller supplies. The test never frees the
    // block itself but hands it to Delete below.
    void* memory = GetHeap().Alloc(uint32_t(sizeof(Camera)));
    ASSERT_TRUE(type->CopyConstruct(memory, camera));
    auto* copy = static_cast<Camera*>(memory);
    // The copy must enter the camera list by itself and leave it when deleted; an entry left
    // behind would point at freed memory.
    EXPECT_EQ(Camera::GetCameraList().GetCount(), cameras + 1);
    EXPECT_EQ(copy->GetHFOV(), 50.0f);
    EXPECT_EQ(copy->GetAgent(), camera->GetAgent());
    EXPECT_EQ(copy->GetViewMatrix(), camera->GetViewMatrix());
    // The copy shares the agent but is not on any layer's stack, so it must not claim to be
    // pushed.
    EXPECT_FALSE(copy->IsPushed());
    const WeakPtr<Camera> copied(copy);
    type->Delete(copy);
    // The copy needs weak references of its own. If it shared the original's, deleting it would
    // also clear the pointer to the original, which the next check rules out.
    EXPECT_EQ(copied.Get(), nullptr);
    EXPECT_EQ(original.Get(), camera);
    EXPECT_EQ(Camera::GetCameraList().GetCount(), cameras);
    // The original is still bound to its keys.
    SetKey(*camera->GetAgent(), "Field of View", 55.0f);
    // The copy and the original share one agent, so deleting the copy must not remove the
    // original's key callbacks from that agent's properties.
    EXPECT_EQ(camera->GetHFOV(), 55.0f);
}

} // namespace
} // namespace scenetest
