// The after effects as a game asks for them by script at effect quality level 9, drawn by the
// engine's own frame on OpenGL and read back from the presented picture: an orange quad "Crate"
// five units before the camera, selectable for the dimming, with extents twice its size.
#include "GlRoomFixture.h"

#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"

namespace {

// Where the pictures are read: the quad's centre, a point inside its extents but off the quad,
// a point three pixels inside the quad's left edge, and a corner far from everything.
constexpr int kCentreX = GlRoomFixture::kWidth / 2, kCentreY = GlRoomFixture::kHeight / 2;
constexpr int kRingX = kCentreX + 33;
constexpr int kEdgeX = kCentreX - 19;
constexpr int kFar = 8;

// The parameter: whether the preferences ask for a multisampled back buffer.
class AfterEffectsWiring : public GlRoomFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        GlRoomFixture::SetUp();
        if (IsSkipped())
            return;
        StartEngine(GetParam() ? "int \"Fullscreen anti-aliasing quality\" 2\n" : "");
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(RenderDevice::GetAntialiasLevel() > 0, GetParam());
        room->SetAfterEffectsEnabled(true);
        room->SetGlowClearColor(Color(0, 0, 0, 1));
        MakeTexture("orange.d3dtx", 0xFFFF8000u);
        // The game's selection picture: what is selected keeps its brightness whole.
        MakeTexture("DimSelection.d3dtx", 0xFFFFFFFFu);
        Handle<PropertySet> crate = ClassOf("crate.prop", {AgentModules::eRenderable, AgentModules::eAfterEffect});
        crate.GetObject()->SetKeyValue(Symbol("Extents Min"), Vector3(-1, -1, 0));
        crate.GetObject()->SetKeyValue(Symbol("Extents Max"), Vector3(1, 1, 0));
        ASSERT_TRUE(PlaceQuad(room, "Crate", crate, MakeQuadMesh("quad.d3dmesh", "orange.d3dtx"), Vector3(0, 0, 5)));
        ASSERT_EQ(Run("RenderSetAgentSelectableAE('Crate', true) RenderSetCurQualityLevel(9) "
                      "return RenderGetCurQualityLevel()"),
                  "9");
        Frames(2);
        mPlain = Presented();
        // The quad stands out of the background where the pictures are read.
        ASSERT_GT(Level(mPlain, kCentreX, kCentreY, 0), Level(mPlain, kFar, kFar, 0) + 0x40);
        ASSERT_GT(Level(mPlain, kEdgeX, kCentreY, 0), Level(mPlain, kFar, kFar, 0) + 0x40);
        ASSERT_EQ(Level(mPlain, kRingX, kCentreY, 0), Level(mPlain, kFar, kFar, 0));
    }

    // Each channel of the pixel in the picture against the plain picture's, times the factor.
    void ExpectScaled(const gfx::Image& picture, int x, int y, double factor, const char* where) const
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Level(picture, x, y, c), Level(mPlain, x, y, c) * factor, 2.0) << where << ", channel " << c;
    }

    gfx::Image mPlain;
};

TEST_P(AfterEffectsWiring, TheDimmingDarkensAllButTheSelectedAgentsExtents)
{
    Run("RenderSetSelectDimAmountAE(0.5)");
    Frames(2);
    const gfx::Image dimmed = Presented();
    ExpectScaled(dimmed, kFar, kFar, 0.5, "far corner");
    ExpectScaled(dimmed, kWidth - kFar, kHeight - kFar, 0.5, "far corner");
    ExpectScaled(dimmed, kCentreX, kCentreY, 1.0, "the crate");
    ExpectScaled(dimmed, kRingX, kCentreY, 1.0, "inside the extents");

    // And the picture comes back whole once the dimming ends.
    Run("RenderSetSelectDimAmountAE(0)");
    Frames(2);
    const gfx::Image undimmed = Presented();
    ExpectScaled(undimmed, kFar, kFar, 1.0, "far corner, undimmed");
    ExpectScaled(undimmed, kCentreX, kCentreY, 1.0, "the crate, undimmed");
}

// The camera's depth of field blurs the crate, which stands before its near plane, into the
// background at its edges, and the dimming then darkens that blurred picture around it.
TEST_P(AfterEffectsWiring, DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming)
{
    Run("AgentSetProperty('Eye', 'Depth Of Field - Near', 20) "
        "AgentSetProperty('Eye', 'Depth Of Field Fall Off - Near', 1) "
        "AgentSetProperty('Eye', 'Depth Of Field - Far', 100) "
        "AgentSetProperty('Eye', 'Depth Of Field Enabled', true) "
        "RenderSetSelectDimAmountAE(0.5)");
    Frames(2);
    const gfx::Image picture = Presented();
    ExpectScaled(picture, kFar, kFar, 0.5, "far corner");
    ExpectScaled(picture, kRingX, kCentreY, 1.0, "the sharp background inside the extents");
    ExpectScaled(picture, kCentreX, kCentreY, 1.0, "the crate's middle");
    // The quad's own pixels along its left edge take in the background: sharp, they would keep
    // the plain picture's levels.
    int lost = 0;
    for (int x = kEdgeX - 3; x <= kEdgeX + 3; ++x)
        lost += Level(mPlain, x, kCentreY, 0) - Level(picture, x, kCentreY, 0);
    EXPECT_GT(lost, 60);
}

