// Textures on the recording device and the copy and file helpers over them.
#include "gfx/RecordingDriver.h"
#include "gfx/TextureCopy.h"
#include "gfx/TextureFile.h"
#include "image/Dds.h"
#include "image/PixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// Gives a test a device with an 8x4 back buffer and an empty log. The back buffer's format has
// alpha, which the copy test reads back. Textures are counted by reference: a test holds one on
// each texture it makes and gives it up with Release. The device is declared after the driver and
// so is destroyed before it.
class GfxTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PresentParameters p;
        p.mBackBufferWidth = 8;
        p.mBackBufferHeight = 4;
        p.mBackBufferFormat = Format::kA8R8G8B8;
        ASSERT_EQ(mDriver.CreateDevice(0, DeviceType::kHal, nullptr, p, mDevice), Result::kOk);
        // Drops the creation entry, so entry 0 is the test's own first call.
        mDriver.ClearCalls();
    }

    // Gives the caller one reference, to be let go with Release. Zero levels asks for the full
    // chain down to 1x1. A failed creation is reported and returns null; the test itself goes on.
    Texture* Make(uint32_t width, uint32_t height, uint32_t levels, Format format, Pool pool = Pool::kManaged)
    {
        Texture* texture = nullptr;
        EXPECT_EQ(mDevice->CreateTexture(width, height, levels, 0, format, pool, &texture), Result::kOk);
        return texture;
    }

    // Fills level 0 of an A8R8G8B8 texture with texel i = (i, i*2, i*3, 255 - i).
    static void FillCounting(Texture& texture)
    {
        // A failed ASSERT here leaves this helper, not the test that called it.
        LockedRect locked;
        ASSERT_EQ(texture.LockRect(0, locked), Result::kOk);
        // Treats the level as one run of texels, which relies on a pitch of width * 4.
        for (uint32_t i = 0; i < texture.GetWidth() * texture.GetHeight(); ++i) {
            uint8_t* t = locked.mpBits + i * 4;
            // In memory the order is blue, green, red, alpha. The casts wrap at 256, which the
            // sizes used here do not reach: texel 15 is 15, 30, 45, 240.
            t[0] = uint8_t(i), t[1] = uint8_t(i * 2), t[2] = uint8_t(i * 3), t[3] = uint8_t(255 - i);
        }
        texture.UnlockRect(0);
    }

    RecordingDriver mDriver;
    std::unique_ptr<Device> mDevice;
};

