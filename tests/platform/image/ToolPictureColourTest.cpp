// Pictures as ffmpeg, ImageMagick and PIL write them (run here), in every colour encoding they
// offer: 8 and 16 bits, with and without gAMA, cHRM and sRGB chunks, an embedded profile for Adobe
// RGB, ProPhoto or sRGB itself, in PNG, JPEG and BMP (every header ImageMagick writes). Each is read as the engine reads pictures and compared with the
// sRGB source it was made from. The profiles are made here by the colour library.
#include "image/ImageFile.h"

#include "ProfileBytes.h"
#include "foundation/RealTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace image;
using namespace colourmodel;

namespace toolpicturecolour {

// 8x8 tiles of one colour each: a JPEG at full quality keeps a flat tile's colour, so its files
// compare as closely as the lossless ones.
constexpr int kTile = 8;
constexpr int kTilesAcross = 4;
const uint8_t kColours[][3] = {
    {0, 0, 0},      {16, 16, 16},    {64, 64, 64},    {128, 128, 128}, {200, 200, 200}, {255, 255, 255},
    {200, 100, 50}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {30, 160, 220},  {250, 240, 10},
    {90, 20, 140},  {240, 128, 30},  {128, 200, 128}, {40, 60, 30},
};
constexpr int kTileCount = int(std::size(kColours));
constexpr int kSide = kTile * kTilesAcross;

// The colour of texel (x, y) of the source; grey sources take the colour's first channel.
const uint8_t* SourceColour(int x, int y) { return kColours[(y / kTile) * kTilesAcross + x / kTile]; }


struct Row {
    const char* mTool; // "ffmpeg", "ImageMagick", "PIL"
    const char* mName;
    bool mbGrey;
    // A file that holds its colours in a wide space at 8 bits cannot hold every sRGB colour within
    // 2 levels (one step of a channel may move a small sRGB channel by 5); such a row is compared
    // with what the file can hold of the source (HeldColours), worked out here.
    const WideSpace* mpHeldIn;
    // The command, with {src} (the source picture), {out}, and {srgb}, {adobe}, {prophoto} (profiles).
    const char* mCommand;
    const char* mOut; // the file's name
};

// PIL through the interpreter that has it; ImageCms converts between profiles as ImageMagick's -profile does.
#define PIL_CONVERT(FROM, TO, SAVE)                                                                              \
    "{pil} -c \"from PIL import Image, ImageCms; im = Image.open('{src}').convert('RGB'); "                    \
    "out = ImageCms.profileToProfile(im, '" FROM "', '" TO "', outputMode='RGB'); " SAVE "\""

#define FFMPEG_CONVERT(PRIMARIES, CURVE, LABELS)                                                               \
    "ffmpeg -v error -y -i {src} -vf scale=out_range=pc,format=yuv444p12le,colorspace=iprimaries=bt709:itrc=srgb:"  \
    "ispace=bt470bg:irange=pc:primaries=" PRIMARIES ":trc=" CURVE ":space=bt470bg:range=pc:fast=0:format=yuv444p12,"   \
    "scale=in_range=pc:out_range=pc,format=rgb48be,setparams=" LABELS " {out}"

const Row kRows[] = {
    {"ffmpeg", "8-bit, no colour chunk", false, nullptr, "ffmpeg -v error -y -i {src} {out}", "ff8.png"},
    {"ffmpeg", "16-bit, no colour chunk", false, nullptr, "ffmpeg -v error -y -i {src} -pix_fmt rgb48be {out}", "ff16.png"},
    {"ffmpeg", "16-bit with alpha, no colour chunk", false, nullptr, "ffmpeg -v error -y -i {src} -pix_fmt rgba64be {out}",
     "ff16a.png"},
    {"ffmpeg", "16-bit grey, no colour chunk", true, nullptr, "ffmpeg -v error -y -i {src} -pix_fmt gray16be {out}",
     "ff16g.png"},
    {"ffmpeg", "8-bit, sRGB chunks", false, nullptr,
     "ffmpeg -v error -y -i {src} -vf setparams=color_trc=iec61966-2-1:color_primaries=bt709 {out}", "ff8s.png"},
    {"ffmpeg", "16-bit, sRGB chunks", false, nullptr,
     "ffmpeg -v error -y -i {src} -vf setparams=color_trc=iec61966-2-1:color_primaries=bt709 -pix_fmt rgb48be {out}",
     "ff16s.png"},
    // ffmpeg converts colour only in YUV: the source goes there and back at 12 bits by one matrix.
    {"ffmpeg", "16-bit, linear (gAMA 1.0)", false, nullptr, FFMPEG_CONVERT("bt709", "linear", "color_trc=linear"),
     "ff16lin.png"},
    {"ffmpeg", "16-bit, BT.2020 primaries in cHRM", false, nullptr,
     FFMPEG_CONVERT("bt2020", "gamma22", "color_trc=bt470m:color_primaries=bt2020"), "ff16p2020.png"},

    {"ImageMagick", "8-bit, gAMA and cHRM", false, nullptr, "convert {src} PNG24:{out}", "im8.png"},
    {"ImageMagick", "8-bit, stripped", false, nullptr, "convert {src} -strip PNG24:{out}", "im8s.png"},
    {"ImageMagick", "16-bit, gAMA and cHRM", false, nullptr, "convert {src} PNG48:{out}", "im16.png"},
    {"ImageMagick", "16-bit, stripped", false, nullptr, "convert {src} -strip PNG48:{out}", "im16s.png"},
    {"ImageMagick", "16-bit with alpha, stripped", false, nullptr, "convert {src} -alpha set -strip PNG64:{out}", "im16a.png"},
    {"ImageMagick", "16-bit grey, stripped", true, nullptr, "convert {src} -colorspace gray -depth 16 -strip {out}",
     "im16g.png"},
    {"ImageMagick", "8-bit, sRGB profile", false, nullptr, "convert {src} -profile {srgb} PNG24:{out}", "im8srgb.png"},
    {"ImageMagick", "8-bit, Adobe RGB profile", false, &kAdobe, "convert {src} -profile {srgb} -profile {adobe} PNG24:{out}",
     "im8adobe.png"},
    {"ImageMagick", "16-bit, Adobe RGB profile", false, nullptr, "convert {src} -profile {srgb} -profile {adobe} PNG48:{out}",
     "im16adobe.png"},
    {"ImageMagick", "16-bit, ProPhoto profile", false, nullptr,
     "convert {src} -profile {srgb} -profile {prophoto} PNG48:{out}", "im16prophoto.png"},
    {"ImageMagick", "8-bit, ProPhoto profile", false, &kProPhoto,
     "convert {src} -profile {srgb} -profile {prophoto} PNG24:{out}", "im8prophoto.png"},
    {"ImageMagick", "JPEG, sRGB profile", false, nullptr,
     "convert {src} -profile {srgb} -quality 100 -sampling-factor 1x1 {out}", "imsrgb.jpg"},
    {"ImageMagick", "JPEG, Adobe RGB profile", false, &kAdobe,
     "convert {src} -profile {srgb} -profile {adobe} -quality 100 -sampling-factor 1x1 {out}", "imadobe.jpg"},
    {"ImageMagick", "JPEG, ProPhoto profile", false, &kProPhoto,
     "convert {src} -profile {srgb} -profile {prophoto} -quality 100 -sampling-factor 1x1 {out}", "improphoto.jpg"},
    {"ImageMagick", "BMP, OS/2's header, 24 bits", false, nullptr, "convert {src} -type TrueColor BMP2:{out}",
     "imos2.bmp"},
    {"ImageMagick", "BMP, OS/2's header, palette", false, nullptr, "convert {src} -type Palette BMP2:{out}",
     "imos2p.bmp"},
    {"ImageMagick", "BMP, version 3", false, nullptr, "convert {src} BMP3:{out}", "imv3.bmp"},
    {"ImageMagick", "BMP, version 5, Adobe RGB profile", false, &kAdobe,
     "convert {src} -profile {srgb} -profile {adobe} BMP:{out}", "imv5adobe.bmp"},

    {"PIL", "8-bit, no colour chunk", false, nullptr, "{pil} -c \"from PIL import Image; Image.open('{src}').save('{out}')\"",
     "pil8.png"},
    {"PIL", "BMP", false, nullptr, "{pil} -c \"from PIL import Image; Image.open('{src}').save('{out}')\"", "pil.bmp"},
    {"PIL", "16-bit grey, no colour chunk", true, nullptr,
     "{pil} -c \"from PIL import Image; im = Image.open('{src}').convert('L').convert('I'); "
     "im.point(lambda v: v * 257).save('{out}')\"",
     "pil16g.png"},
    {"PIL", "8-bit, Adobe RGB profile", false, &kAdobe,
     PIL_CONVERT("{srgb}", "{adobe}", "out.save('{out}', icc_profile=open('{adobe}', 'rb').read())"), "piladobe.png"},
    {"PIL", "8-bit, ProPhoto profile", false, &kProPhoto,
     PIL_CONVERT("{srgb}", "{prophoto}", "out.save('{out}', icc_profile=open('{prophoto}', 'rb').read())"),
     "pilprophoto.png"},
    {"PIL", "JPEG, Adobe RGB profile", false, &kAdobe,
     PIL_CONVERT("{srgb}", "{adobe}",
                 "out.save('{out}', quality=100, subsampling=0, icc_profile=open('{adobe}', 'rb').read())"),
     "piladobe.jpg"},
    {"PIL", "JPEG, sRGB profile", false, nullptr,
     PIL_CONVERT("{srgb}", "{srgb}",
                 "out.save('{out}', quality=100, subsampling=0, icc_profile=open('{srgb}', 'rb').read())"),
     "pilsrgb.jpg"},
};

std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

bool Quiet(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// The python that has PIL with its colour management, or "".
std::string FindPil()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (Quiet(std::string(python) + " -c 'import PIL.ImageCms'"))
            return python;
    return "";
}

class ToolPictureColour : public ::testing::Test {
protected:
    ToolPictureColour()
    {
        char pattern[] = "/tmp/zarn-pictures-XXXXXX";
        mFolder = mkdtemp(pattern);
        WriteSources();
        WriteProfiles();
    }
    ~ToolPictureColour() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }

