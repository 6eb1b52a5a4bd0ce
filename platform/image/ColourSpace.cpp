/*
 * Turns rows of decoded samples into 8-bit sRGB texels, with LittleCMS doing the colour arithmetic
 * where any is needed. Prepare records the sample layout and, unless the values already count as
 * sRGB, has MakeTransform build a transform from the embedded profile or from the stated gamma and
 * primaries. ConvertRow then fills one row of colour through that transform, or by plain copying
 * when there is none, and lays it out in the picture's byte order with alpha added. Prepare has to
 * succeed once per object before ConvertRow writes anything.
 */
#include "image/ColourSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace image {

namespace {

// The gamma test is on the ratio to this value: 2.3 / 2.2 is 1.045 and passes as sRGB, while 1.8 /
// 2.2 is 0.818 and gets converted.
constexpr double kSrgbDecodingGamma = 2.2;
// Files that mean sRGB state it as gAMA 45455 (1/2.2), near enough: libpng's own threshold.
constexpr double kGammaTolerance = 0.05;
// Allowed separately in x and in y, so a stated white of 0.3150, 0.3300 still matches sRGB's.
constexpr double kChromaticityTolerance = 0.005;
constexpr Chromaticity kSrgbWhite{0.3127, 0.3290}, kSrgbRed{0.64, 0.33}, kSrgbGreen{0.30, 0.60},
    kSrgbBlue{0.15, 0.06};

bool Near(const Chromaticity& a, const Chromaticity& b)
{
    return std::fabs(a.mX - b.mX) <= kChromaticityTolerance && std::fabs(a.mY - b.mY) <= kChromaticityTolerance;
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;
struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// A gamma of 0 selects sRGB's own curve. The result is null when the library cannot build it,
// which both callers check.
Curve MakeCurve(cmsContext context, double gamma)
{
    if (gamma > 0)
        return Curve(cmsBuildGamma(context, gamma));
    // IEC 61966-2-1: the straight start and the 2.4 power after it.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    // Type 4 is linear below the last parameter and a power above it: 0.04045 is where 1/12.92 of
    // the value gives way to the 2.4 power.
    return Curve(cmsBuildParametricToneCurve(context, 4, srgb));
}

// ICC profiles store their numbers big-endian, unlike the BMP fields that Bytes.h reads.
uint32_t BigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Why a profile's own table of tags does not fit it (the colour library reads what it needs of
// such a profile and would convert by a damaged one); empty when every tag lies within.
std::string TagsOutside(const std::vector<uint8_t>& profile)
{
    constexpr size_t kHeaderBytes = 128, kTagBytes = 12;
    if (profile.size() < kHeaderBytes + 4)
        return "it is shorter than a profile's header";
    // The smaller of the size the profile states and the bytes really present, so that a cut-off
    // file and a tag beyond the stated end are both caught.
    const uint64_t size = std::min<uint64_t>(BigEndian32(profile.data()), profile.size());
    const uint64_t count = BigEndian32(profile.data() + kHeaderBytes);
    // Counted in 64 bits, so a huge count cannot wrap round to a small size. Ten tags need 128 + 4
    // + 120 = 252 bytes.
    if (kHeaderBytes + 4 + count * kTagBytes > size)
        return "its table of " + std::to_string(count) + " tags runs past its end";
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* tag = profile.data() + kHeaderBytes + 4 + i * kTagBytes;
        // A tag entry holds a signature, then an offset from the profile's start at byte 4, then a
        // length at byte 8.
        if (uint64_t(BigEndian32(tag + 4)) + BigEndian32(tag + 8) > size)
            return "tag " + std::to_string(i + 1) + " of its " + std::to_string(count) + " lies past its end";
    }
    return std::string();
}

cmsCIExyY XyY(const Chromaticity& c) { return cmsCIExyY{c.mX, c.mY, 1.0}; }

// The profile a file's gamma and primaries describe.
Profile MakeStatedProfile(cmsContext context, const ColourSpace& space, bool grey)
{
    Curve curve = MakeCurve(context, space.mGamma);
    if (!curve)
        return nullptr;
    // Grey has no primaries, so stated ones are ignored here. The white is D50, as in
    // MakeSrgbProfile's grey case, which leaves the curve as the only difference between the two
    // profiles.
    if (grey)
        return Profile(cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve.get()));
    // White and primaries are taken from the file together or not at all; a file that states only
    // a gamma gets sRGB's.
    const bool stated = space.mbPrimaries;
    const cmsCIExyY white = XyY(stated ? space.mWhite : kSrgbWhite);
    const cmsCIExyYTRIPLE primaries = {XyY(stated ? space.mRed : kSrgbRed), XyY(stated ? space.mGreen : kSrgbGreen),
                                       XyY(stated ? space.mBlue : kSrgbBlue)};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &white, &primaries, curves));
}