TEST_F(GfxTexture, CreationRequestsAreCheckedAsTheDeviceWould)
{
    struct Case {
        const char* mWhat;
        uint32_t mWidth, mHeight, mLevels, mUsage;
        Format mFormat;
        Pool mPool;
        Result mResult;
        uint32_t mLevelCount;
    };
    // 4x2 goes to 2x1 and 1x1, three levels; 4x4 has three too, so four are refused. DXT5 takes
    // 5x3, although its blocks are 4x4. The default pool is accepted with render target usage and
    // refused without it; the managed pool is the other way round. A known format the adapter
    // lacks gives kNotAvailable, an unknown one kInvalidCall.
    const Case cases[] = {
        {"full chain", 4, 2, 0, 0, Format::kA8R8G8B8, Pool::kManaged, Result::kOk, 3},
        {"one level of DXT5", 5, 3, 1, 0, Format::kDXT5, Pool::kManaged, Result::kOk, 1},
        {"render target", 16, 16, 1, Usage::kRenderTarget, Format::kX8R8G8B8, Pool::kDefault, Result::kOk, 1},
        {"empty", 0, 4, 1, 0, Format::kA8R8G8B8, Pool::kManaged, Result::kInvalidCall, 0},
        {"too wide", 8193, 4, 1, 0, Format::kA8R8G8B8, Pool::kManaged, Result::kInvalidCall, 0},
        {"more levels than the size has", 4, 4, 4, 0, Format::kA8R8G8B8, Pool::kManaged, Result::kInvalidCall, 0},
        {"render target kept in memory", 4, 4, 1, Usage::kRenderTarget, Format::kA8R8G8B8, Pool::kManaged,
         Result::kInvalidCall, 0},
        {"default pool without a target", 4, 4, 1, 0, Format::kA8R8G8B8, Pool::kDefault, Result::kInvalidCall, 0},
        {"compressed render target", 4, 4, 1, Usage::kRenderTarget, Format::kDXT1, Pool::kDefault,
         Result::kInvalidCall, 0},
        {"format the adapter lacks", 4, 4, 1, 0, Format::kL6V5U5, Pool::kManaged, Result::kNotAvailable, 0},
        {"no such format", 4, 4, 1, 0, Format(12345), Pool::kManaged, Result::kInvalidCall, 0},
    };
    for (const Case& c : cases) {
        // Not null on purpose: finding null after a refusal then shows that CreateTexture wrote
        // it. The made-up address is compared but not followed.
        Texture* texture = reinterpret_cast<Texture*>(1);
        EXPECT_EQ(mDevice->CreateTexture(c.mWidth, c.mHeight, c.mLevels, c.mUsage, c.mFormat, c.mPool, &texture),
                  c.mResult)
            << c.mWhat;
        if (c.mResult != Result::kOk) {
            EXPECT_EQ(texture, nullptr) << c.mWhat;
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetLevelCount(), c.mLevelCount) << c.mWhat;
        // In this table the default pool means a render target, which has no memory for the
        // program to read or write.
        EXPECT_EQ(texture->HasMemory(), c.mPool != Pool::kDefault) << c.mWhat;
        texture->Release();
    }
    // Entries 0 and 3 are the first and fourth cases: the Release calls between them leave no
    // trace in the log.
    EXPECT_EQ(mDriver.GetCalls()[0], "CreateTexture(4x2, levels 0, A8R8G8B8, managed) = texture 1");
    EXPECT_EQ(mDriver.GetCalls()[3], "CreateTexture(0x4, levels 1, A8R8G8B8, managed) -> InvalidCall");
}

TEST_F(GfxTexture, LevelsLockOnceAndDescribeThemselves)
{
    // The full chain is 8, 4, 2 and 1 wide: four levels, with 3 the last and 4 out of range.
    Texture* texture = Make(8, 8, 0, Format::kDXT1);
    LevelDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(3, desc), Result::kOk);
    EXPECT_EQ(desc.mWidth, 1u);
    EXPECT_EQ(texture->GetLevelDesc(4, desc), Result::kInvalidCall);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked), Result::kOk);
    EXPECT_EQ(locked.mPitch, 16u); // two blocks of eight bytes
    // A level takes one lock at a time, and an unlock needs a lock to match it, as the second
    // unlock below shows.
    EXPECT_EQ(texture->LockRect(0, locked), Result::kInvalidCall);
    EXPECT_EQ(texture->UnlockRect(0), Result::kOk);
    EXPECT_EQ(texture->UnlockRect(0), Result::kInvalidCall);
    EXPECT_EQ(texture->LockRect(9, locked), Result::kInvalidCall);
    texture->Release();

    Texture* target = nullptr;
    ASSERT_EQ(mDevice->CreateTexture(4, 4, 1, Usage::kRenderTarget, Format::kA8R8G8B8, Pool::kDefault, &target),
              Result::kOk);
    // Refused for its pool, not its level: a default-pool texture has no memory to hand out.
    EXPECT_EQ(target->LockRect(0, locked), Result::kInvalidCall);
    target->Release();
}

// A new texture's levels are zero, small or big, even where the memory of one filled and let go
// comes back to it.
TEST_F(GfxTexture, ANewTextureIsZeroEvenInMemoryUsedBefore)
{
    for (const uint32_t side : {4u, 256u, 2048u}) {
        // Round 0 fills its texture before letting it go and round 1 asks for the same size, so an
        // allocator that gives the block back would expose any level left uncleared.
        for (int round = 0; round < 2; ++round) {
            Texture* texture = Make(side, side, 0, Format::kA8R8G8B8);
            ASSERT_NE(texture, nullptr);
            for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
                const uint8_t* data = texture->GetLevelData(level);
                ASSERT_NE(data, nullptr);
                // Both dimensions halve with the level, down to 1: side 4 is checked over 64, 16
                // and 4 bytes, while side 2048 starts at 16 MiB.
                const size_t bytes = size_t(image::LevelDimension(side, level)) * image::LevelDimension(side, level) * 4;
                EXPECT_EQ(std::count(data, data + bytes, 0), std::ptrdiff_t(bytes)) << side << " level " << level;
            }
            // Filled before it goes, for the next round's texture to find.
            for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
                const size_t bytes = size_t(image::LevelDimension(side, level)) * image::LevelDimension(side, level) * 4;
                // Any value but zero would do; written straight to the level's memory, without a
                // lock.
                std::fill(texture->GetLevelData(level), texture->GetLevelData(level) + bytes, uint8_t(0xA5));
            }
            texture->Release();
        }
    }
}

