/*
 * Builds a one-row PNG in memory: the caller's sample function supplies the values, and the chunk
 * settings pick the depth, grey or RGB, and the colour chunks. Those chunks are set before
 * png_write_info, because that call writes them ahead of the pixels; the row and the end of the
 * file follow.
 */
#pragma once
// PNG files of a row of texels with the colour chunks a test asks for, written by libpng.

#include "ProfileBytes.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace colourmodel {

// The defaults give 8-bit RGB with no colour chunk; each chunk is switched on by its own field.
struct PngChunks {
    int mBits = 8;
    bool mbGrey = false;
    double mFileGamma = 0; // gAMA when above 0
    bool mbSrgb = false;
    std::vector<uint8_t> mProfile;
};

// One row of `width` texels, sample(x, channel) giving each sample, in a PNG of the chunks asked for.
template <typename Sample>
std::vector<uint8_t> PngOf(const PngChunks& chunks, uint32_t width, Sample sample)
{
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng hands its output over in pieces, so the callback appends each one to the vector
    // behind the io pointer.
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    const int channels = chunks.mbGrey ? 1 : 3;
    png_set_IHDR(png, info, width, 1, chunks.mBits, chunks.mbGrey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunks.mFileGamma > 0)
        png_set_gAMA(png, info, chunks.mFileGamma);
    if (chunks.mbSrgb)
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!chunks.mProfile.empty())
        png_set_iCCP(png, info, "made here", PNG_COMPRESSION_TYPE_BASE, chunks.mProfile.data(),
                     png_uint_32(chunks.mProfile.size()));
    png_write_info(png, info);
    // The depth has to be 8 or 16, since it is turned into whole bytes per sample here.
    std::vector<uint8_t> row(size_t(width) * channels * size_t(chunks.mBits / 8));
    for (uint32_t x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) {
            const uint32_t value = sample(x, c);
            // In 16-bit RGB, texel 2's green sample starts at byte (2 * 3 + 1) * 2 = 14.
            const size_t at = (size_t(x) * channels + c) * size_t(chunks.mBits / 8);
            // PNG stores 16-bit samples high byte first, so 0x1234 goes in as 0x12, 0x34.
            if (chunks.mBits == 16)
                row[at] = uint8_t(value >> 8), row[at + 1] = uint8_t(value);
            else
                row[at] = uint8_t(value);
        }
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

} // namespace colourmodel
