// piccompare <picture> <expected> <tolerance>: exit 0 when both have one size and every channel of
// every texel differs by at most the tolerance; else 1, saying where. Pictures drawn by different
// drivers differ a little at filtered edges, which the tolerance allows for.
//
// piccompare --lit <picture> <left> <top> <right> <bottom> <level>: exit 0 when the texels of the
// region (fractions of the picture's width and height from its top-left corner) are, on average,
// at least level bright (their brightest colour channel, 0 to 255); else 1, saying how bright. For
// pictures whose exact texels may change (a game's screenshot) but that must show something lit.
//
// piccompare --dark <picture> <left> <top> <right> <bottom> <level>: exit 0 when no texel of the
// region is brighter than level; else 1, saying where the brightest is. For a part of a picture
// where nothing is drawn.
//
// piccompare --mean <picture> <left> <top> <right> <bottom>: prints the mean red, green and blue of
// the region's texels (0 to 255, one decimal each) on one line and exits 0. For tests that compare
// parts of pictures with each other.
//
// piccompare --runs <picture> <left> <top> <right> <bottom> <level>: prints, one a line, each run of
// the region's columns that hold a texel brighter than level, as the fractions of the picture's
// width where the run begins and ends (four decimals each), and exits 0. For a row of things
// drawn side by side: how many, how wide, and whether they touch each other or an edge.

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

bool Load(const char* path, image::Image& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image::Image storage;
    image::ImageView view;
    image::ImageInfo info;
    std::string error;
    if (bytes.empty() || !image::ReadImage(bytes.data(), bytes.size(), storage, view, info, error)) {
        std::fprintf(stderr, "piccompare: %s is not a picture this tool reads %s\n", path, error.c_str());
        return false;
    }
    if (storage.mFormat != gfx::Format::kA8R8G8B8) {
        std::fprintf(stderr, "piccompare: %s reads as %s; this tool compares only pictures of red, green, blue "
                     "and alpha, 8 bits each (as the engine's screenshots are)\n",
                     path, image::FormatName(storage.mFormat));
        return false;
    }
    if (const std::string note = image::PictureNoteLine(path, info); !note.empty())
        std::fprintf(stderr, "piccompare: %s\n", note.c_str());
    picture = std::move(storage);
    return true;
}

// The region's texels (fractions clamped into the picture) as left, top, right, bottom; false when
// it holds none.
bool Region(char** edgesText, const image::Image& picture, size_t (&region)[4])
{
    double edges[4];
    for (int i = 0; i < 4; ++i)
        edges[i] = std::clamp(std::atof(edgesText[i]), 0.0, 1.0);
    region[0] = size_t(edges[0] * picture.mWidth), region[1] = size_t(edges[1] * picture.mHeight);
    region[2] = size_t(edges[2] * picture.mWidth), region[3] = size_t(edges[3] * picture.mHeight);
    if (region[2] <= region[0] || region[3] <= region[1]) {
        std::fprintf(stderr, "piccompare: the region holds no texel\n");
        return false;
    }
    return true;
}

uint8_t Brightness(const image::Image& picture, size_t x, size_t y)
{
    const uint8_t* texel = &picture.mPixels[(y * picture.mWidth + x) * 4];
    return std::max({texel[0], texel[1], texel[2]});
}

// The picture and the region of a region check (<option> <picture> <x0> <y0> <x1> <y1> <bound>):
// 0 when both are usable, else the exit code (2 for wrong arguments, 1 for a picture not read).
int LoadRegion(int argc, char** argv, image::Image& picture, size_t (&r)[4], int arguments = 8)
{
    if (argc != arguments)
        return 2;
    if (!Load(argv[2], picture))
        return 1;
    return Region(argv + 3, picture, r) ? 0 : 2;
}

// The mean of the brightest colour channel over the region.
int Lit(int argc, char** argv)
{
    image::Image picture;
    size_t r[4];
    if (const int code = LoadRegion(argc, argv, picture, r))
        return code;
    double sum = 0.0;
    for (size_t y = r[1]; y < r[3]; ++y)
        for (size_t x = r[0]; x < r[2]; ++x)
            sum += Brightness(picture, x, y);
    const double mean = sum / double((r[2] - r[0]) * (r[3] - r[1]));
    if (mean < std::atof(argv[7])) {
        std::fprintf(stderr, "piccompare: the region is %.1f bright, less than %s\n", mean, argv[7]);
        return 1;
    }
    return 0;
}

