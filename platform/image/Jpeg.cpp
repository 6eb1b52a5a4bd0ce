#include "image/Jpeg.h"

#include "image/ColourSpace.h"
#include "image/ExifOrientation.h"
#include "image/Stop.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace image {

namespace {

// libjpeg reports a fatal error by calling back; the call jumps back to the reader, whose frame
// holds only plain records between the jump's set-up and the jump.
struct ErrorManager {
    jpeg_error_mgr mBase;
    std::jmp_buf mJump;
    char mMessage[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->mBase.format_message(info, manager->mMessage);
    std::longjmp(manager->mJump, 1);
}

// Warnings (a file cut short reads on as grey) are counted, and the reader refuses the picture.
void OnMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (manager->mBase.num_warnings++ == 0)
        manager->mBase.format_message(info, manager->mMessage);
}

void InstallErrors(ErrorManager& manager)
{
    jpeg_std_error(&manager.mBase);
    manager.mBase.error_exit = &OnError;
    manager.mBase.emit_message = &OnMessage;
    manager.mMessage[0] = '\0';
}

// What owns memory lives in the caller's frame: a jump out of libjpeg skips this one's destructors.
struct Holdings {
    ColourSpace mSpace;
    SrgbConversion mConversion;
    std::vector<uint8_t> mRow;
    std::string mWhy;
};

// The embedded ICC profile (APP2 blocks, in as many pieces as it needs) into space; pieces that
// do not fit together are no profile, and *why says so. libjpeg warns of them, which is not the
// picture's damage.
void TakeProfile(jpeg_decompress_struct& info, ColourSpace& space, std::string* why)
{
    // A profile travels in at most 255 pieces, each numbered in one byte: one in more pieces
    // cannot be put back together, however whole each piece is.
    constexpr unsigned kMostPieces = 255;
    constexpr size_t kIccTag = 14;  // "ICC_PROFILE\0", the piece's number and the count
    unsigned pieces = 0;
    size_t bytes = 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 2 && marker->data_length >= kIccTag &&
            std::memcmp(marker->data, "ICC_PROFILE", 12) == 0) {
            ++pieces;
            bytes += marker->data_length - kIccTag;
        }
    if (pieces > kMostPieces) {
        *why = "the JPEG file's colour profile is not used (its " + std::to_string(bytes) + " bytes come in " +
               std::to_string(pieces) + " pieces, and a JPEG file holds a profile in 255 at most): the picture "
               "shows as sRGB; save it again with a smaller profile, or without one";
        return;
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    const long warnings = info.err->num_warnings;
    if (jpeg_read_icc_profile(&info, &profile, &length) && profile != nullptr)
        space.mProfile.assign(profile, profile + length);
    std::free(profile);
    if (info.err->num_warnings > warnings) {
        info.err->num_warnings = warnings;
        *why = "the JPEG file's colour profile is not used (its pieces are damaged or missing): the picture "
               "shows as sRGB; save it again with a profile that fits, or without one";
    }
}

// 0 on success, 1 when libjpeg failed (message in manager), 2 for a picture this reader refuses
// (why in holdings, or in manager's message).
int Decode(const uint8_t* data, size_t size, Image& image, ErrorManager& manager, Holdings& holdings)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof(info));
    info.err = &manager.mBase;
    if (setjmp(manager.mJump)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    if (!grey && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) {
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        std::snprintf(manager.mMessage, sizeof manager.mMessage, "%s",
                      cmyk ? "the JPEG picture is in CMYK colour (as print work saves it), which is not read: save it "
                             "as RGB"
                           : "the JPEG picture's colour space is not read: save it as RGB or grey");
        jpeg_destroy_decompress(&info);
        return 2;
    }
    TakeProfile(info, holdings.mSpace, &image.mNote);
    const bool profiled = !holdings.mSpace.mProfile.empty();
    info.out_color_space = grey ? JCS_GRAYSCALE : profiled ? JCS_RGB : JCS_EXT_BGRX;
    // The rows grow as they are decoded: a stop is seen at the next row, not after a fill of them all.
    if (!image.Reserve(grey ? Format::kL8 : Format::kX8R8G8B8, info.image_width, info.image_height)) {
        std::snprintf(manager.mMessage, sizeof manager.mMessage, "%s",
                      SizeRefusal("JPEG", info.image_width, info.image_height).c_str());
        jpeg_destroy_decompress(&info);
        return 2;
    }
    if (profiled && !holdings.mConversion.Prepare(holdings.mSpace, grey ? 1 : 3, 8, "JPEG", holdings.mWhy)) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    jpeg_start_decompress(&info);
    const uint32_t pitch = image.GetPitch();
    if (profiled)
        holdings.mRow.resize(size_t(info.output_width) * info.output_components);
    while (info.output_scanline < info.output_height) {
        if (StopAsked()) {
            std::snprintf(manager.mMessage, sizeof manager.mMessage, "%s", "the reading was stopped");
            jpeg_destroy_decompress(&info);
            return 2;
        }
        const uint32_t y = info.output_scanline;
        image.mPixels.resize(size_t(y + 1) * pitch);
        JSAMPROW row = profiled ? holdings.mRow.data() : image.mPixels.data() + size_t(y) * pitch;
        jpeg_read_scanlines(&info, &row, 1);
        if (profiled)
            holdings.mConversion.ConvertRow(holdings.mRow.data(), image, y);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (profiled && !holdings.mConversion.Note().empty())
        image.mNote = holdings.mConversion.Note();
    // BGRX leaves the fourth byte as libjpeg likes; the format says opaque.
    if (!grey)
        for (size_t i = 3; i < image.mPixels.size(); i += 4)
            image.mPixels[i] = 0xFF;
    return 0;
}

// The compressed bytes in a block libjpeg made with malloc, or null.
int Encode(const Image& image, int quality, unsigned char** buffer, unsigned long* size, ErrorManager& manager)
{
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof(info));
    info.err = &manager.mBase;
    if (setjmp(manager.mJump)) {
        jpeg_destroy_compress(&info);
        return 1;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = image.mWidth;
    info.image_height = image.mHeight;
    const bool grey = image.mFormat == Format::kL8;
    info.input_components = grey ? 1 : 4;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const uint32_t pitch = image.GetPitch();
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.mPixels.data()) + size_t(info.next_scanline) * pitch;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 0;
}

} // namespace

