// The after effects drawn on OpenGL with the engine's own full-screen effect sources: each effect
// samples the pictures that its definition's input slots bind, so the glow spreads the glow
// picture evenly around what glows, the depth of field blurs what the scene marks as out of focus
// and the dimming darkens all but the selection picture.
#include "AfterEffectsState.h"
#include "GlPictureFixture.h"

#include "EffectCompiler.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/shaders/D3DShader.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace {

namespace RD = RenderDevice;

class AfterEffectsGl : public GlPictureFixture {
protected:
    // Larger than the first blur level's 170 x 170: a single pass into it then keeps the target's
    // whole viewport, as on any real screen.
    AfterEffectsGl() : GlPictureFixture(256, 192) {}

    void SetUp() override
    {
        GlPictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ForgetTheDevicesEffects();
        const struct {
            const char* mpName;
            const char* mpFile;
        } effects[] = {
            {"FX_Simple", "FullScreenSimple.fx"},
            {"FX_GaussianBlurX1", "FullScreenGaussianBlur.fx"},
            {"FX_GaussianBlurX2", "FullScreenGaussianBlurX2.fx"},
            {"FX_GaussianBlurX3", "FullScreenGaussianBlurX3.fx"},
            {"FX_GaussianBlurX4", "FullScreenGaussianBlurX4.fx"},
            {"FX_DepthOfField", "FullScreenDepthOfField.fx"},
            {"FX_Glow", "FullScreenGlow.fx"},
            {"FX_DimSelection", "FullScreenDimSelection.fx"},
        };
        for (const auto& e : effects) {
            std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/engine/render/effects/fx/ScreenSpaceFX/" + e.mpFile);
            std::ostringstream text;
            text << in.rdbuf();
            ZarnEffectBinary binary;
            std::string error;
            ASSERT_TRUE(EffectCompiler::CompileBinary(text.str(), e.mpFile, {}, 0, binary, error)) << error;
            binary.mEffectName = String(e.mpName);
            auto instance = std::make_unique<ZarnEffectInstance>();
            instance->SetEffect(binary.CreateEffect());
            ASSERT_NE(instance->mpEffect, nullptr) << e.mpName;
            mInstances.push_back(std::move(instance));
        }
        ASSERT_TRUE(FullScreenEffect::RegisterAll());
        StartAfterEffectsState();
    }

    void TearDown() override
    {
        EndAfterEffectsState(mInstances);
        D3DShader::ReleaseVertexDeclarations();
        GlPictureFixture::TearDown();
    }

    // Fills the current target with a grey level, and each rectangle with its colour (0xAARRGGBB).
    void Fill(uint32_t grey, const std::vector<std::pair<gfx::Viewport, uint32_t>>& rectangles = {})
    {
        gfx::Device& device = *RD::GetDevice();
        gfx::Viewport whole;
        whole.mWidth = mWidth;
        whole.mHeight = mHeight;
        device.SetViewport(whole);
        device.Clear(gfx::ClearFlag::kTarget, 0xFF000000u | grey * 0x010101u, 1.0f, 0);
        for (const auto& [rectangle, colour] : rectangles) {
            if (rectangle.mWidth == 0)
                continue;
            device.SetViewport(rectangle);
            device.Clear(gfx::ClearFlag::kTarget, colour, 1.0f, 0);
        }
        device.SetViewport(whole);
    }

    // The scene picture (slot 0) a grey level with the scene's rectangles, and the glow and
    // selection picture (slot 6) black with a white rectangle, as the frame renderer leaves them
    // before the trees.
    void DrawScenePictures(uint32_t sceneGrey, const gfx::Viewport& white,
                           const std::vector<std::pair<gfx::Viewport, uint32_t>>& scene = {})
    {
        ASSERT_TRUE(BeginAfterEffectFrame(true, false));
        Fill(sceneGrey, scene);
        RD::PushRenderTarget();
        ASSERT_TRUE(BeginRenderTargetSlot(6, nullptr, false, false, Color(0, 0, 0, 1)));
        Fill(0, {{white, 0xFFFFFFFFu}});
        RenderTargetSlot::Get(6)->mbValid = 1;
        RD::PopRenderTarget();
        EndSceneTarget(true, false);
    }

    // Draws the trees of the effects, in order, the last into the back buffer, and reads the
    // picture back.
    void DrawTrees(std::initializer_list<const char*> effects)
    {
        for (const char* effect : effects)
            QueueAfterEffect(String(effect));
        ASSERT_TRUE(BuildAfterEffectTrees());
        const int count = GetAfterEffectTreeCount();
        ASSERT_EQ(count, int(effects.size()));
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(RenderAfterEffectTree(i, i == count - 1));
            AfterEffectTreeDone();
        }
        EndAfterEffectFrame();
        ClearAfterEffectQueue();
        ASSERT_EQ(RD::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }
    void DrawTree(const char* effect) { DrawTrees({effect}); }

