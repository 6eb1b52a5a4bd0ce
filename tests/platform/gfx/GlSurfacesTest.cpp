// Render-target textures, depth-stencil surfaces and the copy of the back buffer into a texture
// on the OpenGL device: where the pixels land and which depth buffer a target draws with.
#include "GlDeviceFixture.h"

#include <epoxy/gl.h>

#include <vector>

using namespace gfx;

namespace {

class GfxGlSurfaces : public GlDeviceFixture {
protected:
    Texture* MakeTarget(uint32_t width, uint32_t height)
    {
        Texture* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(width, height, 1, Usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault,
                                         &texture),
                  Result::kOk);
        return texture;
    }
    // The rows of a framebuffer as OpenGL keeps them (row 0 at the bottom), one RGBA word a pixel.
    static std::vector<uint32_t> ReadRows(GLuint framebuffer, int width, int height)
    {
        std::vector<uint32_t> pixels(size_t(width) * height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    GlDevice& Gl() { return static_cast<GlDevice&>(*mDevice); }
    void ClearRows(uint32_t y, uint32_t height, uint32_t width, uint32_t colour)
    {
        ASSERT_EQ(mDevice->SetViewport(Viewport{0, y, width, height, 0.0f, 1.0f}), Result::kOk);
        ASSERT_EQ(mDevice->Clear(ClearFlag::kTarget, colour, 1.0f, 0), Result::kOk);
    }

    static constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
    // The same colours as glReadPixels gives them (R, G, B, A bytes in memory order).
    static constexpr uint32_t kReadRed = 0xFF0000FF, kReadGreen = 0xFF00FF00, kReadBlue = 0xFFFF0000,
                              kReadWhite = 0xFFFFFFFF;
};

TEST_F(GfxGlSurfaces, ATextureTargetKeepsItsPictureBottomRowFirst)
{
    Texture* texture = MakeTarget(4, 2);
    ASSERT_NE(texture, nullptr);
    uint32_t surface = 0;
    ASSERT_EQ(mDevice->GetTextureSurface(texture, surface), Result::kOk);
    ASSERT_EQ(mDevice->SetRenderTarget(0, surface), Result::kOk);
    EXPECT_EQ(mDevice->GetViewport().mWidth, 4u);
    EXPECT_EQ(mDevice->GetViewport().mHeight, 2u);
    // A viewport of the back buffer's size does not fit this target.
    EXPECT_EQ(mDevice->SetViewport(Viewport{0, 0, 16, 8, 0.0f, 1.0f}), Result::kInvalidCall);
    ClearRows(0, 2, 4, kRed);
    ClearRows(0, 1, 4, kGreen); // the top row
    const std::vector<uint32_t> rows = ReadRows(Gl().GetCurrentFramebuffer(), 4, 2);
    EXPECT_EQ(rows[0], kReadRed);
    EXPECT_EQ(rows[4], kReadGreen);

    // Back on the back buffer: its own size, and the texture's picture untouched by its clears.
    ASSERT_EQ(mDevice->SetRenderTarget(0, Device::kBackBufferSurface), Result::kOk);
    EXPECT_EQ(mDevice->GetViewport().mWidth, 16u);
    ASSERT_EQ(mDevice->Clear(ClearFlag::kTarget, kBlue, 1.0f, 0), Result::kOk);
    Image picture;
    ASSERT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    EXPECT_EQ(picture.mPixels[2], 0xFF);
    // The texture outlives its creator's reference while the surface holds it, and goes with it.
    texture->Release();
    EXPECT_EQ(mDevice->GetSurfaceCount(), 1u);
    mDevice->ReleaseSurface(surface);
    EXPECT_EQ(mDevice->GetSurfaceCount(), 0u);
}

TEST_F(GfxGlSurfaces, TheBackBufferIsCopiedWholeAndScaledOntoATexture)
{
    ClearRows(0, 8, 16, kBlue);
    ClearRows(0, 4, 16, kWhite); // the top half
    Texture* texture = MakeTarget(8, 4);
    ASSERT_NE(texture, nullptr);
    uint32_t surface = 0;
    ASSERT_EQ(mDevice->GetTextureSurface(texture, surface), Result::kOk);
    ASSERT_EQ(mDevice->CopyBackBufferToSurface(surface), Result::kOk);
    ASSERT_EQ(mDevice->SetRenderTarget(0, surface), Result::kOk);
    const std::vector<uint32_t> rows = ReadRows(Gl().GetCurrentFramebuffer(), 8, 4);
    EXPECT_EQ(rows[0], kReadBlue);
    EXPECT_EQ(rows[3 * 8 + 7], kReadWhite);
    ASSERT_EQ(mDevice->SetRenderTarget(0, Device::kBackBufferSurface), Result::kOk);
    EXPECT_EQ(mDevice->CopyBackBufferToSurface(Device::kBackBufferSurface), Result::kInvalidCall);
    mDevice->ReleaseSurface(surface);
    texture->Release();
}

TEST_F(GfxGlSurfaces, TargetsDrawWithTheDepthSurfaceChosenOrNone)
{
    Texture* texture = MakeTarget(4, 4);
    ASSERT_NE(texture, nullptr);
    uint32_t surface = 0, depth = 0;
    ASSERT_EQ(mDevice->GetTextureSurface(texture, surface), Result::kOk);
    ASSERT_EQ(mDevice->SetRenderTarget(0, surface), Result::kOk);
    // The device's own depth buffer goes with a single-sampled target.
    EXPECT_EQ(mDevice->Clear(ClearFlag::kZBuffer, 0, 1.0f, 0), Result::kOk);
    ASSERT_EQ(mDevice->SetDepthStencilSurface(0), Result::kOk);
    EXPECT_EQ(mDevice->Clear(ClearFlag::kZBuffer, 0, 1.0f, 0), Result::kInvalidCall);
    ASSERT_EQ(mDevice->CreateDepthStencilSurface(4, 4, Format::kD24S8, depth), Result::kOk);
    ASSERT_EQ(mDevice->SetDepthStencilSurface(depth), Result::kOk);
    EXPECT_EQ(mDevice->Clear(ClearFlag::kZBuffer | ClearFlag::kStencil, 0, 1.0f, 0), Result::kOk);
    glBindFramebuffer(GL_FRAMEBUFFER, Gl().GetCurrentFramebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    mDevice->ReleaseSurface(depth);
    EXPECT_EQ(mDevice->GetSurfaceCount(), 2u); // still current
    ASSERT_EQ(mDevice->SetDepthStencilSurface(Device::kAutoDepthStencilSurface), Result::kOk);
    ASSERT_EQ(mDevice->SetRenderTarget(0, Device::kBackBufferSurface), Result::kOk);
    EXPECT_EQ(mDevice->Clear(ClearFlag::kZBuffer, 0, 1.0f, 0), Result::kOk);
    mDevice->ReleaseSurface(surface);
    texture->Release();
    EXPECT_EQ(mDevice->GetSurfaceCount(), 0u);
}

} // namespace