TEST_F(GfxTexture, BindingsHoldTheirTexture)
{
    Texture* texture = Make(2, 2, 1, Format::kA8R8G8B8);
    EXPECT_EQ(mDevice->SetTexture(2, texture), Result::kOk);
    // A second binding of the same texture takes a reference of its own, so there are now three
    // with the creator's.
    EXPECT_EQ(mDevice->SetTexture(5, texture), Result::kOk);
    // The creator lets go; the two bindings keep it.
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(mDevice->GetTexture(2), texture);
    // Leaves stage 5 as the last holder of the texture.
    EXPECT_EQ(mDevice->SetTexture(2, nullptr), Result::kOk);
    EXPECT_EQ(mDevice->GetTexture(2), nullptr);
    // With a single reference left, dropping the old binding before taking the new one would
    // destroy the texture in the middle of the call.
    EXPECT_EQ(mDevice->SetTexture(5, texture), Result::kOk); // the same again keeps it

    Texture* scratch = Make(2, 2, 1, Format::kA8R8G8B8, Pool::kScratch);
    // A scratch texture can be made and filled but not bound, and the refusal must not take a
    // reference.
    EXPECT_EQ(mDevice->SetTexture(0, scratch), Result::kInvalidCall);
    // Stages end at 15, and even clearing one past that is refused.
    EXPECT_EQ(mDevice->SetTexture(16, nullptr), Result::kInvalidCall);
    scratch->Release();
    const std::vector<std::string> expected = {
        "SetTexture(2, texture 1)", "SetTexture(5, texture 1)", "SetTexture(2, null)", "SetTexture(5, texture 1)",
        "CreateTexture(2x2, levels 1, A8R8G8B8, scratch) = texture 2", "SetTexture(0, texture 2) -> InvalidCall",
        "SetTexture(16, null) -> InvalidCall"};
    // Skips the creation entry. Refused bindings are logged, while GetTexture and Release are not.
    EXPECT_EQ(std::vector<std::string>(mDriver.GetCalls().begin() + 1, mDriver.GetCalls().end()), expected);
    // The device lets go of stage 5's texture when it goes.
    mDevice.reset();
}

TEST_F(GfxTexture, LevelCopiesConvertAndFilter)
{
    Texture* source = Make(4, 4, 0, Format::kA8R8G8B8);
    FillCounting(*source);
    // Fills the levels below 0, which Make left at zero. With green = i * 2, level 1 starts with
    // (0 + 2 + 8 + 10) / 4 = 5 and (4 + 6 + 12 + 14) / 4 = 9, and level 2 is (5 + 9 + 21 + 25) / 4
    // = 15.
    ASSERT_EQ(FilterLevels(*source, 0, TextureFilter::kBox), Result::kOk);
    // Level 1 texel 0 averages the greens of texels 0, 1, 4 and 5; level 2 all sixteen.
    EXPECT_EQ(source->GetLevelData(1)[1], 5);
    EXPECT_EQ(source->GetLevelData(1)[4 + 1], 9); // texels 2, 3, 6, 7
    EXPECT_EQ(source->GetLevelData(2)[1], 15);

    Texture* grey = Make(4, 4, 1, Format::kL8);
    ASSERT_EQ(LoadLevelFromLevel(*grey, 0, *source, 0, TextureFilter::kNone), Result::kOk);
    EXPECT_EQ(grey->GetLevelData(0)[1], 2); // texel 1: red 3, green 2, blue 1

    // kNone copies without scaling: columns 0 to 3 land in place, columns 4 to 7 have no source,
    // and the source's rows 2 and 3 find no room and are dropped.
    Texture* wide = Make(8, 2, 1, Format::kA8R8G8B8);
    ASSERT_EQ(LoadLevelFromLevel(*wide, 0, *source, 0, TextureFilter::kNone), Result::kOk);
    EXPECT_EQ(wide->GetLevelData(0)[4 * 4], 0);    // beyond the source: transparent black
    EXPECT_EQ(wide->GetLevelData(0)[4 * 4 + 3], 0);
    EXPECT_EQ(wide->GetLevelData(0)[8 * 4 + 1], 8); // row 1 texel 0 is source texel 4

    LockedRect locked;
    // A level the caller holds locked is refused as the target of a copy, so it has to be unlocked
    // first.
    grey->LockRect(0, locked);
    EXPECT_EQ(LoadLevelFromLevel(*grey, 0, *source, 0, TextureFilter::kNone), Result::kInvalidCall);
    grey->UnlockRect(0);
    for (Texture* t : {source, grey, wide})
        t->Release();
}

