#pragma once
// Picture files of every kind the layer knows, told apart by their first bytes (TGA, which has
// no magic number, by a header that makes sense).

#include "image/Image.h"

#include <string>
#include <vector>

namespace image {

enum class FileKind : uint32_t { kUnknown, kBmp, kJpeg, kTga, kPng, kDds };

FileKind DetectFileKind(const uint8_t* data, size_t size);
// "bmp", "jpg", "tga", "png", "dds"; null for kUnknown.
const char* FileKindExtension(FileKind kind);

struct ImageInfo {
    FileKind mKind = FileKind::kUnknown;
    Format mFormat = Format::kUnknown; // the picture's format (DDS: as stored)
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mLevelCount = 0;
    // What the reader read past (Image::mNote), for the console line that names the file.
    std::string mNote;
};

// A DDS file is only looked at (the view points into data); any other kind is decoded into
// storage, which the view then points into. False, with error saying why, for anything else or
// anything damaged.
bool ReadImage(const uint8_t* data, size_t size, Image& storage, ImageView& view, ImageInfo& info,
               std::string& error);
// The one line every reader of a picture file gives for what its reader read past (a colour
// profile not used, the values shown as sRGB): `"name": note`; empty when there is nothing to say.
std::string PictureNoteLine(const std::string& name, const ImageInfo& info);

// The header alone where the kind allows it (DDS), else as ReadImage.
bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& info, std::string& error);

// DDS files keep the view's format and levels; the others get level 0 as colour (with alpha
// where the format has it) or grey.
bool WriteImage(FileKind kind, const ImageView& view, std::vector<uint8_t>& out, std::string& error);

} // namespace image
