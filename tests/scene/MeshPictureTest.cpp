// Mesh render objects drawn on OpenGL (llvmpipe) into a small hidden window, on both paths: at once
// with the fixed programs, and queued through the built-in effects (which the build compiles into
// the demo's data) and drawn by the render list. Each is compared with expected pictures in
// tests/fixtures/render within one level per channel: an opaque textured quad drawn in pass 0 with
// a faded one over it in pass 1, and the same with the faded quad mirrored. ZARN_WRITE_REFERENCES=1
// writes the pictures instead (only on purpose, with the reason in the commit). Skips where the
// machine has no OpenGL 3.3.
#include "MeshPictureFixture.h"
#include "render/ExpectPicture.h"

#include "render/aftereffects/FullScreenEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace scenetest {
namespace {

// The opaque quad's texture where the camera puts it, worked out here rather than taken from a
// picture the engine drew: each pixel of the quad's inside is carried back through a pinhole
// camera (5 in front, 60 degrees across a 4:3 picture, looking along +z so that +x shows on the
// left) onto the quad (centre (-0.6, 0, 0), half-size 0.5) and into the bands texture: its nearest
// texel, or filtered between the four nearest. The light is white, so the pixel is that colour
// scaled by one brightness for all three channels, plus as much white in each (a highlight),
// whatever the lighting formula of the quality level in use; pixels that reach full brightness
// in a channel, and grey texels, which say nothing about hue, are left out.
void ExpectOpaqueQuadTexture(const gfx::Image& picture, bool filtered)
{
    const uint32_t bands[4] = {0xFFFFFFFFu, 0xFF4080FFu, 0xFFFF4040u, 0xFF40FF40u};
    const auto texel = [&](int x, int y, int channel) {
        const uint32_t argb = bands[(x + y) % 4];
        return double((argb >> (16 - 8 * channel)) & 0xFF);
    };
    const double pi = std::acos(-1.0);
    const double focal = kMeshPictureHeight * 0.5 / std::tan(60.0 / (4.0 / 3.0) * pi / 180.0 * 0.5);
    int checked = 0;
    for (int py = 0; py < kMeshPictureHeight; ++py)
        for (int px = 0; px < kMeshPictureWidth; ++px) {
            const double x = (kMeshPictureWidth * 0.5 - (px + 0.5)) * 5.0 / focal;
            const double y = (kMeshPictureHeight * 0.5 - (py + 0.5)) * 5.0 / focal;
            const double u = ((x + 0.6) / 0.5 + 1.0) * 0.5, v = (1.0 - y / 0.5) * 0.5;
            const double tu = u * 4.0, tv = v * 4.0;
            if (tu < 0.3 || tv < 0.3 || tu > 3.7 || tv > 3.7)
                continue;
            double want[3], got[3];
            if (filtered) {
                // Between the four nearest texel centres, wrapping round the texture.
                const double cu = tu - 0.5, cv = tv - 0.5;
                const int x0 = int(std::floor(cu)), y0 = int(std::floor(cv));
                const double fx = cu - x0, fy = cv - y0;
                const auto wrapped = [&](int x, int y, int c) { return texel((x + 4) % 4, (y + 4) % 4, c); };
                for (int c = 0; c < 3; ++c)
                    want[c] = (wrapped(x0, y0, c) * (1 - fx) + wrapped(x0 + 1, y0, c) * fx) * (1 - fy) +
                              (wrapped(x0, y0 + 1, c) * (1 - fx) + wrapped(x0 + 1, y0 + 1, c) * fx) * fy;
            } else {
                // The nearest texel, away from where two meet.
                const auto nearEdge = [](double t) { return std::abs(t - std::round(t)) < 0.2; };
                if (nearEdge(tu) || nearEdge(tv))
                    continue;
                for (int c = 0; c < 3; ++c)
                    want[c] = texel(int(tu), int(tv), c);
            }
            for (int c = 0; c < 3; ++c)
                got[c] = picture.mPixels[(size_t(py) * picture.mWidth + px) * 4 + c];
            if (std::max({got[0], got[1], got[2]}) >= 250.0)
                continue;
            // got = scale x texel + white, the white being what light adds on top of the texture
            // (a highlight): least squares over the three channels.
            double st = 0, stt = 0, sg = 0, sgt = 0;
            for (int c = 0; c < 3; ++c)
                st += want[c], stt += want[c] * want[c], sg += got[c], sgt += got[c] * want[c];
            const double det = 3.0 * stt - st * st;
            if (det < 1.0)
                continue;  // a grey texel says nothing about hue
            const double scale = (3.0 * sgt - st * sg) / det, white = (sg - scale * st) / 3.0;
            EXPECT_GT(scale, 0.2) << px << ", " << py;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c] * scale + white, 3.0) << px << ", " << py << " channel " << c;
            ++checked;
        }
    EXPECT_GT(checked, 15);
}