Profile MakeSrgbProfile(cmsContext context, bool grey)
{
    if (!grey)
        return Profile(cmsCreate_sRGBProfileTHR(context));
    // Gamma 0 asks MakeCurve for sRGB's curve, since the library's ready-made sRGB profile is for
    // RGB only.
    Curve curve = MakeCurve(context, 0);
    return curve ? Profile(cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve.get())) : nullptr;
}

// The names are worded to stand before "colour" in MakeTransform's message, including the
// fallback.
const char* SpaceName(cmsColorSpaceSignature space)
{
    switch (space) {
    case cmsSigRgbData: return "RGB";
    case cmsSigGrayData: return "grey";
    case cmsSigCmykData: return "CMYK";
    case cmsSigLabData: return "Lab";
    case cmsSigXYZData: return "XYZ";
    case cmsSigYCbCrData: return "YCbCr";
    default: return "another kind of";
    }
}

// 16-bit samples to 8 bits, rounded.
uint8_t To8(uint32_t value16) { return uint8_t((value16 * 255 + 32767) / 65535); }

// The index counts samples, not bytes. memcpy reads a 16-bit sample in host order without
// requiring the row to be aligned.
uint32_t Sample(const uint8_t* row, size_t index, uint32_t bits)
{
    if (bits == 8)
        return row[index];
    uint16_t value;
    std::memcpy(&value, row + index * 2, 2);
    return value;
}

bool IsGrey(uint32_t channels) { return channels <= 2; }

// The colour library's first complaint, kept in the string its context carries.
void KeepMessage(cmsContext context, cmsUInt32Number, const char* text)
{
    // The context's user data is the mMessage address that MakeTransform passed in. Later
    // complaints are dropped once one is held.
    auto* message = static_cast<std::string*>(cmsGetContextUserData(context));
    if (message != nullptr && message->empty() && text != nullptr)
        *message = text;
}

cmsContext AsContext(void* context) { return static_cast<cmsContext>(context); }

} // namespace

bool ColourSpace::IsSrgb() const
{
    if (!mProfile.empty())
        return false;
    // A gamma of 0 already means sRGB's curve and skips the ratio test, which it would otherwise
    // fail.
    if (mGamma != 0 && std::fabs(mGamma / kSrgbDecodingGamma - 1.0) > kGammaTolerance)
        return false;
    return !mbPrimaries ||
           (Near(mWhite, kSrgbWhite) && Near(mRed, kSrgbRed) && Near(mGreen, kSrgbGreen) && Near(mBlue, kSrgbBlue));
}

SrgbConversion::~SrgbConversion()
{
    // The transform was created inside the context, so it has to go first.
    if (mpTransform != nullptr)
        cmsDeleteTransform(mpTransform);
    if (mpContext != nullptr)
        cmsDeleteContext(AsContext(mpContext));
}


bool SrgbConversion::Prepare(const ColourSpace& space, uint32_t channels, uint32_t bits, const char* kind,
                             std::string& error)
{
    // A nonzero mChannels marks an earlier successful call, so a second Prepare on the same object
    // is refused and cannot overwrite the context and transform it holds.
    if (channels < 1 || channels > 4 || (bits != 8 && bits != 16) || mChannels != 0) {
        error = std::string("the ") + kind + " picture's samples cannot be converted";
        return false;
    }
    mChannels = channels;
    mBits = bits;
    // No context is created on this path; ConvertRow sees a null transform and copies the values.
    if (space.IsSrgb())
        return true;
    // A profile that cannot be used leaves the values as they are, taken as sRGB (as every viewer
    // shows such a file), with a note of why.
    if (const std::string why = MakeTransform(space); !why.empty()) {
        mNote = std::string("the ") + kind + " file's colour profile is not used (" + why +
                "): the picture shows as sRGB; save it again with a profile that fits, or without one";
    }
    return true;
}

