// A movie's textures on the recording device: made per plane, locked so that only the set being
// written is writable, and bound for a draw (the shown set's planes and the frame program) only
// while the movie is open.
#include "RenderDeviceFixture.h"

#include "render/movie/MovieTextures.h"

#include "gfx/Device.h"
#include "gfx/PixelShader.h"
#include "gfx/Texture.h"

namespace {

// Gives each test a started device and one set of frame buffers. The tests fill in the movie's
// sizes by hand, so no movie file is needed.
class MovieTexturesTest : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
    }
    // The textures and programs belong to the device, so they are released before the base fixture
    // takes it down.
    void TearDown() override
    {
        ReleaseMovieTextures(mFrames);
        ReleaseMovieShaders();
        RenderDeviceFixture::TearDown();
    }

    // A 64x48 movie with half-size chroma, and an alpha plane when asked.
    bool MakeFrames(bool alpha)
    {
        mFrames.mInfo.width = 64;
        mFrames.mInfo.height = 48;
        mFrames.mInfo.planes[0] = {64, 48};
        mFrames.mInfo.planes[1] = {32, 24};
        mFrames.mInfo.planes[2] = {32, 24};
        mFrames.mInfo.hasAlpha = alpha;
        // The fourth plane gets a size just when there is alpha, so an opaque movie leaves that
        // entry as it was. A caller that changes from alpha to opaque therefore needs a fresh
        // mFrames.
        if (alpha)
            mFrames.mInfo.planes[3] = {64, 48};
        return CreateMovieTextures(RenderDevice::GetDevice(), mFrames);
    }

    MovieFrameBuffers mFrames;
};

TEST_F(MovieTexturesTest, OnlyTheSetBeingWrittenIsLockedWritable)
{
    ASSERT_TRUE(MakeFrames(false));
    EXPECT_EQ(mFrames.mpPlaneTextures[0][3], nullptr) << "no alpha plane, no alpha texture";
    // One byte per pixel: the half-size chroma plane takes 32 times 24, or 768 bytes.
    EXPECT_EQ(mFrames.mPlaneBytes[0][1], 32u * 24u);
    EXPECT_EQ(mFrames.mpPlaneTextures[1][0]->GetFormat(), gfx::Format::kA8);
    // With the second set being written, the lock still gives pointers to both sets, as the
    // movie's decoder may need to read the other one. The loop puts 10 in the first set and 11 in
    // the second, and after the unlock the 11 is found in the texture and the set's pointer is
    // null.
    mFrames.mWriteSet = 1;
    ASSERT_TRUE(LockMovieTextures(mFrames));
    for (int s = 0; s < 2; ++s) {
        mFrames.mInfo.sets[s][0].data[0] = uint8_t(10 + s);
        EXPECT_GE(mFrames.mInfo.sets[s][0].pitch, 64);
    }
    UnlockMovieTextures(mFrames);
    EXPECT_EQ(mFrames.mInfo.sets[1][0].data, nullptr);
    // A read-only lock marks nothing changed; the writable one is sent again.
    EXPECT_FALSE(mFrames.mpPlaneTextures[0][0]->IsAnyLevelLocked());
    EXPECT_EQ(mFrames.mpPlaneTextures[1][0]->GetLevelData(0)[0], 11);
    // Set by hand, so that the release is seen to clear it.
    mFrames.mbOpen = true;
    ReleaseMovieTextures(mFrames);
    EXPECT_EQ(mFrames.mpPlaneTextures[1][0], nullptr);
    EXPECT_FALSE(mFrames.mbOpen) << "released textures leave nothing to draw";
}

TEST_F(MovieTexturesTest, TheFrameProgramsAreMadeOnce)
{
    ASSERT_TRUE(CreateMovieShaders(RenderDevice::GetDevice()));
    gfx::PixelShader* opaque = GetMovieShader(false);
    gfx::PixelShader* alpha = GetMovieShader(true);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(alpha, nullptr);
    // Comparing the pointers shows that the second call kept the programs instead of replacing
    // them, so a pointer fetched earlier stays good until the release.
    ASSERT_TRUE(CreateMovieShaders(RenderDevice::GetDevice()));
    EXPECT_EQ(GetMovieShader(false), opaque) << "a second call makes nothing new";
    EXPECT_EQ(GetMovieShader(true), alpha);
    ReleaseMovieShaders();
    EXPECT_EQ(GetMovieShader(false), nullptr);
    // Tried after the release, when no programs are left that a repeated call could simply keep.
    EXPECT_FALSE(CreateMovieShaders(nullptr));
}