TEST_P(MeshPictures, AnOpaqueQuadInPassZeroAndAFadedOneOverItInPassOne)
{
    const std::string path = GetParam() ? "_effects" : "";
    Draw();
    ExpectBackBufferPicture("mesh_passes" + path, kMeshPictureWidth, kMeshPictureHeight);
    gfx::Image picture;
    ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
    // The fixed programs' path samples the texture filtered, the effects' the nearest texel.
    ExpectOpaqueQuadTexture(picture, !GetParam());
    // Mirrored on x: the texture runs the other way and the culling turns with it, so the quad
    // still shows.
    mFaded->mAxisScale = Vector3(-1.0f, 1.0f, 1.0f);
    Draw();
    ExpectBackBufferPicture("mesh_passes" + path + "_mirrored", kMeshPictureWidth, kMeshPictureHeight);
}

INSTANTIATE_TEST_SUITE_P(Paths, MeshPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Effects" : "Immediate");
                         });

// Depth of field on the effect path, the frame driven as the frame renderer drives it: the scene
// drawn into the scene picture with its focus marked, then the depth of field tree into the back
// buffer. The camera (5 in front of the quads at z 0) is sharp from 2 to 6, with ramps of 1 and 2.
class MeshDepthOfField : public MeshPictures {
protected:
    // Wider than the first blur level, which a single pass then covers whole.
    MeshDepthOfField() : MeshPictures(256, 192) {}

    void SetUp() override
    {
        MeshPictures::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterAfterEffects();
        ASSERT_NE(FullScreenEffect::Find(String("FX_DepthOfField")), nullptr);
        ASSERT_TRUE(TestAfterEffectFlag(kAfterEffectDepthOfField));
        mpCamera->SetDOFNear(2.0f);
        mpCamera->SetDOFFar(6.0f);
        mpCamera->SetDOFNearRamp(1.0f);
        mpCamera->SetDOFFarRamp(2.0f);
        mpCamera->SetDOFEnabled(true);
        // The grey of DrawObjects' clears (the packing truncates: half a level up).
        const float grey = 32.5f / 255.0f;
        RenderDevice::OnBackgroundColorChanged(Color(grey, grey, grey, 1.0f));
        // The base's faded quad made its mesh blend for every agent: these two have one of their own.
        MakeQuadMesh("solid", RenderDevice::kBlendNormal, mSolid);
        mpNear = Quad("Near", Vector3(-0.6f, 0.0f, 0.0f), &mSolid);
        // Twice as far and twice as large: as large on the screen, beside it.
        mpFar = Quad("Far", Vector3(1.6f, 0.0f, 5.0f), &mSolid, 1.0f);
        ASSERT_NE(mpNear, nullptr);
        ASSERT_NE(mpFar, nullptr);
        MakeQuadMesh("glass", RenderDevice::kBlendAlpha, mGlass);
        // In focus, half over the opaque quad and half over the background.
        mpGlass = Quad("Glass", Vector3(-0.2f, 0.2f, -0.5f), &mGlass);
        ASSERT_NE(mpGlass, nullptr);
        mpGlass->SetConstantAlpha(0.5f);
    }

    void TearDown() override
    {
        mpNear = mpFar = mpGlass = nullptr;
        RenderDevice::OnBackgroundColorChanged(Color(0.0f, 0.0f, 0.0f, 1.0f));
        ClearAfterEffectQueue();
        DestroyAfterEffects();
        MeshPictures::TearDown();
    }