TEST_F(GfxTexture, BoxHalvingOfEightBitTexelsRoundsHalfUp)
{
    // Per channel, the four texels of the block sum to 2 (0.5 rounds up to 1), 5 (1.25: 1),
    // 7 (1.75: 2) and 1019 (254.75: 255).
    const uint8_t block[4][4] = {{0, 1, 0, 255}, {0, 1, 2, 255}, {1, 1, 2, 255}, {1, 2, 3, 254}};
    // The formats differ in the order of their channels, but halving treats the four bytes alike,
    // so both must give the same bytes.
    for (Format format : {Format::kA8R8G8B8, Format::kA8B8G8R8}) {
        Texture* texture = Make(2, 2, 0, format);
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, locked), Result::kOk);
        // Texel i goes to row i / 2 and column i % 2, stepping down by the pitch the lock
        // returned.
        for (int i = 0; i < 4; ++i)
            std::copy(block[i], block[i] + 4, locked.mpBits + (i / 2) * locked.mPitch + (i % 2) * 4);
        texture->UnlockRect(0);
        ASSERT_EQ(FilterLevels(*texture, 0, TextureFilter::kBox), Result::kOk);
        const uint8_t* half = texture->GetLevelData(1);
        EXPECT_EQ(std::vector<uint8_t>(half, half + 4), (std::vector<uint8_t>{1, 1, 2, 255}))
            << image::FormatName(format);
        texture->Release();
    }
}

