#pragma once
// The way a camera or phone says its picture is to be turned: the orientation tag of EXIF (1 to 8,
// as TIFF numbers them; 1 is upright), read from a JPEG's APP1 block or a PNG's eXIf chunk, and
// the picture turned to match. A file without the tag, or with a damaged block, is taken upright.

#include "image/Image.h"

#include <cstddef>
#include <cstdint>

namespace image {

// The orientation a TIFF block (EXIF's body) gives; 1 when it gives none.
int ReadTiffOrientation(const uint8_t* tiff, size_t size);
// The orientation of a JPEG file from its first EXIF block before the picture data.
int ReadJpegOrientation(const uint8_t* data, size_t size);
// The orientation of a PNG file from its eXIf chunk before the picture data.
int ReadPngOrientation(const uint8_t* data, size_t size);

// Turns (and mirrors) an uncompressed picture so that it stands as the orientation says; 5 to 8
// swap its width and height. False for a format this cannot turn (the picture is left).
bool ApplyOrientation(Image& image, int orientation);

} // namespace image
