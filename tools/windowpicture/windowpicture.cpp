// windowpicture grab <window id> <file.png>: writes the pixels the X server holds for a window (what
// the player sees, not what the program reads back from its own buffers) as an opaque picture.
// windowpicture changed <a.png> <b.png>: prints "x y", the centre of the smallest rectangle that holds
// every texel whose colour differs by more than a few levels between two pictures of one size;
// exits 1 when none does.

#include "image/ImageFile.h"
#include "image/PixelFormat.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Colours drawn by one program through two paths (its read-back, the server's copy) may round apart.
constexpr int kChanged = 24;

// The lowest set bit's place and the width of a channel mask, to move a channel to 8 bits.
uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return uint8_t(value * 255 / top);
}

int Grab(const char* windowText, const char* path)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(windowText, &end, 0);
    if (end == windowText || *end != '\0') {
        std::fprintf(stderr, "windowpicture: \"%s\" is not a window id\n", windowText);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "windowpicture: no X display\n");
        return 1;
    }
    const Window window = Window(id);
    XWindowAttributes attributes;
    XImage* picture = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
        picture = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                            ZPixmap);
    if (picture == nullptr) {
        std::fprintf(stderr, "windowpicture: window %s cannot be read\n", windowText);
        XCloseDisplay(display);
        return 1;
    }
    const uint32_t width = uint32_t(attributes.width), height = uint32_t(attributes.height);
    // Blue, green, red, alpha: the order the picture writers take.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(picture, int(x), int(y));
            uint8_t* texel = &texels[(size_t(y) * width + x) * 4];
            texel[0] = Channel(pixel, picture->blue_mask);
            texel[1] = Channel(pixel, picture->green_mask);
            texel[2] = Channel(pixel, picture->red_mask);
            texel[3] = 0xFF;
        }
    }
    XDestroyImage(picture);
    XCloseDisplay(display);

    image::ImageView view;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!view.SetPackedLevels(gfx::Format::kA8R8G8B8, width, height, 1, texels.data(), texels.size()) ||
        !image::WriteImage(image::FileKind::kPng, view, bytes, error)) {
        std::fprintf(stderr, "windowpicture: the picture cannot be encoded: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "windowpicture: %s cannot be written\n", path);
        return 1;
    }
    return 0;
}

bool Load(const char* path, image::Image& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image::ImageView view;
    image::ImageInfo info;
    std::string error;
    if (bytes.empty() || !image::ReadImage(bytes.data(), bytes.size(), picture, view, info, error) ||
        picture.mFormat != gfx::Format::kA8R8G8B8) {
        std::fprintf(stderr, "windowpicture: %s is not a colour picture this tool reads %s\n", path, error.c_str());
        return false;
    }
    if (const std::string note = image::PictureNoteLine(path, info); !note.empty())
        std::fprintf(stderr, "windowpicture: %s\n", note.c_str());
    return true;
}

int Changed(const char* first, const char* second)
{
    image::Image a, b;
    if (!Load(first, a) || !Load(second, b))
        return 2;
    if (a.mWidth != b.mWidth || a.mHeight != b.mHeight) {
        std::fprintf(stderr, "windowpicture: %ux%u against %ux%u\n", a.mWidth, a.mHeight, b.mWidth, b.mHeight);
        return 2;
    }
    uint32_t left = a.mWidth, top = a.mHeight, right = 0, bottom = 0;
    for (uint32_t y = 0; y < a.mHeight; ++y) {
        for (uint32_t x = 0; x < a.mWidth; ++x) {
            const size_t at = (size_t(y) * a.mWidth + x) * 4;
            bool differs = false;
            for (size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(int(a.mPixels[at + c]) - int(b.mPixels[at + c])) > kChanged;
            if (differs) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    if (left > right) {
        std::fprintf(stderr, "windowpicture: %s and %s show the same picture\n", first, second);
        return 1;
    }
    std::printf("%u %u\n", (left + right) / 2, (top + bottom) / 2);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (argc == 4 && verb == "grab")
        return Grab(argv[2], argv[3]);
    if (argc == 4 && verb == "changed")
        return Changed(argv[2], argv[3]);
    std::fprintf(stderr, "usage: windowpicture grab <window id> <file.png>\n"
                         "       windowpicture changed <a.png> <b.png>\n");
    return 2;
}