TEST_F(GfxTexture, TexturesFromFilesTakeTheFilesLevelsAndMakeTheRest)
{
    // A DDS of a 4x4 A8R8G8B8 picture with two levels, level 1 all 200.
    Texture* picture = Make(4, 4, 2, Format::kA8R8G8B8);
    FillCounting(*picture);
    LockedRect locked;
    // Level 1 is 2x2 texels, 16 bytes. Filtering level 0 could not give 200: its colours stay at
    // 45 or below and its alpha at 240 or above.
    picture->LockRect(1, locked);
    std::fill(locked.mpBits, locked.mpBits + 16, uint8_t(200));
    picture->UnlockRect(1);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_EQ(SaveTextureToFileInMemory(image::FileKind::kDds, *picture, file, error), Result::kOk);

    Texture* texture = nullptr;
    // Size and format are left to the file, and 0 levels asks for the full chain: three for 4x4,
    // one more than the file has.
    ASSERT_EQ(CreateTextureFromFileInMemory(*mDevice, file.data(), file.size(), kSizeFromFile, kSizeFromFile, 0, 0,
                                            Format::kUnknown, Pool::kManaged, TextureFilter::kTriangle,
                                            TextureFilter::kBox, &texture, error),
              Result::kOk)
        << error;
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    EXPECT_EQ(texture->GetFormat(), Format::kA8R8G8B8);
    // The 16 texels of level 0, 64 bytes, must come through the file unchanged.
    EXPECT_TRUE(std::equal(picture->GetLevelData(0), picture->GetLevelData(0) + 64, texture->GetLevelData(0)));
    // Byte 5 is the green of the second texel. Made from level 0 it would be 9, so 200 shows that
    // the file's own level was used.
    EXPECT_EQ(texture->GetLevelData(1)[5], 200);
    EXPECT_EQ(texture->GetLevelData(2)[0], 200); // made from level 1
    texture->Release();

    // A 3x5 picture made to powers of two (4x8) with its levels in DXT1, the rest made.
    std::vector<uint8_t> png;
    Texture* small = Make(3, 5, 1, Format::kA8R8G8B8);
    FillCounting(*small);
    ASSERT_EQ(SaveTextureToFileInMemory(image::FileKind::kPng, *small, png, error), Result::kOk);
    // The width goes from 3 up to 4 and the height from 5 up to 8. The chain is then 4x8, 2x4, 1x2
    // and 1x1, four levels.
    ASSERT_EQ(CreateTextureFromFileInMemory(*mDevice, png.data(), png.size(), kSizeFromFile, kSizeFromFile, 0, 0,
                                            Format::kDXT1, Pool::kManaged, TextureFilter::kLinear,
                                            TextureFilter::kBox, &texture, error),
              Result::kOk);
    EXPECT_EQ(texture->GetWidth(), 4u);
    EXPECT_EQ(texture->GetHeight(), 8u);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    EXPECT_EQ(texture->GetFormat(), Format::kDXT1);
    texture->Release();

    const uint8_t junk[] = {1, 2, 3, 4, 5};
    // The pointer still holds the address of the texture released above, so null afterwards shows
    // that a failed load clears it.
    EXPECT_EQ(CreateTextureFromFileInMemory(*mDevice, junk, sizeof junk, kSizeFromFile, kSizeFromFile, 0, 0,
                                            Format::kUnknown, Pool::kManaged, TextureFilter::kLinear,
                                            TextureFilter::kBox, &texture, error),
              Result::kInvalidCall);
    EXPECT_EQ(texture, nullptr);
    EXPECT_FALSE(error.empty());
    for (Texture* t : {picture, small})
        t->Release();
}

TEST_F(GfxTexture, FittedCreationFallsBackToColour)
{
    Texture* texture = nullptr;
    // CreateTexture refuses this format, and refuses more levels than the size has. The fitted
    // call instead changes the format and cuts nine levels to the three that 4x4 allows.
    ASSERT_EQ(CreateTextureFitted(*mDevice, 4, 4, 9, 0, Format::kL6V5U5, Pool::kManaged, &texture), Result::kOk);
    EXPECT_EQ(texture->GetFormat(), Format::kX8R8G8B8);
    EXPECT_EQ(texture->GetLevelCount(), 3u);
    texture->Release();
}

TEST_F(GfxTexture, ALevelCopiedOntoTheBackBufferReadsBack)
{
    Texture* texture = Make(2, 2, 1, Format::kA8R8G8B8);
    FillCounting(*texture);
    // The 2x2 level lands unscaled in the top left corner of the 8x4 buffer, so (1, 1) is its last
    // texel and (2, 0) lies just outside it.
    ASSERT_EQ(mDevice->CopyTextureToBackBuffer(*texture, 0), Result::kOk);
    Image picture;
    ASSERT_EQ(mDevice->ReadPicture(Picture::kBackBuffer, picture), Result::kOk);
    // Texel 3 (blue 3, green 6, red 9, alpha 252) at (1, 1), as red, green, blue, alpha.
    const uint8_t* p = &picture.mPixels[(1 * 8 + 1) * 4];
    EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<uint8_t>{9, 6, 3, 252}));
    EXPECT_EQ(picture.mPixels[(0 * 8 + 2) * 4 + 3], 0); // beyond the level: transparent black
    texture->Release();
}

} // namespace

