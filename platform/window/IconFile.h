#pragma once
// Icon files (".ico"): the directory of images and their decoding to RGBA pixels for
// Window::SetIcon. Images are device-independent bitmaps of 1, 4, 8, 24 or 32 bits with their
// transparency mask, or PNG. Every size and offset is checked against the data; damaged files give
// false and a reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct IconImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top first
};

class IconFile {
public:
    bool Parse(const uint8_t* data, size_t size, std::string* error = nullptr);
    int GetImageCount() const { return static_cast<int>(mEntries.size()); }
    bool Decode(int index, IconImage& out, std::string* error = nullptr) const;
    // The image whose width is nearest `size` (the larger colour depth among equals), as the system
    // picks its large (32) and small (16) icons.
    bool DecodeClosest(int size, IconImage& out, std::string* error = nullptr) const;

private:
    struct Entry {
        int width, height, bitCount;
        uint32_t offset, length;
    };
    bool DecodeBitmap(const Entry& e, IconImage& out, std::string* error) const;
    bool DecodePng(const Entry& e, IconImage& out, std::string* error) const;

    std::vector<uint8_t> mData;
    std::vector<Entry> mEntries;
};

}  // namespace platform
