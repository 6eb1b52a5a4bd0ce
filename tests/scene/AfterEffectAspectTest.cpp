// The after effects over a real scene at the window's own 4:3 and under the forced 16:9 frame, the
// frame driven as the frame renderer drives it (with the target steps its wiring installs): the
// glow's centre and the dimming's bright rectangle must lie where the camera puts the glowing,
// selectable quad. Where that is comes from the camera's position and field of view and the
// quad's corners, worked out here with a pinhole projection of our own, not by the engine.
#include "MeshPictureFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/lists/RenderScenePass.h"
#include "render/objects/SelectionExtents.h"

#include <algorithm>
#include <cmath>

namespace scenetest {
namespace {

constexpr uint32_t kGrey = 0x40;

struct Box {
    double mLeft, mTop, mRight, mBottom;
    double CentreX() const { return (mLeft + mRight) * 0.5; }
    double CentreY() const { return (mTop + mBottom) * 0.5; }
};

class AfterEffectAspect : public MeshPictures {
protected:
    // Larger than the first blur level, which a single pass then covers whole.
    AfterEffectAspect() : MeshPictures(256, 192)
    {
        EXPECT_TRUE(AfterEffect::WriteDefaultProperties());
        AgentModules::ReleaseModuleProps();
        AgentModules::InitModuleProps();
    }

    void SetUp() override
    {
        MeshPictures::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterAfterEffects();
        ASSERT_NE(FullScreenEffect::Find(String("FX_Glow")), nullptr);
        ASSERT_NE(FullScreenEffect::Find(String("FX_DimSelection")), nullptr);
        const float grey = (float(kGrey) + 0.5f) / 255.0f;
        RenderDevice::OnBackgroundColorChanged(Color(grey, grey, grey, 1.0f));
        mRoom->SetAfterEffectsEnabled(true);
        mRoom->SetGlowClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        mOpaque->mpAgent->SetHidden(true);
        mFaded->mpAgent->SetHidden(true);

        // All white: the glow picture is the quad's shape alone, and the selection is sharp.
        for (const char* name : {"white.d3dtx", "DimSelection.d3dtx"}) {
            auto* texture = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
            ASSERT_TRUE(texture->Create(4, 4, true, false));
            uint32_t pitch = 0;
            uint8_t* bits = texture->Lock(0, pitch);
            ASSERT_NE(bits, nullptr);
            for (uint32_t y = 0; y < 4; ++y)
                std::memset(bits + y * pitch, 0xFF, 16);
            texture->Unlock(0);
            mCache->AddCachedObject<ZarnTexture>(String(name), texture);
        }
        MakeQuadMesh("glowing", RenderDevice::kBlendNormal, mGlowing);
        if (HasFatalFailure())
            return;
        D3DMesh::TriangleSet& set = mGlowing->mTriangleSets[0];
        set.mhDiffuseMap = Handle<ZarnTexture>(String("white.d3dtx"));
        mGlowing->mDiffuseTextureNames[0] = String("white.d3dtx");
        set.mGlowIntensity = 0.5f;

        // Up and to the left of the middle (the camera looks along +z, so +x shows on the left),
        // far enough out that a picture stretched over the whole window would not lie over it.
        Handle<PropertySet> glowClass = MakeSet("glowing_class.prop", {AgentModules::GetModuleProps(AgentModules::eRenderable),
                                                                       AgentModules::GetModuleProps(AgentModules::eAfterEffect)});
        glowClass->SetKeyValue(Symbol("Selectable"), true);
        // Extents a little larger than the quad: the selection keeps a ring of background bright.
        glowClass->SetKeyValue(Symbol("Extents Min"), Vector3(-kExtent, -kExtent, 0.0f));
        glowClass->SetKeyValue(Symbol("Extents Max"), Vector3(kExtent, kExtent, 0.0f));
        Ptr<Agent> agent = mRoom->CreateAgent(String("Glowing"), glowClass, kPlace, Quaternion(), false);
        ASSERT_TRUE(agent);
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mGlowing);
        agent->GetRuntimeProps()->SetKeyValue(Symbol("Render Global Scale"), kHalf);
        PropertySet::ProcessAllModified();
        ASSERT_NE(RenderObject_Mesh::GetFromAgent(agent.Get()), nullptr);
        ASSERT_NE(AfterEffect::Find(*agent), nullptr);
        ASSERT_FLOAT_EQ(mpCamera->GetHFOV(), 60.0f);
    }

    void TearDown() override
    {
        SetSelectDimAmount(0.0f);
        SetAfterEffectFlag(kAfterEffectGlow, true);
        RenderDevice::SetForce16by9(false);
        RenderDevice::OnBackgroundColorChanged(Color(0.0f, 0.0f, 0.0f, 1.0f));
        ClearAfterEffectQueue();
        DestroyAfterEffects();
        MeshPictures::TearDown();
    }

