// Big stored images, which a load reads straight into their texture when the texture keeps their
// levels as stored: every kind reads back as it was written, enciphered or plain, and a damaged
// one still fails its load with its line.
#include "TextureFixture.h"

#include "image/Dds.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using gfx::Format;

class ZarnTextureBigImage : public TextureFixture {
protected:
    // A texture of side x side in the format, every level filled with its own noise.
    void MakeNoise(ZarnTexture& texture, uint32_t side, Format format, bool mipMapped, bool embedded)
    {
        ASSERT_TRUE(texture.Create(side, side, true, mipMapped));
        if (format != Format::kA8R8G8B8) {
            ASSERT_TRUE(texture.ConvertFormat(format));
        }
        texture.mName = "big.d3dtx";
        texture.mbIsMipMapped = mipMapped;
        texture.mbEmbedMipMaps = embedded;
        gfx::Texture* d3d = texture.GetD3DTexture();
        ASSERT_NE(d3d, nullptr);
        uint32_t state = side * 31u + uint32_t(format);
        for (uint32_t level = 0; level < d3d->GetLevelCount(); ++level) {
            uint8_t* bytes = d3d->GetLevelData(level);
            for (size_t i = 0; i < LevelBytes(*d3d, level); ++i) {
                state = state * 1664525u + 1013904223u;
                bytes[i] = uint8_t(state >> 24);
            }
            d3d->MarkLevelChanged(level);
        }
    }

    static size_t LevelBytes(const gfx::Texture& texture, uint32_t level)
    {
        return size_t(image::LevelBytes(texture.GetFormat(), image::LevelDimension(texture.GetWidth(), level),
                                        image::LevelDimension(texture.GetHeight(), level)));
    }

    bool WritePlain(ZarnTexture& texture, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write))
            return false;
        stream.SetPlainBody();
        const bool written = texture.LoadImage(stream);
        return stream.Close() && written;
    }

    // The first level that differs, or "" when every level is the same.
    static std::string Differs(const ZarnTexture& read, const ZarnTexture& written, uint32_t levels)
    {
        const gfx::Texture* a = read.GetD3DTexture();
        const gfx::Texture* b = written.GetD3DTexture();
        if (a == nullptr || b == nullptr)
            return "no texture";
        if (a->GetFormat() != b->GetFormat() || a->GetWidth() != b->GetWidth() || a->GetLevelCount() < levels)
            return "another texture";
        for (uint32_t level = 0; level < levels; ++level) {
            if (std::memcmp(a->GetLevelData(level), b->GetLevelData(level), LevelBytes(*b, level)) != 0)
                return "level " + std::to_string(level);
        }
        return {};
    }
};

} // namespace

TEST_F(ZarnTextureBigImage, EveryKindReadsBackAsWritten)
{
    struct Case {
        const char* mName;
        uint32_t mSide;
        Format mFormat;
        bool mbMipMapped;
        bool mbEmbedded;
        bool mbPlain;
    };
    const Case cases[] = {
        {"A8R8G8B8, one level", 1024, Format::kA8R8G8B8, false, false, false},
        {"A8R8G8B8, one level, plain body", 1024, Format::kA8R8G8B8, false, false, true},
        {"A8R8G8B8, levels made at load", 1024, Format::kA8R8G8B8, true, false, false},
        {"DXT5, stored levels", 1024, Format::kDXT5, true, true, false},
        {"DXT5, stored levels, plain body", 1024, Format::kDXT5, true, true, true},
        {"DXT1, one level (under the size read in place)", 1024, Format::kDXT1, false, false, false},
        {"A8R8G8B8, one level, not square", 700, Format::kA8R8G8B8, false, false, false},
    };
    for (const Case& c : cases) {
        ZarnTexture written;
        MakeNoise(written, c.mSide, c.mFormat, c.mbMipMapped, c.mbEmbedded);
        // Levels made at load come from level 0 as the writer's own would.
        if (c.mbMipMapped && !c.mbEmbedded) {
            ASSERT_TRUE(written.GenerateMipMaps());
        }
        ASSERT_TRUE(c.mbPlain ? WritePlain(written, "big.d3dtx") : Write(written, "big.d3dtx")) << c.mName;
        ZarnTexture read;
        mConsole.Clear();
        ASSERT_TRUE(Read(read, "big.d3dtx")) << c.mName;
        EXPECT_EQ(Differs(read, written, written.GetD3DTexture()->GetLevelCount()), "") << c.mName;
        EXPECT_EQ(read.mWidth, written.mWidth) << c.mName;
        EXPECT_EQ(read.mNumMipLevels, written.GetD3DTexture()->GetLevelCount()) << c.mName;
        EXPECT_EQ(RenderLines(""), 0u) << c.mName;
    }
}

TEST_F(ZarnTextureBigImage, AnImageShorterThanItsHeaderSaysFailsItsLoad)
{
    // The picture's header names 1024 rows; the section holds the bytes of 1000.
    ZarnTexture written;
    MakeNoise(written, 1024, Format::kA8R8G8B8, false, false);
    ASSERT_TRUE(WritePlain(written, "big.d3dtx"));
    std::vector<uint8_t> file = ReadHost("big.d3dtx");
    const uint8_t magic[4] = {'D', 'D', 'S', ' '};
    const auto at = std::search(file.begin(), file.end(), magic, magic + 4);
    ASSERT_NE(at, file.end());
    const size_t dds = size_t(at - file.begin());
    ASSERT_GE(dds, 4u);
    const size_t cut = 24 * 1024 * 4;
    // The section's size (just before the picture) and the file lose the same bytes.
    uint32_t size = 0;
    std::memcpy(&size, &file[dds - 4], 4);
    size -= uint32_t(cut);
    std::memcpy(&file[dds - 4], &size, 4);
    file.erase(file.begin() + std::ptrdiff_t(dds + image::kDdsHeaderSize),
               file.begin() + std::ptrdiff_t(dds + image::kDdsHeaderSize + cut));
    WriteHost("short.d3dtx", file);
    ZarnTexture read;
    mConsole.Clear();
    EXPECT_FALSE(Read(read, "short.d3dtx"));
    EXPECT_EQ(read.GetD3DTexture(), nullptr);
    EXPECT_EQ(RenderLines("short.d3dtx"), 1u);
}