    // The red, green and blue levels of a pixel, from the top left.
    std::vector<int> At(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &mPicture.mPixels[(size_t(y) * mPicture.mWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }

    static gfx::Viewport Rectangle(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
    {
        gfx::Viewport v;
        v.mX = x, v.mY = y, v.mWidth = width, v.mHeight = height;
        return v;
    }

    std::vector<std::unique_ptr<ZarnEffectInstance>> mInstances;
    gfx::Image mPicture;
};

// A white square in the middle of the glow picture over a dark grey scene: the scene shows
// unchanged far from it, the glow brightens the square and spills out of it on every side,
// centred on it, and no other picture (a texture left bound) reaches the frame. (The blur levels are
// square, so on a wide screen the glow spills farther across than down.)
TEST_F(AfterEffectsGl, TheGlowSpreadsTheGlowPictureEvenlyAroundWhatGlows)
{
    DrawScenePictures(0x40, Rectangle(112, 80, 32, 32));
    DrawTree("FX_Glow");
    if (HasFatalFailure())
        return;
    for (const auto& far : {std::pair{4u, 4u}, {251u, 4u}, {4u, 187u}, {251u, 187u}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(At(far.first, far.second)[c], 0x40, 2) << far.first << ", " << far.second;
    const int centre = At(128, 96)[0];
    EXPECT_GT(centre, 0x40 + 24);
    // Sixteen pixels out from each side of the square: lit, less than the centre, alike.
    const int left = At(96, 96)[0], right = At(159, 96)[0], above = At(128, 64)[0], below = At(128, 127)[0];
    for (int side : {left, right, above, below}) {
        EXPECT_GT(side, 0x40 + 4);
        EXPECT_LT(side, centre);
    }
    // The light the glow adds is centred on the square, within the few pixels that a texel of
    // the smallest level (about twelve across) shifts it by rounding; single pixels on opposite
    // sides differ by several levels for the same reason.
    double sum = 0, sumX = 0, sumY = 0;
    for (uint32_t y = 0; y < mHeight; ++y)
        for (uint32_t x = 0; x < mWidth; ++x) {
            const double added = std::max(At(x, y)[0] - 0x40, 0);
            sum += added, sumX += added * (x + 0.5), sumY += added * (y + 0.5);
        }
    ASSERT_GT(sum, 0.0);
    EXPECT_NEAR(sumX / sum, 128.0, 3.0);
    EXPECT_NEAR(sumY / sum, 96.0, 3.0);
    // The glow adds grey: the channels stay equal.
    EXPECT_EQ(At(128, 96)[1], centre);
    EXPECT_EQ(At(128, 96)[2], centre);
}

// The blur levels are not filled black before passes that cover them, and the pool hands the
// same targets to the next frame: a frame whose glow picture is all black then shows no glow
// left over from the frame before.
TEST_F(AfterEffectsGl, AGlowLeavesNothingInTheNextFrame)
{
    DrawScenePictures(0x40, Rectangle(0, 0, 256, 192));
    DrawTree("FX_Glow");
    if (HasFatalFailure())
        return;
    ASSERT_GT(At(128, 96)[0], 0x40 + 24);
    DrawScenePictures(0x40, Rectangle(0, 0, 0, 0));
    DrawTree("FX_Glow");
    if (HasFatalFailure())
        return;
    for (uint32_t y = 0; y < mHeight; y += 7)
        for (uint32_t x = 0; x < mWidth; x += 7)
            ASSERT_EQ(At(x, y), (std::vector<int>{0x40, 0x40, 0x40})) << x << ", " << y;
}

// Two white squares on an opaque black scene, the left one opaque (in focus), the right one with
// an alpha of 0 (out of focus): the left keeps its hard edges, the right one's edges soften
// towards the blurred picture while its middle stays white.
TEST_F(AfterEffectsGl, DepthOfFieldBlursWhatTheScenePictureMarksOutOfFocus)
{
    DrawScenePictures(0, Rectangle(0, 0, 0, 0),
                      {{Rectangle(32, 64, 64, 64), 0xFFFFFFFFu}, {Rectangle(160, 64, 64, 64), 0x00FFFFFFu}});
    DrawTree("FX_DepthOfField");
    if (HasFatalFailure())
        return;
    const struct {
        uint32_t x;
        int mLeast, mMost;
    } row[] = {{20, 0, 1}, {32, 254, 255}, {64, 254, 255}, {95, 254, 255}, {160, 1, 200}, {192, 250, 255}, {223, 1, 200}};
    for (const auto& p : row) {
        EXPECT_GE(At(p.x, 96)[0], p.mLeast) << p.x;
        EXPECT_LE(At(p.x, 96)[0], p.mMost) << p.x;
    }
}

// Two scenes' trees in one frame: each glow tree adds the blurred glow picture (the second reads
// the blur levels the first drew), and the depth of field between them leaves an opaque scene
// as it is.
TEST_F(AfterEffectsGl, ASecondGlowTreeAddsTheSameGlowAgain)
{
    DrawScenePictures(0x20, Rectangle(112, 80, 32, 32));
    DrawTree("FX_Glow");
    if (HasFatalFailure())
        return;
    const gfx::Image once = mPicture;
    ASSERT_GT(At(128, 96)[0], 0x20 + 24);
    DrawScenePictures(0x20, Rectangle(112, 80, 32, 32));
    DrawTrees({"FX_Glow", "FX_DepthOfField", "FX_Glow"});
    if (HasFatalFailure())
        return;
    for (uint32_t y = 0; y < mHeight; y += 3)
        for (uint32_t x = 0; x < mWidth; x += 3) {
            const int added = once.mPixels[(size_t(y) * once.mWidth + x) * 4] - 0x20;
            ASSERT_NEAR(At(x, y)[0], std::min(0x20 + 2 * added, 255), 1) << x << ", " << y;
        }
}

// The selection picture white over the left half: the dimming leaves the left half as the scene
// drew it and darkens the right half by the dim amount.
TEST_F(AfterEffectsGl, TheDimmingDarkensAllButTheSelection)
{
    SetSelectDimAmount(0.5f);
    DrawScenePictures(0x80, Rectangle(0, 0, 128, 192));
    DrawTree("FX_DimSelection");
    if (HasFatalFailure())
        return;
    for (uint32_t y : {8u, 96u, 183u}) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(At(32, y)[c], 0x80, 1) << y;
            EXPECT_NEAR(At(224, y)[c], 0x40, 1) << y;
        }
    }
}

} // namespace
