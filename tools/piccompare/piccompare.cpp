// piccompare <picture> <expected> <tolerance>: exit 0 when both have one size and every channel of
// every texel differs by at most the tolerance; else 1, saying where. Pictures drawn by different
// drivers differ a little at filtered edges, which the tolerance allows for.

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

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

} // namespace

int main(int argc, char** argv)
{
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
