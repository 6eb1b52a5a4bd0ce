// piccompare <picture> <expected> <tolerance>: exit 0 when both have one size and every channel of
// every texel differs by at most the tolerance; else 1, saying where. Pictures drawn by different
// drivers differ a little at filtered edges, which the tolerance allows for.
//
// piccompare --lit <picture> <left> <top> <right> <bottom> <level>: exit 0 when the texels of the
// region (fractions of the picture's width and height from its top-left corner) are, on average,
// at least level bright (their brightest colour channel, 0 to 255); else 1, saying how bright. For
// pictures whose exact texels may change (a game's screenshot) but that must show something lit.

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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
    if (bytes.empty() || !image::ReadImage(bytes.data(), bytes.size(), storage, view, info, error) ||
        storage.mFormat != gfx::Format::kA8R8G8B8) {
        std::fprintf(stderr, "piccompare: %s is not a colour picture this tool reads %s\n", path, error.c_str());
        return false;
    }
    picture = std::move(storage);
    return true;
}

// The mean of the brightest colour channel over the region, which is clamped into the picture.
int Lit(int argc, char** argv)
{
    image::Image picture;
    if (argc != 8 || !Load(argv[2], picture))
        return argc != 8 ? 2 : 1;
    double edges[4];
    for (int i = 0; i < 4; ++i)
        edges[i] = std::clamp(std::atof(argv[3 + i]), 0.0, 1.0);
    const size_t left = size_t(edges[0] * picture.mWidth), top = size_t(edges[1] * picture.mHeight);
    const size_t right = size_t(edges[2] * picture.mWidth), bottom = size_t(edges[3] * picture.mHeight);
    if (right <= left || bottom <= top) {
        std::fprintf(stderr, "piccompare: the region holds no texel\n");
        return 2;
    }
    double sum = 0.0;
    for (size_t y = top; y < bottom; ++y)
        for (size_t x = left; x < right; ++x) {
            const uint8_t* texel = &picture.mPixels[(y * picture.mWidth + x) * 4];
            sum += std::max({texel[0], texel[1], texel[2]});
        }
    const double mean = sum / double((right - left) * (bottom - top));
    if (mean < std::atof(argv[7])) {
        std::fprintf(stderr, "piccompare: the region is %.1f bright, less than %s\n", mean, argv[7]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--lit") {
        const int result = Lit(argc, argv);
        if (result == 2)
            std::fprintf(stderr, "usage: piccompare --lit <picture> <left> <top> <right> <bottom> <level>\n");
        return result;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: piccompare <picture> <expected> <tolerance>\n");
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
