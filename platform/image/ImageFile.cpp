/*
 * Sorts picture data by its first bytes to the reader for its kind, and hands a view to the writer
 * of a chosen kind. ReadImage switches on what DetectFileKind finds and fills the info from the
 * resulting view; ReadImageInfo goes the same way except for DDS, where the header is enough. On
 * the way out a DDS file takes the view as it is, while the other writers get level 0 repacked by
 * PlainLevel.
 */
#include "image/ImageFile.h"

#include "image/Bmp.h"
#include "image/Bytes.h"
#include "image/Dds.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/Tga.h"

#include <cstring>

namespace image {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kJpegQuality = 90;

// Level 0 of a view as 32-bit colour, or grey for the grey formats (the PNG writer keeps those).
Image PlainLevel(const ImageView& view, bool keepGrey)
{
    // DXT1 becomes A8R8G8B8, since HasAlpha counts it; V8U8 becomes X8R8G8B8.
    Format target = HasAlpha(view.mFormat) ? Format::kA8R8G8B8 : Format::kX8R8G8B8;
    if (keepGrey && (view.mFormat == Format::kL8 || view.mFormat == Format::kA8L8))
        target = view.mFormat;
    Image image;
    if (!image.Allocate(target, view.mWidth, view.mHeight))
        return image;
    const ImageLevel& level = view.mLevels[0];
    // With no change of format the bytes are copied row by row, since the view's rows may lie
    // further apart than the image's.
    if (target == view.mFormat) {
        for (uint32_t y = 0; y < view.mHeight; ++y)
            std::memcpy(image.mPixels.data() + size_t(y) * image.GetPitch(), level.mpData + size_t(y) * level.mPitch,
                        image.GetPitch());
        return image;
    }
    // The whole level is held as floats between the two steps: 1024x1024 texels take 4194304
    // floats, or 16 MB.
    std::vector<float> texels(size_t(view.mWidth) * view.mHeight * 4);
    DecodeTexels(view.mFormat, level.mpData, level.mPitch, view.mWidth, view.mHeight, texels.data());
    EncodeTexels(target, texels.data(), view.mWidth, view.mHeight, image.mPixels.data(), image.GetPitch());
    return image;
}

} // namespace

FileKind DetectFileKind(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return FileKind::kUnknown;
    // Each test looks at the size first, so data shorter than a signature is not read past its
    // end.
    if (size >= 4 && LoadU32(data) == kDdsMagic)
        return FileKind::kDds;
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return FileKind::kPng;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return FileKind::kJpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return FileKind::kBmp;
    if (LooksLikeTga(data, size))
        return FileKind::kTga;
    return FileKind::kUnknown;
}

const char* FileKindExtension(FileKind kind)
{
    switch (kind) {
    case FileKind::kBmp: return "bmp";
    case FileKind::kJpeg: return "jpg";
    case FileKind::kTga: return "tga";
    case FileKind::kPng: return "png";
    case FileKind::kDds: return "dds";
    default: return nullptr;
    }
}

bool ReadImage(const uint8_t* data, size_t size, Image& storage, ImageView& view, ImageInfo& info, std::string& error)
{
    // Cleared first, so after a failure info holds the kind that was found and defaults for the
    // rest.
    info = ImageInfo();
    info.mKind = DetectFileKind(data, size);
    bool ok = false;
    switch (info.mKind) {
    case FileKind::kDds:
        ok = ReadDds(data, size, view, error);
        break;
    case FileKind::kPng:
        ok = ReadPng(data, size, storage, error);
        break;
    case FileKind::kJpeg:
        ok = ReadJpeg(data, size, storage, error);
        break;
    case FileKind::kBmp:
        ok = ReadBmp(data, size, storage, error);
        break;
    case FileKind::kTga:
        ok = ReadTga(data, size, storage, error);
        break;
    case FileKind::kUnknown:
        error = "not a picture file of a known kind";
        return false;
    }
    if (!ok)
        return false;
    // ReadDds has set the view itself; the other readers fill only storage.
    if (info.mKind != FileKind::kDds)
        view = storage.View();
    info.mFormat = view.mFormat;
    info.mWidth = view.mWidth;
    info.mHeight = view.mHeight;
    info.mLevelCount = view.mLevelCount;
    info.mNote = storage.mNote;
    return true;
}

std::string PictureNoteLine(const std::string& name, const ImageInfo& info)
{
    return info.mNote.empty() ? std::string() : "\"" + name + "\": " + info.mNote;
}

bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& info, std::string& error)
{
    if (DetectFileKind(data, size) == FileKind::kDds) {
        info = ImageInfo();
        info.mKind = FileKind::kDds;
        return ReadDdsHeader(data, size, info.mFormat, info.mWidth, info.mHeight, info.mLevelCount, error);
    }
    // The picture is decoded in full and dropped on return; info keeps plain values and a string,
    // nothing that points into it.
    Image storage;
    ImageView view;
    return ReadImage(data, size, storage, view, info, error);
}

bool WriteImage(FileKind kind, const ImageView& view, std::vector<uint8_t>& out, std::string& error)
{
    // The level count is tested before the first level is looked at.
    if (view.mLevelCount == 0 || view.mLevels[0].mpData == nullptr || !IsKnownFormat(view.mFormat)) {
        error = "there is no picture to write";
        return false;
    }
    switch (kind) {
    case FileKind::kDds:
        return WriteDds(view, out, error);
    case FileKind::kPng:
        return WritePng(PlainLevel(view, true), out, error);
    case FileKind::kJpeg:
        // Only L8 stays grey here: WriteJpeg refuses A8L8, so that format goes through A8R8G8B8
        // and loses its alpha in the writer.
        return WriteJpeg(PlainLevel(view, view.mFormat == Format::kL8), kJpegQuality, out, error);
    case FileKind::kBmp:
        // Grey is widened to colour for BMP and TGA: L8 arrives as X8R8G8B8, A8L8 as A8R8G8B8.
        return WriteBmp(PlainLevel(view, false), out, error);
    case FileKind::kTga:
        return WriteTga(PlainLevel(view, false), out, error);
    case FileKind::kUnknown:
        break;
    }
    error = "no writer for that kind of picture file";
    return false;
}

} // namespace image