TEST_F(MovieTexturesTest, ADrawGetsThePlanesOfTheShownSetAndTheFrameProgram)
{
    const struct {
        const char* name;
        bool alpha;
        int32_t currentSet;
        int shown;  // the set whose planes are bound
    } cases[] = {
        {"opaque, second set", false, 1, 1},
        {"with alpha, second set", true, 1, 1},
        {"opaque, first set", false, 0, 0},
        {"a set out of range shows the first", false, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The release works from the pointers in mFrames, so it comes before the assignment that
        // overwrites them. The fresh value also drops the alpha plane's size from the case before.
        ReleaseMovieTextures(mFrames);
        mFrames = MovieFrameBuffers();
        ASSERT_TRUE(MakeFrames(c.alpha));
        mFrames.mInfo.currentSet = c.currentSet;
        mFrames.mbOpen = true;
        gfx::Device* device = RenderDevice::GetDevice();
        MovieTextures::BindForDraw(mFrames);
        // The loop covers the fourth plane for opaque movies too: its texture pointer is null
        // there, so the device must have nothing in that slot.
        for (uint32_t plane = 0; plane < 4; ++plane)
            EXPECT_EQ(device->GetTexture(plane), mFrames.mpPlaneTextures[c.shown][plane]) << "plane " << plane;
        // Checked first, since two null pointers would pass the comparison below.
        ASSERT_NE(device->GetPixelShader(), nullptr);
        EXPECT_EQ(device->GetPixelShader(), GetMovieShader(c.alpha));
        uint32_t value = 0;
        device->GetRenderState(gfx::RenderState::kAlphaBlendEnable, value);
        EXPECT_EQ(value, c.alpha ? 1u : 0u);
        // The blend factors matter just while blending is on, so they are checked for alpha movies
        // alone.
        if (c.alpha) {
            device->GetRenderState(gfx::RenderState::kSrcBlend, value);
            EXPECT_EQ(value, uint32_t(gfx::Blend::kSrcAlpha));
            device->GetRenderState(gfx::RenderState::kDestBlend, value);
            EXPECT_EQ(value, uint32_t(gfx::Blend::kInvSrcAlpha));
        }
        for (uint32_t sampler = 0; sampler < 4; ++sampler) {
            device->GetSamplerState(sampler, gfx::SamplerState::kAddressW, value);
            EXPECT_EQ(value, uint32_t(gfx::Address::kClamp));
            device->GetSamplerState(sampler, gfx::SamplerState::kMinFilter, value);
            EXPECT_EQ(value, uint32_t(gfx::Filter::kLinear));
        }
        // The draw's program and all four textures have to go, or the next draw would inherit them
        // and the device would still refer to them when the movie is released.
        MovieTextures::UnbindAfterDraw();
        EXPECT_EQ(device->GetPixelShader(), nullptr);
        for (uint32_t sampler = 0; sampler < 4; ++sampler)
            EXPECT_EQ(device->GetTexture(sampler), nullptr);
    }
}

TEST_F(MovieTexturesTest, AMovieThatIsNotOpenBindsNothing)
{
    ASSERT_TRUE(MakeFrames(false));
    mFrames.mInfo.currentSet = 1;
    // Making the textures also reaches the driver, so the log is cleared and the counts cover the
    // bind alone. mbOpen has not been set, and that is what stops the bind, even with textures
    // made and a set chosen.
    mpDriver->ClearCalls();
    MovieTextures::BindForDraw(mFrames);
    EXPECT_EQ(CountCalls("SetTexture"), 0u);
    EXPECT_EQ(CountCalls("SetPixelShader"), 0u);
    EXPECT_EQ(RenderDevice::GetDevice()->GetPixelShader(), nullptr);
}

}  // namespace
