#include "image/Png.h"

#include "image/ExifOrientation.h"

#include <png.h>

namespace image {

bool ReadPng(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (data == nullptr || !png_image_begin_read_from_memory(&png, data, size)) {
        error = std::string("the PNG file cannot be read: ") + (data ? png.message : "no data");
        png_image_free(&png);
        return false;
    }
    const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    Format format = Format::kX8R8G8B8;
    if (colour) {
        format = alpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
        png.format = PNG_FORMAT_BGRA;
    } else {
        format = alpha ? Format::kA8L8 : Format::kL8;
        png.format = alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY;
    }
    // The size is checked before anything of that size is made.
    if (!image.Allocate(format, png.width, png.height)) {
        error = SizeRefusal("PNG", png.width, png.height);
        png_image_free(&png);
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, image.mPixels.data(), png_int_32(image.GetPitch()), nullptr)) {
        // A file cut short runs out of picture data: libpng says so in its own words.
        const std::string said = png.message;
        if (said.find("Not enough") != std::string::npos || said.find("end of") != std::string::npos ||
            said.find("Read Error") != std::string::npos)
            error = "the PNG file is cut short: its picture data ends early (" + said + ")";
        else
            error = "the PNG file cannot be read: " + said;
        png_image_free(&png);
        return false;
    }
    ApplyOrientation(image, ReadPngOrientation(data, size));
    return true;
}

bool WritePng(const Image& image, std::vector<uint8_t>& out, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.mWidth;
    png.height = image.mHeight;
    // The unused fourth byte of X8R8G8B8 is written as alpha 255 by the caller's conversion, so
    // the file keeps alpha only where the picture has it.
    std::vector<uint8_t> rgb;
    const uint8_t* pixels = image.mPixels.data();
    png_int_32 stride = png_int_32(image.GetPitch());
    switch (image.mFormat) {
    case Format::kA8R8G8B8:
        png.format = PNG_FORMAT_BGRA;
        break;
    case Format::kX8R8G8B8:
        png.format = PNG_FORMAT_BGR;
        rgb.resize(size_t(image.mWidth) * image.mHeight * 3);
        for (size_t i = 0, n = size_t(image.mWidth) * image.mHeight; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = image.mPixels[i * 4 + c];
        pixels = rgb.data();
        stride = png_int_32(image.mWidth * 3);
        break;
    case Format::kL8:
        png.format = PNG_FORMAT_GRAY;
        break;
    case Format::kA8L8:
        png.format = PNG_FORMAT_GA;
        break;
    default:
        error = std::string("a PNG file is not written from ") + FormatName(image.mFormat);
        return false;
    }
    // One pass into a buffer of the encoder's worst case: asking for the size first would compress
    // the whole picture twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, pixels, stride, nullptr)) {
        error = std::string("the PNG file cannot be made: ") + png.message;
        png_image_free(&png);
        return false;
    }
    out.resize(size);
    return true;
}

} // namespace image