    // Where the picture is drawn in the window: all of it, or the centred 16:9 rectangle (the
    // device takes width x 0.5625 less a hair, so one row less than 9/16 when that is whole).
    Box PictureRect(bool widescreen) const
    {
        if (!widescreen)
            return {0, 0, double(mWidth), double(mHeight)};
        const int height = int(double(mWidth) * 0.5624999958090484);
        const int top = (mHeight - height) / 2;
        return {0, double(top), double(mWidth), double(top + height)};
    }

    // The corners of a square about the quad's centre, facing the camera, through a pinhole camera at the camera's place, looking along +z with +y
    // up, whose vertical field is the 4:3 field of view's (60 degrees across, so 45 up and down)
    // over the picture's height.
    Box ProjectedSquare(bool widescreen, double half) const
    {
        const Box rect = PictureRect(widescreen);
        const double pi = std::acos(-1.0);
        const double vertical = 60.0 / (4.0 / 3.0) * pi / 180.0;
        const double height = rect.mBottom - rect.mTop, width = rect.mRight - rect.mLeft;
        const double focal = height * 0.5 / std::tan(vertical * 0.5);
        const double depth = double(kPlace.z) - kCameraZ;
        const auto x = [&](double worldX) { return rect.mLeft + width * 0.5 - worldX * focal / depth; };
        const auto y = [&](double worldY) { return rect.mTop + height * 0.5 - worldY * focal / depth; };
        return {x(kPlace.x + half), y(kPlace.y + half), x(kPlace.x - half), y(kPlace.y - half)};
    }

    void NextFrame()
    {
        NextFrameNumber();
        RenderDevice::ClearTargetAndDepth();
    }

