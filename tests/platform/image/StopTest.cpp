// Long work of the image layer stops at its next look once its thread's stop flag is up: each
// stage a conversion runs leaves its output untouched when told to stop before it begins, and does
// its whole work when the flag is down or there is no scope.
#include "image/Dxt.h"
#include "image/Image.h"
#include "image/Jpeg.h"
#include "image/PixelFormat.h"
#include "image/Resample.h"
#include "image/Stop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace image;

constexpr uint32_t kSide = 16;

Image Picture()
{
    Image picture;
    picture.Allocate(Format::kX8R8G8B8, kSide, kSide);
    for (size_t i = 0; i < picture.mPixels.size(); ++i)
        picture.mPixels[i] = uint8_t(i * 37 + 11);
    return picture;
}

struct Stage {
    const char* name;
    // Runs the stage; true when it did its whole work (its output differs from the untouched one).
    std::function<bool()> run;
};

std::vector<Stage> Stages()
{
    return {
        {"a JPEG decoded", [] {
             std::vector<uint8_t> file;
             std::string error;
             if (!WriteJpeg(Picture(), 90, file, error))
                 return false;
             Image read;
             const bool ok = ReadJpeg(file.data(), file.size(), read, error);
             EXPECT_TRUE(ok || error == "the reading was stopped") << error;
             return ok && read.mWidth == kSide;
         }},
        {"a picture scaled", [] {
             std::vector<float> source(size_t(kSide) * kSide * 4, 0.5f), target(size_t(kSide / 2) * kSide / 2 * 4, 0.0f);
             Resample(source.data(), kSide, kSide, target.data(), kSide / 2, kSide / 2, Filter::kLinear);
             return std::all_of(target.begin(), target.end(), [](float v) { return v > 0.4f; });
         }},
        {"blocks compressed", [] {
             const Image picture = Picture();
             std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * 8, 0xAB);
             EncodeDxt(Format::kDXT1, picture.mPixels.data(), picture.GetPitch(), kSide, kSide, blocks.data(),
                       (kSide / 4) * 8);
             return std::count(blocks.begin(), blocks.end(), 0xAB) < std::ptrdiff_t(blocks.size());
         }},
        {"texels read", [] {
             const Image picture = Picture();
             std::vector<float> texels(size_t(kSide) * kSide * 4, -1.0f);
             DecodeTexels(Format::kX8R8G8B8, picture.mPixels.data(), picture.GetPitch(), kSide, kSide, texels.data());
             return std::none_of(texels.begin(), texels.end(), [](float v) { return v < 0.0f; });
         }},
        {"texels written", [] {
             std::vector<float> texels(size_t(kSide) * kSide * 4, 1.0f);
             std::vector<uint8_t> out(size_t(kSide) * kSide * 4, 0);
             EncodeTexels(Format::kX8R8G8B8, texels.data(), kSide, kSide, out.data(), kSide * 4);
             return std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xFF; });
         }},
    };
}

TEST(ImageStop, EveryLongStageStopsWhenItsThreadIsToldTo)
{
    for (const Stage& stage : Stages()) {
        SCOPED_TRACE(stage.name);
        EXPECT_TRUE(stage.run()) << "without a scope";
        std::atomic<bool> stop{false};
        {
            const StopScope scope(stop);
            EXPECT_TRUE(stage.run()) << "with the flag down";
            stop = true;
            EXPECT_TRUE(StopAsked());
            EXPECT_FALSE(stage.run()) << "with the flag up";
            {
                // An inner scope's flag is the one looked at while it lives.
                std::atomic<bool> inner{false};
                const StopScope innerScope(inner);
                EXPECT_TRUE(stage.run()) << "inside a scope whose flag is down";
            }
            EXPECT_TRUE(StopAsked());
        }
        EXPECT_FALSE(StopAsked());
        EXPECT_TRUE(stage.run()) << "after the scope";
    }
}

} // namespace