    // Into a target cleared to the background grey: the scene picture comes cleared by the frame's
    // start, which leaves nothing drawn in focus.
    void DrawObjects(std::initializer_list<RenderObject_Mesh*> objects, bool clearTarget)
    {
        const uint32_t target = clearTarget ? gfx::ClearFlag::kTarget : 0u;
        RenderDevice::GetDevice()->Clear(target | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        for (int pass : {0, 1}) {
            for (RenderObject_Mesh* object : objects)
                object->Render(pass);
            RenderList::Flush(pass);
        }
    }

    // The objects straight into the back buffer, no after effects.
    void DrawPlain(std::initializer_list<RenderObject_Mesh*> objects)
    {
        ASSERT_TRUE(RenderDevice::BeginScene());
        DrawObjects(objects, true);
        RenderDevice::EndScene();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    // The objects into the scene picture, then through the depth of field tree, whether or not the
    // camera asks for it.
    void DrawThroughDepthOfField(std::initializer_list<RenderObject_Mesh*> objects)
    {
        QueueAfterEffect(String("FX_DepthOfField"));
        ASSERT_TRUE(BeginAfterEffectFrame(true, false));
        ASSERT_TRUE(BuildAfterEffectTrees());
        ASSERT_TRUE(RenderDevice::BeginScene());
        MarkSceneFocus(mRoom);
        DrawObjects(objects, false);
        MarkSceneFocus(nullptr);
        RenderDevice::EndScene();
        EndSceneTarget(true, false);
        ASSERT_TRUE(RenderDevice::BeginScene());
        ASSERT_TRUE(RenderAfterEffectTree(0, true));
        AfterEffectTreeDone();
        RenderDevice::EndScene();
        EndAfterEffectFrame();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    int At(int x, int y, int channel) const
    {
        return mPicture.mPixels[(size_t(y) * mPicture.mWidth + x) * 4 + channel];
    }

    // The largest change between neighbouring pixels of a row: a hard edge takes one step, a
    // blurred one spreads over several.
    int SteepestStep(int y, int from, int to) const
    {
        int steepest = 0;
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                steepest = std::max(steepest, std::abs(At(x + 1, y, c) - At(x, y, c)));
        return steepest;
    }

    // The colour values of two pictures that differ by more than a level.
    static int Differences(const gfx::Image& a, const gfx::Image& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.mPixels.size() && i < b.mPixels.size(); ++i)
            if (i % 4 != 3 && std::abs(int(a.mPixels[i]) - int(b.mPixels[i])) > 1)
                ++count;
        return count;
    }

    RenderObject_Mesh* mpNear = nullptr;
    RenderObject_Mesh* mpFar = nullptr;
    RenderObject_Mesh* mpGlass = nullptr;
    Handle<D3DMesh> mSolid;
    Handle<D3DMesh> mGlass;
    gfx::Image mPicture;
};

// The quad beyond the far ramp comes out blurred: the hard steps between its bands run together.
// The one in focus and the empty background beside it (cleared by the frame's start) keep every
// pixel as drawn without after effects.
TEST_P(MeshDepthOfField, WhatLiesBeyondTheFarRampIsBlurredAndWhatIsInFocusStaysSharp)
{
    DrawPlain({mpNear, mpFar});
    const gfx::Image plain = mPicture;
    const int y = mHeight / 2;
    // Where each quad lies on the middle row: the camera looks along z, so the in-focus quad (at
    // x below 0) shows right of the middle and the far one left of it.
    const auto span = [&](int from, int to) {
        std::pair<int, int> found{-1, -1};
        for (int x = from; x < to; ++x)
            if (At(x, y, 0) != 0x20 || At(x, y, 1) != 0x20 || At(x, y, 2) != 0x20)
                found = {found.first < 0 ? x : found.first, x};
        return found;
    };
    const int mid = mWidth / 2;
    const auto [farFrom, farTo] = span(0, mid);
    const auto [sharpFrom, sharpTo] = span(mid, mWidth);
    ASSERT_GT(sharpTo - sharpFrom, 20);
    ASSERT_GT(farTo - farFrom, 20);
    // The bands meet in hard steps inside each quad (the far one is lit less).
    ASSERT_GT(SteepestStep(y, sharpFrom + 2, sharpTo - 2), 100);
    const int farStep = SteepestStep(y, farFrom + 2, farTo - 2);
    ASSERT_GT(farStep, 40);

    DrawThroughDepthOfField({mpNear, mpFar});
    if (HasFatalFailure())
        return;
    EXPECT_LT(SteepestStep(y, farFrom + 2, farTo - 2), farStep / 4);
    for (int x = mid; x < mWidth; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(At(x, y, c), plain.mPixels[(size_t(y) * plain.mWidth + x) * 4 + c], 1) << x;
}

// A camera without depth of field records nothing: even drawn through the depth of field tree, the
// far quad stays as sharp as without after effects.
TEST_P(MeshDepthOfField, WithoutDepthOfFieldNothingIsBlurred)
{
    mpCamera->SetDOFEnabled(false);
    DrawPlain({mpNear, mpFar});
    const gfx::Image plain = mPicture;
    DrawThroughDepthOfField({mpNear, mpFar});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Differences(plain, mPicture), 0);
}

// A half-transparent quad in focus, over the in-focus quad and the background, blends without
// marking either out of focus: the picture is the one drawn without after effects.
TEST_P(MeshDepthOfField, TranslucentSurfacesLeaveTheFocusBehindThem)
{
    DrawPlain({mpNear, mpGlass});
    const gfx::Image plain = mPicture;
    DrawThroughDepthOfField({mpNear, mpGlass});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Differences(plain, mPicture), 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, MeshDepthOfField, ::testing::Values(true));

} // namespace
} // namespace scenetest