// What a frame with after effects holds lasts that frame only: its targets go back to the
// pool, and its queue and passes are gone, when it ends.
TEST_P(AfterEffectsWiring, AFramesTargetsAndPassesEndWithIt)
{
    Run("RenderSetSelectDimAmountAE(0.5)");
    Frames(1);
    for (int slot = 0; slot < RenderTargetSlot::kSlotCount; ++slot) {
        EXPECT_EQ(RenderTargetSlot::Get(slot)->mpBase, nullptr) << "slot " << slot;
        EXPECT_EQ(RenderTargetSlot::Get(slot)->mpSecond, nullptr) << "slot " << slot;
    }
    EXPECT_EQ(GetQueuedAfterEffectCount(), 0u);
    EXPECT_EQ(GetAfterEffectTreeCount(), 0);
}

// Turned a little, the crate's edges cross pixels that a multisampled back buffer covers only in
// part; the after effects must keep those blends, and a single-sampled one has none.
TEST_P(AfterEffectsWiring, AMultisampledPictureKeepsItsSmoothEdgesUnderTheAfterEffects)
{
    Run("RenderSetSelectDimAmountAE(0.5) AgentSetRot('Crate', Vector(0, 0, 30))");
    Frames(2);
    const gfx::Image picture = Presented();
    const int background = Level(picture, kCentreX - 45, kCentreY, 0);
    ASSERT_GT(Level(picture, kCentreX, kCentreY, 0), background + 0x60);
    int blended = 0;
    for (int y = kCentreY - 30; y <= kCentreY + 30; ++y) {
        for (int x = kCentreX - 45; x < kCentreX + 45; ++x) {
            const int level = Level(picture, x, y, 0);
            blended += level > background + 0x14 && level < background + 0x60 ? 1 : 0;
        }
    }
    if (GetParam())
        EXPECT_GT(blended, 20) << "edge pixels blended from the samples";
    else
        EXPECT_EQ(blended, 0);
}

// The next run's device makes its own: nothing of this one's targets and effects may outlive it.
TEST_P(AfterEffectsWiring, AShutdownLetsGoOfTheTargetsAndTheFullScreenEffects)
{
    Run("RenderSetSelectDimAmountAE(0.5)");
    Frames(1);
    ASSERT_GT(RenderTargetPool::GetCount(), 0u);
    ASSERT_GT(FullScreenEffect::GetCount(), 0);
    GameEngine::Shutdown();
    EXPECT_EQ(RenderTargetPool::GetCount(), 0u);
    EXPECT_EQ(FullScreenEffect::GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BackBuffer, AfterEffectsWiring, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Multisampled" : "SingleSampled";
                         });

// A scene drawn over the room with after effects of its own goes through them as well: its quad
// shows beside the crate. (On a multisampled back buffer each scene's picture is copied over the
// one before, so only the single-sampled frame keeps both.)
class AfterEffectsOfTwoScenes : public AfterEffectsWiring {};

TEST_P(AfterEffectsOfTwoScenes, EveryScenesPictureShows)
{
    Scene* hud = MakeScene("Hud", 1, "HudEye", "HudLamp");
    ASSERT_NE(hud, nullptr);
    hud->SetAfterEffectsEnabled(true);
    MakeTexture("blue.d3dtx", 0xFF2040FFu);
    ASSERT_TRUE(PlaceQuad(hud, "Badge", ClassOf("badge.prop", {AgentModules::eRenderable}),
                          MakeQuadMesh("badge.d3dmesh", "blue.d3dtx"), Vector3(2, 0, 5)));
    Frames(2);
    const gfx::Image picture = Presented();
    constexpr int kBadgeX = kCentreX - 88;
    EXPECT_GT(Level(picture, kBadgeX, kCentreY, 2), Level(picture, kFar, kFar, 2) + 0x40);
    ExpectScaled(picture, kCentreX, kCentreY, 1.0, "the crate");
    ExpectScaled(picture, kFar, kFar, 1.0, "far corner");
}

INSTANTIATE_TEST_SUITE_P(BackBuffer, AfterEffectsOfTwoScenes, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return "SingleSampled"; });

}  // namespace
