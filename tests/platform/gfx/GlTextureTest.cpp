// Textures on the OpenGL device: what goes up is what the levels hold, in every kind of format.
#include "GlDeviceFixture.h"

#include "image/Dxt.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace gfx;

namespace {

class GfxGlTexture : public GlDeviceFixture {
protected:
    Texture* Make(uint32_t width, uint32_t height, Format format)
    {
        Texture* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(width, height, 1, 0, format, Pool::kManaged, &texture), Result::kOk);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked), Result::kOk);
        const size_t size = size_t(image::LevelBytes(format, width, height));
        for (size_t i = 0; i < size; ++i)
            locked.mpBits[i] = uint8_t(i * 29 + 3);
        texture->UnlockRect(0);
        return texture;
    }

    // Level 0 of what is bound at unit 0, as OpenGL gives it back.
    static std::vector<uint8_t> Uploaded(GLenum format, GLenum type, size_t size)
    {
        std::vector<uint8_t> out(size);
        glActiveTexture(GL_TEXTURE0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
        return out;
    }
};

TEST_F(GfxGlTexture, LevelsGoUpAsTheyAreStored)
{
    struct Case {
        Format mFormat;
        GLenum mGlFormat;
        uint32_t mBytes;
    };
    const Case cases[] = {{Format::kA8R8G8B8, GL_BGRA, 4}, {Format::kR8G8B8, GL_BGR, 3},
                          {Format::kL8, GL_RED, 1},        {Format::kA8L8, GL_RG, 2}};
    for (const Case& c : cases) {
        Texture* texture = Make(5, 3, c.mFormat);
        ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
        const std::vector<uint8_t> up = Uploaded(c.mGlFormat, GL_UNSIGNED_BYTE, 5 * 3 * c.mBytes);
        EXPECT_TRUE(std::equal(up.begin(), up.end(), texture->GetLevelData(0))) << image::FormatName(c.mFormat);
        texture->Release();
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxGlTexture, CompressedLevelsReadAsTheirDecoding)
{
    Texture* texture = Make(8, 4, Format::kDXT5);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    std::vector<uint8_t> decoded(8 * 4 * 4);
    image::DecodeDxt(Format::kDXT5, texture->GetLevelData(0), 32, 8, 4, decoded.data(), 32);
    const std::vector<uint8_t> up = Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, decoded.size());
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_LE(std::abs(int(up[i]) - int(decoded[i])), 1) << i;
    texture->Release();
}

TEST_F(GfxGlTexture, AChangedLevelGoesUpAtTheNextBinding)
{
    Texture* texture = Make(2, 2, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked), Result::kOk);
    locked.mpBits[0] = 0xEE;
    texture->UnlockRect(0);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    EXPECT_EQ(Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, 16)[0], 0xEE);
    texture->Release();
}

TEST_F(GfxGlTexture, ATextureOutlivesItsDeviceAndServesTheNext)
{
    Texture* texture = Make(3, 3, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    mDevice.reset();
    CreateDevice();
    ASSERT_EQ(mDevice->SetTexture(0, texture), Result::kOk);
    const std::vector<uint8_t> up = Uploaded(GL_BGRA, GL_UNSIGNED_BYTE, 36);
    EXPECT_TRUE(std::equal(up.begin(), up.end(), texture->GetLevelData(0)));
    texture->Release();
}

TEST_F(GfxGlTexture, ALevelCopiedOntoTheBackBufferReadsBack)
{
    Texture* texture = Make(4, 2, Format::kA8R8G8B8);
    ASSERT_EQ(mDevice->CopyTextureToBackBuffer(*texture, 0), Result::kOk);
    Image picture;
    ASSERT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    // Texel (3, 1) at the same place, red, green, blue, alpha.
    const uint8_t* stored = texture->GetLevelData(0) + (1 * 4 + 3) * 4;
    const uint8_t* p = &picture.mPixels[(1 * 16 + 3) * 4];
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}),
              (std::vector<uint8_t>{stored[2], stored[1], stored[0], stored[3]}));
    EXPECT_EQ(picture.mPixels[(0 * 16 + 4) * 4 + 3], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    texture->Release();
}

} // namespace
