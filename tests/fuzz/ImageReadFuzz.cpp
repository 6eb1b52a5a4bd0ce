// Feeds arbitrary bytes to the picture readers; the first byte picks one (DDS, BMP, TGA, PNG, JPEG,
// or the reader that tells kinds apart). Whatever reads is decoded to texels, so the block and
// format decoders see every level the readers let through.
#include "image/Bmp.h"
#include "image/Dds.h"
#include "image/ImageFile.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/Tga.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    image::Image storage;
    image::ImageView view;
    std::string error;
    bool read = false;
    switch (data[0] % 6) {
    case 0:
        read = image::ReadDds(bytes, count, view, error);
        break;
    case 1:
        read = image::ReadBmp(bytes, count, storage, error);
        break;
    case 2:
        read = image::ReadTga(bytes, count, storage, error);
        break;
    case 3:
        read = image::ReadPng(bytes, count, storage, error);
        break;
    case 4:
        read = image::ReadJpeg(bytes, count, storage, error);
        break;
    default: {
        image::ImageInfo info;
        read = image::ReadImage(bytes, count, storage, view, info, error);
        break;
    }
    }
    if (!read)
        return 0;
    if (data[0] % 6 != 0 && data[0] % 6 != 5)
        view = storage.View();
    // Every level, a band of rows at a time, as the texture copies read them.
    std::vector<float> texels;
    for (uint32_t i = 0; i < view.mLevelCount; ++i) {
        const image::ImageLevel& level = view.mLevels[i];
        const uint32_t rows = level.mHeight < 4 ? level.mHeight : 4;
        texels.resize(size_t(level.mWidth) * rows * 4);
        image::DecodeTexels(view.mFormat, level.mpData, level.mPitch, level.mWidth, rows, texels.data());
    }
    return 0;
}
