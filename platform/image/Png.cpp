#include "image/Png.h"

#include "image/ExifOrientation.h"

#include "image/ColourSpace.h"

#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace image {

namespace {

// The most a chunk outside the picture data may unpack to (a colour profile, text, EXIF):
// a profile is rarely above a megabyte.
constexpr png_alloc_size_t kMostChunkBytes = 16u << 20;

struct Source {
    const uint8_t* mpData;
    size_t mSize;
    size_t mAt;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->mSize - source->mAt)
        png_error(png, "Read Error: the file ends");
    std::memcpy(out, source->mpData + source->mAt, count);
    source->mAt += count;
}

// libpng reports a fatal error by calling back; the call jumps back to the reader, whose frame
// holds only plain records between the jump's set-up and the jump.
struct Failure {
    std::jmp_buf mJump;
    char mMessage[256];
    char mProfileWarning[256] = {};
};

void OnError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->mMessage, sizeof failure->mMessage, "%s", message ? message : "unknown error");
    std::longjmp(failure->mJump, 1);
}

// Warnings (a chunk libpng drops as unusable, a profile it knows to be slightly off) leave the
// picture readable; a colour profile it drops (damaged, cut short, or for other colours than the
// picture's) is noted, as every reader notes a profile it cannot use.
void OnWarning(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    if (message && std::strncmp(message, "iCCP", 4) == 0 && failure->mProfileWarning[0] == '\0')
        std::snprintf(failure->mProfileWarning, sizeof failure->mProfileWarning, "%s", message);
}

// What the file's colour chunks say. sRGB outranks a profile, a profile outranks gAMA and cHRM.
ColourSpace ColourOf(png_structp png, png_infop info)
{
    ColourSpace space;
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return space;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile != nullptr && length > 0) {
        space.mProfile.assign(profile, profile + length);
        return space;
    }
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma) && gamma > 0)
        space.mGamma = 1.0 / gamma;
    double wx, wy, rx, ry, gx, gy, bx, by;
    if (png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
        space.mbPrimaries = true;
        space.mWhite = {wx, wy}, space.mRed = {rx, ry}, space.mGreen = {gx, gy}, space.mBlue = {bx, by};
    }
    return space;
}

// 0 on success; 1 when libpng failed (its message in failure); 2 when the reader refuses (why in
// error). Only plain records live in this frame across the jump; what owns memory is the caller's.
int Decode(png_structp png, png_infop info, Source& source, Failure& failure, Image& image,
           SrgbConversion& conversion, std::vector<uint8_t>& samples, std::string& error)
{
    if (setjmp(failure.mJump))
        return 1;
    png_set_read_fn(png, &source, &ReadFromMemory);
    png_set_chunk_malloc_max(png, kMostChunkBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // Palettes, grey under 8 bits and a transparent colour all come out as whole channels; 16-bit
    // samples stay as they are, in the host's order, until the colour is converted.
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t channels = png_get_channels(png, info);
    const uint32_t bits = png_get_bit_depth(png, info);
    const bool alpha = channels == 2 || channels == 4;
    const Format format = channels <= 2 ? (alpha ? Format::kA8L8 : Format::kL8)
                                        : (alpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8);
    // The size is checked before anything of that size is made.
    if (!image.Allocate(format, width, height)) {
        error = SizeRefusal("PNG", width, height);
        return 2;
    }
    if (!conversion.Prepare(ColourOf(png, info), channels, bits, "PNG", error))
        return 2;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (passes > 1) {
        // Interlaced rows fill in over the passes, so every row is held until the last.
        samples.resize(rowBytes * height);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, samples.data() + rowBytes * y, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            conversion.ConvertRow(samples.data() + rowBytes * y, image, y);
    } else {
        samples.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, samples.data(), nullptr);
            conversion.ConvertRow(samples.data(), image, y);
        }
    }
    png_read_end(png, nullptr);
    if (!conversion.Note().empty())
        image.mNote = conversion.Note();
    else if (failure.mProfileWarning[0] != '\0')
        image.mNote = std::string("the PNG file's colour profile is not used (") + failure.mProfileWarning +
                      "): the picture shows as sRGB; save it again with a profile that fits, or without one";
    return 0;
}

} // namespace

bool ReadPng(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "the PNG file cannot be read: " + std::string(data ? "it is not a PNG file" : "no data");
        return false;
    }
    Failure failure{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, &OnError, &OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "the PNG file cannot be read: out of memory";
        return false;
    }
    Source source{data, size, 0};
    SrgbConversion conversion;
    std::vector<uint8_t> samples;
    const int result = Decode(png, info, source, failure, image, conversion, samples, error);
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != 0) {
        image = Image();
        if (result == 1) {
            // A file cut short runs out of picture data: libpng says so in its own words.
            const std::string said = failure.mMessage;
            if (said.find("Not enough") != std::string::npos || said.find("end of") != std::string::npos ||
                said.find("Read Error") != std::string::npos)
                error = "the PNG file is cut short: its picture data ends early (" + said + ")";
            else
                error = "the PNG file cannot be read: " + said;
        }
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