    // The room straight into the back buffer.
    void DrawPlain()
    {
        NextFrame();
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderScenePass(*mRoom, true, 6);
        RenderScenePass(*mRoom, false, 0);
        RenderDevice::EndScene();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    // The room through the after effects it asks for, in the frame renderer's steps. The letterbox
    // bars are left as the trees drew them, so that glow spilling into them still counts.
    void DrawThroughAfterEffects()
    {
        NextFrame();
        QueueSceneAfterEffects(*mRoom);
        ASSERT_TRUE(HasQueuedAfterEffects());
        ASSERT_TRUE(BeginAfterEffectFrame(true, false));
        ASSERT_TRUE(BuildAfterEffectTrees());
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderScenePass(*mRoom, true, 6);
        MarkSceneFocus(mRoom);
        RenderScenePass(*mRoom, false, 0);
        MarkSceneFocus(nullptr);
        RenderDevice::PushRenderTarget();
        ASSERT_TRUE(BeginSceneSourceTarget(6, mRoom->mGlowClearColor));
        const bool dim = TestAfterEffectFlag(kAfterEffectDimSelection);
        if (!dim) {
            RenderScenePass(*mRoom, true, 3);
            RenderScenePass(*mRoom, true, 2);
        } else {
            RenderScenePass(*mRoom, true, 7);
        }
        RenderTargetSlot::Get(6)->mbValid = 1;
        PopSceneSourceTarget();
        RenderDevice::EndScene();
        RenderDevice::ClearDepth();
        EndSceneTarget(true, false);
        ASSERT_TRUE(RenderDevice::BeginScene());
        const int trees = GetAfterEffectTreeCount();
        ASSERT_GE(trees, 1);
        for (int tree = 0; tree < trees; ++tree) {
            ASSERT_TRUE(RenderAfterEffectTree(tree, tree == trees - 1));
            AfterEffectTreeDone();
        }
        RenderDevice::EndScene();
        EndAfterEffectFrame();
        ClearAfterEffectQueue();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    static int Level(const gfx::Image& picture, uint32_t x, uint32_t y, int channel)
    {
        return picture.mPixels[(size_t(y) * picture.mWidth + x) * 4 + channel];
    }

    // The centre of the light the glow added to the plain picture.
    void GlowCentre(const gfx::Image& plain, double& x, double& y) const
    {
        double sum = 0, sumX = 0, sumY = 0;
        for (uint32_t py = 0; py < uint32_t(mHeight); ++py)
            for (uint32_t px = 0; px < uint32_t(mWidth); ++px)
                for (int c = 0; c < 3; ++c) {
                    const double added = std::max(Level(mPicture, px, py, c) - Level(plain, px, py, c), 0);
                    sum += added, sumX += added * (px + 0.5), sumY += added * (py + 0.5);
                }
        ASSERT_GT(sum, 0.0) << "no glow";
        x = sumX / sum;
        y = sumY / sum;
    }

    // The smallest box around the background pixels that the dimming left as bright as the plain
    // picture drew them.
    Box BrightBox(const gfx::Image& plain) const
    {
        Box box{1e9, 1e9, -1e9, -1e9};
        for (uint32_t py = 0; py < uint32_t(mHeight); ++py)
            for (uint32_t px = 0; px < uint32_t(mWidth); ++px) {
                if (Level(plain, px, py, 0) != int(kGrey) || std::abs(Level(mPicture, px, py, 0) - int(kGrey)) > 2)
                    continue;
                box.mLeft = std::min(box.mLeft, double(px));
                box.mTop = std::min(box.mTop, double(py));
                box.mRight = std::max(box.mRight, double(px + 1));
                box.mBottom = std::max(box.mBottom, double(py + 1));
            }
        return box;
    }

    static constexpr float kHalf = 0.35f;
    static constexpr float kExtent = 0.5f;
    static constexpr float kCameraZ = -5.0f;
    static inline const Vector3 kPlace{1.0f, 0.8f, 0.0f};
    Handle<D3DMesh> mGlowing;
    gfx::Image mPicture;
};

// The same room at both shapes: the glow's centre lies on the quad's projected centre, and the
// dimming keeps exactly the projected rectangle of the quad's extents bright, to within the pixel that rounding
// the rectangle's edges moves it (and the glow's smallest blur level, twelve pixels a texel, a
// little more).
TEST_P(AfterEffectAspect, GlowAndDimmingLieOverTheObjectAtEveryAspect)
{
    for (bool widescreen : {false, true}) {
        SCOPED_TRACE(widescreen ? "forced 16:9" : "4:3");
        RenderDevice::SetForce16by9(widescreen);
        const Box quad = ProjectedSquare(widescreen, kHalf);
        const Box extents = ProjectedSquare(widescreen, kExtent);
        DrawPlain();
        if (HasFatalFailure())
            return;
        const gfx::Image plain = mPicture;
        // The quad shows where the projection says: lit, against the background grey.
        ASSERT_NE(Level(plain, uint32_t(quad.CentreX()), uint32_t(quad.CentreY()), 0), int(kGrey));
        ASSERT_EQ(Level(plain, uint32_t(quad.mLeft) - 3, uint32_t(quad.CentreY()), 0), int(kGrey));
        ASSERT_EQ(Level(plain, uint32_t(quad.CentreX()), uint32_t(quad.mBottom) + 3, 0), int(kGrey));

        DrawThroughAfterEffects();
        if (HasFatalFailure())
            return;
        double x = 0, y = 0;
        GlowCentre(plain, x, y);
        if (HasFatalFailure())
            return;
        EXPECT_NEAR(x, quad.CentreX(), 3.0);
        EXPECT_NEAR(y, quad.CentreY(), 3.0);

        SetSelectDimAmount(0.5f);
        DrawThroughAfterEffects();
        SetSelectDimAmount(0.0f);
        if (HasFatalFailure())
            return;
        // Far from the quad the background is dimmed by half.
        EXPECT_NEAR(Level(mPicture, uint32_t(mWidth) - 8, uint32_t(mHeight) / 2, 0), int(kGrey) / 2, 2);
        const Box bright = BrightBox(plain);
        EXPECT_NEAR(bright.mLeft, extents.mLeft, 1.5);
        EXPECT_NEAR(bright.mRight, extents.mRight, 1.5);
        EXPECT_NEAR(bright.mTop, extents.mTop, 1.5);
        EXPECT_NEAR(bright.mBottom, extents.mBottom, 1.5);
    }
}

// Depth of field alone, with the quad and everything behind it up to the far ramp in focus: at
// both shapes the picture is the one drawn without after effects, pixel for pixel, so nothing of
// the scene picture moved on its way through the blur levels.
TEST_P(AfterEffectAspect, DepthOfFieldKeepsWhatIsInFocusInPlaceAtEveryAspect)
{
    SetAfterEffectFlag(kAfterEffectGlow, false);
    mpCamera->SetDOFNear(2.0f);
    mpCamera->SetDOFFar(20.0f);
    mpCamera->SetDOFNearRamp(1.0f);
    mpCamera->SetDOFFarRamp(2.0f);
    mpCamera->SetDOFEnabled(true);
    for (bool widescreen : {false, true}) {
        SCOPED_TRACE(widescreen ? "forced 16:9" : "4:3");
        RenderDevice::SetForce16by9(widescreen);
        DrawPlain();
        if (HasFatalFailure())
            return;
        const gfx::Image plain = mPicture;
        DrawThroughAfterEffects();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(GetQueuedAfterEffectCount(), 0u);
        int differing = 0;
        for (size_t i = 0; i < plain.mPixels.size(); ++i)
            if (i % 4 != 3 && std::abs(int(plain.mPixels[i]) - int(mPicture.mPixels[i])) > 1)
                ++differing;
        EXPECT_EQ(differing, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, AfterEffectAspect, ::testing::Values(true));

} // namespace
} // namespace scenetest
