#pragma once
// What a picture file says about the colour its values stand for, and the one way every reader
// turns those values into the sRGB the renderer shows: through LittleCMS, the colour-management
// library, so that an embedded profile (PNG iCCP, JPEG APP2, BMP version 5), a stated gamma or
// primaries, and the sRGB a file implies by saying nothing are all read alike.

#include "image/Image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

struct Chromaticity {
    double mX = 0;
    double mY = 0;
};

struct ColourSpace {
    // An embedded ICC profile; when present it alone says what the values are.
    std::vector<uint8_t> mProfile;
    // Without a profile: the exponent that turns stored values into light (2.2 for PNG's
    // gAMA 45455); 0 for sRGB's own curve.
    double mGamma = 0;
    // Without a profile: the white point and primaries, when the file states them.
    bool mbPrimaries = false;
    Chromaticity mWhite, mRed, mGreen, mBlue;

    // True when the values are sRGB already, so that nothing need be converted: no profile, and a
    // gamma and primaries (if any) within what files write for sRGB.
    bool IsSrgb() const;
};

// Turns rows of samples, as a decoder leaves them, into a picture's sRGB texels: 1 (grey),
// 2 (grey, alpha), 3 (RGB) or 4 (RGBA) channels of 8 or 16 bits, 16-bit samples in the host's
// byte order. The picture is kA8R8G8B8 or kX8R8G8B8 for colour, kL8 or kA8L8 for grey; alpha is
// copied (scaled to 8 bits). Nothing is converted when the values are sRGB already.
class SrgbConversion {
public:
    SrgbConversion() = default;
    ~SrgbConversion();
    SrgbConversion(const SrgbConversion&) = delete;
    SrgbConversion& operator=(const SrgbConversion&) = delete;

    // False, with why, only for samples no conversion takes. A profile that cannot be used
    // (damaged, cut short, or for other colours than the picture holds) leaves the values as
    // they are, as sRGB, and Note() says why, naming the file's `kind` ("PNG").
    bool Prepare(const ColourSpace& space, uint32_t channels, uint32_t bits, const char* kind, std::string& error);
    // What the console hears of a profile not used; empty when none.
    const std::string& Note() const { return mNote; }
    // Row y of the picture from a row of image.mWidth samples.
    void ConvertRow(const uint8_t* samples, Image& image, uint32_t y);

private:
    // The conversion from the file's colours; empty when made, else why not.
    std::string MakeTransform(const ColourSpace& space);

    uint32_t mChannels = 0;
    uint32_t mBits = 8;
    void* mpContext = nullptr;   // the colour library's, one per conversion (pictures are read on other threads)
    void* mpTransform = nullptr; // null when the values are sRGB already
    std::string mMessage;        // what the colour library said
    std::string mNote;
    std::vector<uint8_t> mColour; // one row of sRGB colour, 3 or 1 bytes a texel
};

} // namespace image