    void WriteSources()
    {
        std::ofstream colour(mFolder + "/source.ppm", std::ios::binary);
        colour << "P6 " << kSide << " " << kSide << " 255\n";
        std::ofstream grey(mFolder + "/grey.pgm", std::ios::binary);
        grey << "P5 " << kSide << " " << kSide << " 255\n";
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                colour.write(reinterpret_cast<const char*>(SourceColour(x, y)), 3);
                grey.put(char(SourceColour(x, y)[0]));
            }
    }

    // Adobe RGB (1998) and ProPhoto RGB from their published values, and sRGB.
    void WriteProfiles()
    {
        for (const auto& [name, space] : {std::pair{"adobe.icc", &kAdobe}, {"prophoto.icc", &kProPhoto},
                                          {"srgb.icc", &kSrgb}}) {
            const std::vector<uint8_t> bytes = ProfileOf(*space);
            ASSERT_FALSE(bytes.empty()) << name;
            std::ofstream(mFolder + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }

    std::string Command(const Row& row, const std::string& pil) const
    {
        std::string command = row.mCommand;
        command = Replace(command, "{src}", mFolder + (row.mbGrey ? "/grey.pgm" : "/source.ppm"));
        command = Replace(command, "{out}", mFolder + "/" + row.mOut);
        command = Replace(command, "{pil}", pil);
        for (const char* profile : {"srgb", "adobe", "prophoto"})
            command = Replace(command, std::string("{") + profile + "}", mFolder + "/" + profile + ".icc");
        return command;
    }

    // Every row of the tool, made and read; each texel within 2 levels of its source.
    void CheckTool(const char* tool, const std::string& pil = "")
    {
        int rows = 0;
        for (const Row& row : kRows) {
            if (std::string(row.mTool) != tool)
                continue;
            ++rows;
            SCOPED_TRACE(std::string(tool) + ", " + row.mName + " (" + row.mOut + ")");
            const std::string out = mFolder + "/" + row.mOut;
            if (!realtools::Run(Command(row, pil), out + ".log"))
                continue;
            std::ifstream in(out, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Image storage;
            ImageView view;
            ImageInfo info;
            std::string error;
            const bool read = ReadImage(bytes.data(), bytes.size(), storage, view, info, error);
            EXPECT_TRUE(read) << error;
            if (!read || view.mWidth != uint32_t(kSide) || view.mHeight != uint32_t(kSide)) {
                ADD_FAILURE() << "read as " << view.mWidth << "x" << view.mHeight;
                continue;
            }
            CheckTexels(view, row.mbGrey, row.mpHeldIn);
        }
        EXPECT_GT(rows, 0);
    }

    static void CheckTexels(const ImageView& view, bool grey, const WideSpace* heldIn)
    {
        std::vector<float> texels(size_t(kSide) * kSide * 4);
        DecodeTexels(view.mFormat, view.mLevels[0].mpData, view.mLevels[0].mPitch, kSide, kSide, texels.data());
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const float* t = &texels[(size_t(y) * kSide + x) * 4];
                const uint8_t* source = SourceColour(x, y);
                Span want;
                for (int c = 0; c < 3; ++c)
                    want.mLow[c] = want.mHigh[c] = grey ? source[0] : source[c];
                if (heldIn != nullptr)
                    want = HeldColours(source, *heldIn);
                // DecodeTexels gives red, green, blue, alpha.
                for (int c = 0; c < 3; ++c) {
                    const int got = int(t[c] * 255.0f + 0.5f);
                    if ((got < want.mLow[c] - 2 || got > want.mHigh[c] + 2) && wrong++ < 4)
                        ADD_FAILURE() << "tile " << (y / kTile) * kTilesAcross + x / kTile << " texel (" << x << ", "
                                      << y << ") channel " << c << ": " << got << ", " << want.mLow[c] << " to "
                                      << want.mHigh[c] << " expected (the source has " << int(source[c]) << ")";
                }
            }
        EXPECT_EQ(wrong, 0) << "texels off by more than 2 levels";
    }

    std::string mFolder;
};

TEST_F(ToolPictureColour, FfmpegPicturesShowAsTheirSource)
{
    if (!Quiet("ffmpeg -version"))
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    CheckTool("ffmpeg");
}

TEST_F(ToolPictureColour, ImageMagickPicturesShowAsTheirSource)
{
    // Some systems have another program called convert.
    if (!Quiet("convert -version | grep -q ImageMagick"))
        GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
    CheckTool("ImageMagick");
}

TEST_F(ToolPictureColour, PilPicturesShowAsTheirSource)
{
    const std::string pil = FindPil();
    if (pil.empty())
        GTEST_SKIP() << "no python here has PIL with ImageCms (scripts/setup installs python3-pil)";
    CheckTool("PIL", pil);
}

} // namespace toolpicturecolour