// The text returned on failure goes into the brackets of Prepare's note, so it has to read as a
// clause about the profile. Both profiles close on return, as the transform does not need them
// afterwards; the context stays until the destructor, even after a failure.
std::string SrgbConversion::MakeTransform(const ColourSpace& space)
{
    const bool grey = IsGrey(mChannels);
    mpContext = cmsCreateContext(nullptr, &mMessage);
    if (mpContext == nullptr)
        return "the colour library could not start";
    const cmsContext context = AsContext(mpContext);
    cmsSetLogErrorHandlerTHR(context, &KeepMessage);
    Profile input;
    if (!space.mProfile.empty()) {
        if (const std::string outside = TagsOutside(space.mProfile); !outside.empty())
            return "it is damaged: " + outside;
        input.reset(cmsOpenProfileFromMemTHR(context, space.mProfile.data(), cmsUInt32Number(space.mProfile.size())));
        if (!input)
            return "it is damaged: " + (mMessage.empty() ? std::string("it cannot be read") : mMessage);
        // The input format chosen below must match the profile's colour space, so an RGB profile
        // on a grey picture is refused here with a clear reason.
        const cmsColorSpaceSignature holds = cmsGetColorSpace(input.get());
        const cmsColorSpaceSignature needs = grey ? cmsSigGrayData : cmsSigRgbData;
        if (holds != needs)
            return std::string("it is for ") + SpaceName(holds) + " colour but the picture is " + (grey ? "grey" : "RGB");
    } else {
        input = MakeStatedProfile(context, space, grey);
    }
    Profile output = MakeSrgbProfile(context, grey);
    if (!input || !output)
        return mMessage.empty() ? "it cannot be made" : mMessage;
    // Affects only the input format and the flag that turns off the library's optimisations;
    // output is 8 bits either way.
    const bool wide = mBits == 16;
    cmsUInt32Number inFormat = 0;
    switch (mChannels) {
    // The formats with A declare one extra channel, which makes the library step over alpha in the
    // input.
    case 1: inFormat = wide ? TYPE_GRAY_16 : TYPE_GRAY_8; break;
    case 2: inFormat = wide ? TYPE_GRAYA_16 : TYPE_GRAYA_8; break;
    case 3: inFormat = wide ? TYPE_RGB_16 : TYPE_RGB_8; break;
    default: inFormat = wide ? TYPE_RGBA_16 : TYPE_RGBA_8; break;
    }
    // Perceptual, as picture viewers show; a matrix profile (most are) converts the same under
    // every intent. Alpha is not the library's: the rows copy it themselves.
    mpTransform = cmsCreateTransformTHR(context, input.get(), inFormat, output.get(), grey ? TYPE_GRAY_8 : TYPE_RGB_8,
                                        INTENT_PERCEPTUAL, wide ? cmsFLAGS_NOOPTIMIZE : 0);
    if (mpTransform == nullptr)
        return "it is damaged or incomplete: " +
               (mMessage.empty() ? std::string("no conversion to sRGB can be made from it") : mMessage);
    return std::string();
}

// The samples must hold image.mWidth times mChannels values of the prepared depth. Nothing is
// written before a successful Prepare, for a row past the picture, or when grey samples meet a
// colour picture or the reverse.
void SrgbConversion::ConvertRow(const uint8_t* samples, Image& image, uint32_t y)
{
    const bool grey = IsGrey(mChannels);
    const uint32_t outChannels = grey ? 1 : 3;
    const uint32_t width = image.mWidth;
    if (mChannels == 0 || y >= image.mHeight || grey != (image.mFormat == Format::kL8 || image.mFormat == Format::kA8L8))
        return;
    mColour.resize(size_t(width) * outChannels);
    if (mpTransform != nullptr) {
        // The width is a count of pixels, not of bytes.
        cmsDoTransform(mpTransform, samples, mColour.data(), width);
    } else {
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < outChannels; ++c) {
                // Input steps by mChannels and output by outChannels, which drops alpha: with
                // RGBA, green of texel 2 is sample 9 and goes to byte 7.
                const uint32_t value = Sample(samples, size_t(x) * mChannels + c, mBits);
                // To8 maps 65535 to 255 and 32768 to 128.
                mColour[size_t(x) * outChannels + c] = mBits == 8 ? uint8_t(value) : To8(value);
            }
    }
    // Alpha, where there is one, is the last sample of each texel.
    const bool alpha = mChannels == 2 || mChannels == 4;
    const bool keepAlpha = image.mFormat == Format::kA8R8G8B8 || image.mFormat == Format::kA8L8;
    const uint8_t* colour = mColour.data();
    uint8_t* out = image.mPixels.data() + size_t(y) * image.GetPitch();
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t a = 255;
        if (alpha) {
            const uint32_t value = Sample(samples, size_t(x) * mChannels + mChannels - 1, mBits);
            a = mBits == 8 ? uint8_t(value) : To8(value);
        }
        if (grey && keepAlpha) {
            out[x * 2] = colour[x];
            out[x * 2 + 1] = a;
        } else if (grey) {
            out[x] = colour[x];
        } else {
            // Colour is stored blue first, while mColour holds red first. A picture without alpha
            // gets 255 in the fourth byte even if the samples carried alpha.
            out[x * 4] = colour[x * 3 + 2];
            out[x * 4 + 1] = colour[x * 3 + 1];
            out[x * 4 + 2] = colour[x * 3];
            out[x * 4 + 3] = keepAlpha ? a : 255;
        }
    }
}

} // namespace image
