// What the frame's scene loop asks of the device, read back from the picture the engine presents
// on OpenGL: the depth buffer cleared between scenes, and the letterbox bars of a forced 16:9
// picture cleared black.
#include "GlRoomFixture.h"

namespace {

constexpr int kCentreX = GlRoomFixture::kWidth / 2, kCentreY = GlRoomFixture::kHeight / 2;

// The room of GlRoomFixture with an orange quad "Crate" five units before the camera.
class SceneLoopPictures : public GlRoomFixture {
protected:
    void StartWithCrate()
    {
        StartEngine();
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeTexture("orange.d3dtx", 0xFFFF8000u);
        ASSERT_TRUE(PlaceQuad(room, "Crate", ClassOf("crate.prop", {AgentModules::eRenderable}),
                              MakeQuadMesh("quad.d3dmesh", "orange.d3dtx"), Vector3(0, 0, 5)));
    }
};

// A scene drawn over another is not hidden by the depths the one below left: the hud's badge,
// farther from its camera than the crate is from the room's, covers the crate's middle.
TEST_F(SceneLoopPictures, ASceneDrawnOverAnotherIsNotHiddenByItsDepths)
{
    StartWithCrate();
    if (IsSkipped() || HasFatalFailure())
        return;
    Frames(2);
    const gfx::Image crateOnly = Presented();
    ASSERT_GT(Level(crateOnly, kCentreX, kCentreY, 0), Level(crateOnly, kCentreX, kCentreY, 2) + 0x40) << "orange";

    Scene* hud = MakeScene("Hud", 1, "HudEye", "HudLamp");
    ASSERT_NE(hud, nullptr);
    MakeTexture("blue.d3dtx", 0xFF2040FFu);
    ASSERT_TRUE(PlaceQuad(hud, "Badge", ClassOf("badge.prop", {AgentModules::eRenderable}),
                          MakeQuadMesh("badge.d3dmesh", "blue.d3dtx"), Vector3(0, 0, 8)));
    Frames(2);
    const gfx::Image picture = Presented();
    EXPECT_GT(Level(picture, kCentreX, kCentreY, 2), Level(picture, kCentreX, kCentreY, 0) + 0x40) << "blue";
}

// A game that forces a 16:9 picture on a 4:3 window gets black bars above and below it, also
// when the after effects draw the frame.
TEST_F(SceneLoopPictures, AForcedWidescreenPictureHasBlackBarsUnderTheAfterEffects)
{
    StartWithCrate();
    if (IsSkipped() || HasFatalFailure())
        return;
    room->SetAfterEffectsEnabled(true);
    ASSERT_EQ(Run("RenderForce_16_by_9_AspectRatio(true) RenderSetCurQualityLevel(9) "
                  "return RenderGetCurQualityLevel()"),
              "9");
    Frames(2);
    const gfx::Image picture = Presented();
    constexpr int kBar = (kHeight - kWidth * 9 / 16) / 2;
    for (int y : {1, kBar - 2, kHeight - kBar + 1, kHeight - 2})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Level(picture, 8, y, c), 0) << "row " << y << ", channel " << c;
    // The picture between them is drawn: the background and the crate.
    EXPECT_NEAR(Level(picture, 8, kBar + 2, 0), 0x40, 2);
    EXPECT_GT(Level(picture, kCentreX, kCentreY, 0), 0x80);
}

}  // namespace