namespace {

// A picture scaled to another size in bands of rows gives, texel for texel, what scaling it whole
// gives: a copy into a rectangle as big as the picture still scales it whole, a copy of the whole
// picture in bands. Sizes across every ratio the bands meet (up, down, across a band's edge, to a
// single row), filters, and formats plain and block-compressed on either side.
TEST_F(GfxTexture, APictureScaledInBandsIsTheOneScaledWhole)
{
    const struct {
        uint32_t fromWidth, fromHeight, toWidth, toHeight;
    } sizes[] = {{100, 75, 128, 128}, {300, 200, 64, 32}, {64, 130, 32, 256}, {70, 300, 16, 1}, {33, 65, 64, 64}};
    const TextureFilter filters[] = {TextureFilter::kPoint, TextureFilter::kLinear, TextureFilter::kTriangle,
                                     TextureFilter::kBox};
    // The pattern below is written as A8R8G8B8; a source in another format is made from it by a
    // copy.
    const struct {
        Format from, to;
    } formats[] = {{Format::kA8R8G8B8, Format::kA8R8G8B8}, {Format::kA8R8G8B8, Format::kDXT1},
                   {Format::kDXT5, Format::kX8R8G8B8}};
    for (const auto& size : sizes) {
        for (const auto& format : formats) {
            Texture* source = Make(size.fromWidth, size.fromHeight, 1, Format::kA8R8G8B8);
            LockedRect locked;
            ASSERT_EQ(source->LockRect(0, locked), Result::kOk);
            // Seeded from the size alone, so a failing case gets the same picture on the next run.
            uint32_t seed = size.fromWidth * 31 + size.fromHeight;
            for (uint32_t y = 0; y < size.fromHeight; ++y)
                for (uint32_t x = 0; x < size.fromWidth * 4; ++x) {
                    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the
                    // same on all platforms.
                    seed = seed * 1664525u + 1013904223u;
                    // A slope along x and y with noise of 0 to 15 from the seed's top four bits,
                    // so rows differ and one taken wrongly at a band's edge is likely to show.
                    locked.mpBits[y * locked.mPitch + x] = uint8_t((x + y * 3) ^ (seed >> 28));
                }
            source->UnlockRect(0);
            Texture* from = source;
            if (format.from != Format::kA8R8G8B8) {
                from = Make(size.fromWidth, size.fromHeight, 1, format.from);
                // Same size and no filter: this converts to the block format without scaling.
                ASSERT_EQ(LoadLevelFromLevel(*from, 0, *source, 0, TextureFilter::kNone), Result::kOk);
            }
            for (const TextureFilter filter : filters) {
                // Five sizes, three format pairs and four filters make 60 combinations in one
                // test; the trace names the one that failed.
                SCOPED_TRACE(std::to_string(size.fromWidth) + "x" + std::to_string(size.fromHeight) + " to " +
                             std::to_string(size.toWidth) + "x" + std::to_string(size.toHeight) + ", " +
                             image::FormatName(format.from) + " to " + image::FormatName(format.to) + ", filter " +
                             std::to_string(int(filter)));
                Texture* banded = Make(size.toWidth, size.toHeight, 1, format.to);
                Texture* whole = Make(size.toWidth, size.toHeight, 1, format.to);
                // Covers the same texels as passing no rectangle, but takes the path that scales
                // in one go. The test rests on that difference: with a null rectangle in both
                // calls, the bands would be compared with themselves.
                const PictureRect all{0, 0, size.fromWidth, size.fromHeight};
                ASSERT_EQ(LoadLevelFromView(*banded, 0, from->View(), 0, nullptr, filter), Result::kOk);
                ASSERT_EQ(LoadLevelFromView(*whole, 0, from->View(), 0, &all, filter), Result::kOk);
                // Counts blocks where the format is compressed: 128x128 in DXT1 is 32 * 32 blocks
                // of 8 bytes, 8192 in all.
                const size_t bytes = size_t(image::LevelBytes(format.to, size.toWidth, size.toHeight));
                // Byte for byte, with no tolerance for rounding, and after compression where the
                // target is DXT1.
                EXPECT_TRUE(std::equal(banded->GetLevelData(0), banded->GetLevelData(0) + bytes, whole->GetLevelData(0)));
                banded->Release();
                whole->Release();
            }
            // Without a conversion both pointers name the same texture, which has a single
            // reference to give up.
            if (from != source)
                from->Release();
            source->Release();
        }
    }
}

} // namespace