bool ReadJpeg(const uint8_t* data, size_t size, Image& image, std::string& error)
{
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        error = "not a JPEG file";
        return false;
    }
    ErrorManager manager;
    InstallErrors(manager);
    Holdings holdings;
    int result = Decode(data, size, image, manager, holdings);
    if (result == 0 && manager.mBase.num_warnings > 0)
        result = 1;
    if (result == 1 && std::strstr(manager.mMessage, "Premature end") != nullptr)
        error = std::string("the JPEG file is cut short: its picture data ends early (") + manager.mMessage + ")";
    else if (result == 1)
        error = std::string("the JPEG file cannot be read: ") + manager.mMessage;
    else if (result == 2)
        error = holdings.mWhy.empty() ? std::string(manager.mMessage) : holdings.mWhy;
    if (result != 0) {
        image = Image();
        return false;
    }
    // Phones store the sensor's rows and say in EXIF how the picture stands.
    ApplyOrientation(image, ReadJpegOrientation(data, size));
    return true;
}

bool WriteJpeg(const Image& image, int quality, std::vector<uint8_t>& out, std::string& error)
{
    if (image.mFormat != Format::kA8R8G8B8 && image.mFormat != Format::kX8R8G8B8 && image.mFormat != Format::kL8) {
        error = std::string("a JPEG file is not written from ") + FormatName(image.mFormat);
        return false;
    }
    ErrorManager manager;
    InstallErrors(manager);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int result = Encode(image, quality < 1 ? 1 : quality > 100 ? 100 : quality, &buffer, &size, manager);
    if (result == 0)
        out.assign(buffer, buffer + size);
    else
        error = std::string("the JPEG file cannot be made: ") + manager.mMessage;
    std::free(buffer);
    return result == 0;
}

} // namespace image
