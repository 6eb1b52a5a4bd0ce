/*
 * Round trips of DDS files through WriteDds and ReadDds, all in memory. A helper fills a chain of
 * levels with a known byte pattern and points a view at it; the tests write that view, then read
 * the file back as it is, with one thing damaged, or with its pixel-format fields patched. The
 * patches go in at fixed header offsets, written as 4 for the magic plus the place in the header
 * after it.
 */
#include "image/Bytes.h"
#include "image/Dds.h"
#include "image/Dxt.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>

using namespace image;

namespace {

// A picture of the format with levels levels, its bytes counting up.
std::vector<uint8_t> Levels(Format format, uint32_t width, uint32_t height, uint32_t levels, ImageView& view)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels; ++i)
        total += LevelBytes(format, LevelDimension(width, i), LevelDimension(height, i));
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    // Neighbouring bytes differ (3, 10, 17 and so on) and the pattern repeats only after 256
    // bytes, so shifted data shows up in a comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    EXPECT_TRUE(view.SetPackedLevels(format, width, height, levels, bytes.data(), bytes.size()));
    return bytes;
}

TEST(ImageDds, EveryFormatReadsBackAsWritten)
{
    // The 8x4 chain shrinks to 1x1, so the DXT formats also go through levels smaller than their
    // 4x4 block.
    for (Format format : {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR8G8B8, Format::kA8B8G8R8, Format::kX8B8G8R8,
                          Format::kA8, Format::kL8, Format::kA8L8, Format::kV8U8, Format::kL6V5U5, Format::kX8L8V8U8,
                          Format::kDXT1, Format::kDXT2, Format::kDXT3, Format::kDXT4, Format::kDXT5}) {
        ImageView view;
        const std::vector<uint8_t> levels = Levels(format, 8, 4, 4, view);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(WriteDds(view, file, error)) << error;
        EXPECT_EQ(file.size(), kDdsHeaderSize + levels.size());
        ImageView back;
        ASSERT_TRUE(ReadDds(file.data(), file.size(), back, error)) << FormatName(format) << ": " << error;
        EXPECT_EQ(back.mFormat, format) << FormatName(format);
        EXPECT_EQ(back.mWidth, 8u);
        EXPECT_EQ(back.mHeight, 4u);
        ASSERT_EQ(back.mLevelCount, 4u);
        EXPECT_EQ(back.mLevels[3].mWidth, 1u);
        EXPECT_TRUE(std::equal(levels.begin(), levels.end(), file.begin() + kDdsHeaderSize));
        // The view read back points into the file's own bytes, so the file has to outlive it.
        EXPECT_EQ(back.mLevels[0].mpData, file.data() + kDdsHeaderSize);
    }
}

TEST(ImageDds, DamagedFilesAreRefusedWithAReason)
{
    ImageView view;
    const std::vector<uint8_t> levels = Levels(Format::kDXT5, 16, 16, 5, view);
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(WriteDds(view, good, error));

    struct Case {
        const char* mWhat;
        size_t mOffset; // of a 32-bit field to replace, or the length to cut to with mValue ~0
        uint32_t mValue;
    };
    // A 16x16 picture has five levels (16, 8, 4, 2, 1), which is why a count of 6 is one too many.
    const Case cases[] = {
        {"cut inside the levels", good.size() - 1, ~0u},
        {"cut inside the header", 100, ~0u},
        {"no magic", 0, 0x12345678},
        {"header size", 4, 100},
        {"zero width", 4 + 12, 0},
        {"huge height", 4 + 8, 0x40000000},
        {"more levels than the size has", 4 + 24, 6},
        {"cube map", 4 + 108, 0x200},
        {"unknown four characters", 4 + 80, 0x30315844}, // "DX10"
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage to one fault at a time.
        std::vector<uint8_t> bad = good;
        if (c.mValue == ~0u)
            bad.resize(c.mOffset);
        else
            StoreU32(bad.data() + c.mOffset, c.mValue);
        ImageView back;
        // Cleared so that the previous case's message can't pass for this one's.
        error.clear();
        EXPECT_FALSE(ReadDds(bad.data(), bad.size(), back, error)) << c.mWhat;
        EXPECT_FALSE(error.empty()) << c.mWhat;
    }
}

// Only the flags and the four-character field of a written file change; its size and texels stay
// as they were.
TEST(ImageDds, AFormatNumberInPlaceOfTheFourCharactersIsRead)
{
    ImageView view;
    const std::vector<uint8_t> levels = Levels(Format::kA8L8, 2, 2, 1, view);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(WriteDds(view, file, error));
    // Pixel-format flags "four characters" holding the format number 51.
    StoreU32(file.data() + 4 + 76, 0x4);
    StoreU32(file.data() + 4 + 80, 51);
    ImageView back;
    ASSERT_TRUE(ReadDds(file.data(), file.size(), back, error)) << error;
    EXPECT_EQ(back.mFormat, Format::kA8L8);
}

} // namespace