// The brightest texel of the region.
int Dark(int argc, char** argv)
{
    image::Image picture;
    size_t r[4];
    if (const int code = LoadRegion(argc, argv, picture, r))
        return code;
    size_t atX = 0, atY = 0;
    int brightest = -1;
    for (size_t y = r[1]; y < r[3]; ++y)
        for (size_t x = r[0]; x < r[2]; ++x)
            if (Brightness(picture, x, y) > brightest) {
                brightest = Brightness(picture, x, y);
                atX = x, atY = y;
            }
    if (brightest > std::atoi(argv[7])) {
        std::fprintf(stderr, "piccompare: texel (%zu, %zu) of the region is %d bright, more than %s\n", atX, atY,
                     brightest, argv[7]);
        return 1;
    }
    return 0;
}

// The mean of each colour channel over the region.
int Mean(int argc, char** argv)
{
    image::Image picture;
    size_t r[4];
    if (const int code = LoadRegion(argc, argv, picture, r, 7))
        return code;
    double sums[3] = {0.0, 0.0, 0.0};
    for (size_t y = r[1]; y < r[3]; ++y)
        for (size_t x = r[0]; x < r[2]; ++x) {
            const uint8_t* texel = &picture.mPixels[(y * picture.mWidth + x) * 4];
            // The pictures hold blue, green, red and alpha in that order.
            for (int c = 0; c < 3; ++c)
                sums[c] += texel[2 - c];
        }
    const double count = double((r[2] - r[0]) * (r[3] - r[1]));
    std::printf("%.1f %.1f %.1f\n", sums[0] / count, sums[1] / count, sums[2] / count);
    return 0;
}

// The lit runs of columns, left to right.
int Runs(int argc, char** argv)
{
    image::Image picture;
    size_t r[4];
    if (const int code = LoadRegion(argc, argv, picture, r))
        return code;
    const int level = std::atoi(argv[7]);
    const double width = double(picture.mWidth);
    bool inRun = false;
    size_t begin = 0;
    for (size_t x = r[0]; x <= r[2]; ++x) {
        bool lit = false;
        for (size_t y = r[1]; x < r[2] && y < r[3] && !lit; ++y)
            lit = Brightness(picture, x, y) > level;
        if (lit && !inRun)
            begin = x;
        else if (!lit && inRun)
            std::printf("%.4f %.4f\n", double(begin) / width, double(x) / width);
        inRun = lit;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [option, check] : {std::pair{"--lit", &Lit}, std::pair{"--dark", &Dark}, std::pair{"--mean", &Mean},
                                    std::pair{"--runs", &Runs}}) {
        if (argc < 2 || std::string(argv[1]) != option)
            continue;
        const int result = check(argc, argv);
        if (result == 2)
            std::fprintf(stderr, "usage: piccompare %s <picture> <left> <top> <right> <bottom>%s\n", option,
                         std::string(option) == "--mean" ? "" : " <level>");
        return result;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: piccompare <picture> <expected> <tolerance>  (32-bit RGBA pictures)\n");
        return 2;
    }
    image::Image got, want;
    if (!Load(argv[1], got) || !Load(argv[2], want))
        return 1;
    if (got.mWidth != want.mWidth || got.mHeight != want.mHeight) {
        std::fprintf(stderr, "piccompare: %ux%u, expected %ux%u\n", got.mWidth, got.mHeight, want.mWidth, want.mHeight);
        return 1;
    }
    const int tolerance = std::atoi(argv[3]);
    size_t bad = 0;
    for (size_t i = 0; i < got.mPixels.size(); ++i) {
        if (std::abs(int(got.mPixels[i]) - int(want.mPixels[i])) > tolerance && bad++ == 0) {
            const size_t texel = i / 4;
            std::fprintf(stderr, "piccompare: texel (%zu, %zu) channel %zu is %d, expected %d\n", texel % got.mWidth,
                         texel / got.mWidth, i % 4, got.mPixels[i], want.mPixels[i]);
        }
    }
    if (bad != 0) {
        std::fprintf(stderr, "piccompare: %zu channels differ by more than %d\n", bad, tolerance);
        return 1;
    }
    return 0;
}
