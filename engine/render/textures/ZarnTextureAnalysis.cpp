// The classification of a texture's alpha (none, alpha test, alpha blend) and of its colour,
// each computed once and kept in the texture.

#include "render/textures/ZarnTexture.h"

#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/TextureCopy.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

using namespace gfx;

namespace {

// Each bin spans 32 alpha values, 0..31 in the first and 224..255 in the last. The division by 32
// in ComputeAlphaMode depends on this count, since 255 / 32 = 7 has to be a valid index.
constexpr int kAlphaBins = 8;
constexpr int kSoftDifference = 20;   // neighbours closer than this do not count
constexpr int kSharpDifference = 100; // a first differing neighbour beyond this makes a sharp edge

const Format kAlphaFormats[] = {Format::kA8R8G8B8, Format::kA8B8G8R8, Format::kA8,   Format::kA8L8,
                                Format::kDXT2,     Format::kDXT3,     Format::kDXT4, Format::kDXT5};
const Format kColourFormats[] = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kDXT1, Format::kDXT2,
                                 Format::kDXT3,     Format::kDXT4,     Format::kDXT5};

} // namespace

// Hands out level 0 by one of two routes: the plain 32-bit formats are locked in place and leave
// owned null, while the other listed formats are converted into a scratch copy returned in owned.
// After a non-null result the caller must pass owned to UnlockArgb, which tells the routes apart
// by it. A null result leaves nothing locked and nothing to release.
const uint8_t* ZarnTexture::LockAsArgb(gfx::Texture*& owned, uint32_t& pitch, const Format* formats, int formatCount)
{
    SettleImage();
    owned = nullptr;
    if (mpD3DTexture == nullptr || !mpD3DTexture->HasMemory())
        return nullptr;
    const Format format = mpD3DTexture->GetFormat();
    bool listed = false;
    for (int i = 0; i < formatCount; ++i)
        listed = listed || formats[i] == format;
    if (!listed)
        return nullptr;
    // A8B8G8R8 keeps alpha in the same byte, which is all the alpha pass reads.
    if (format == Format::kA8R8G8B8 || format == Format::kX8R8G8B8 || format == Format::kA8B8G8R8) {
        LockedRect locked;
        if (mpD3DTexture->LockRect(0, locked, LockFlag::kReadOnly) != Result::kOk)
            return nullptr;
        pitch = locked.mPitch;
        return locked.mpBits;
    }
    if (!TextureDevice::IsLoose() && !TextureDevice::Get("ZarnTexture::ComputeAlphaMode"))
        return nullptr;
    if (TextureDevice::CreateFitted(mpD3DTexture->GetWidth(), mpD3DTexture->GetHeight(), 1, 0, Format::kA8R8G8B8,
                                    Pool::kScratch, &owned) != Result::kOk)
        return nullptr;
    if (LoadLevelFromLevel(*owned, 0, *mpD3DTexture, 0, TextureFilter::kNone) != Result::kOk) {
        owned->Release();
        owned = nullptr;
        return nullptr;
    }
    pitch = image::RowPitch(Format::kA8R8G8B8, owned->GetWidth());
    return owned->GetLevelData(0);
}

void ZarnTexture::UnlockArgb(gfx::Texture* owned)
{
    if (owned)
        owned->Release();
    else if (mpD3DTexture)
        mpD3DTexture->UnlockRect(0);
}

// Combines a histogram of the alpha values with a count of sharp alpha edges. A result worked out
// from texels is kept in mAlphaMode and returned at once by later calls; the early answers are not
// kept, so a later call looks again.
int32_t ZarnTexture::ComputeAlphaMode()
{
    if (mAlphaMode != eTxAlphaUnkown)
        return mAlphaMode;
    if (mpD3DTexture == nullptr)
        return eTxAlphaUnkown;
    gfx::Texture* owned = nullptr;
    uint32_t pitch = 0;
    const uint8_t* texels = LockAsArgb(owned, pitch, kAlphaFormats, int(std::size(kAlphaFormats)));
    if (texels == nullptr)
        return eTxNoAlpha; // no alpha to look at: answered, not kept
    const int width = int(mpD3DTexture->GetWidth()), height = int(mpD3DTexture->GetHeight());
    static const int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    uint32_t bins[kAlphaBins] = {};
    uint32_t edges = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int alpha = GetAlphaAt(x, y, uint32_t(width), uint32_t(height), texels, pitch);
            ++bins[alpha / 32];
            // The first neighbour differing by more than 20 settles the texel, so a texel adds at
            // most one edge. With alpha 255, a first differing neighbour of 200 ends the search
            // uncounted, even if a later one is 0. Neighbours beyond the border are clamped by
            // GetAlphaAt to the nearest border texel.
            for (const auto& n : kNeighbours) {
                const int difference =
                    std::abs(alpha - GetAlphaAt(x + n[0], y + n[1], uint32_t(width), uint32_t(height), texels, pitch));
                if (difference > kSoftDifference) {
                    if (difference > kSharpDifference)
                        ++edges;
                    break;
                }
            }
        }
    }
    UnlockArgb(owned);
    const double count = double(width) * double(height);
    int filledBins = 0;
    // A bin counts as filled above one percent of the texels: at 64x64 that takes 41 of 4096, so a
    // few stray values do not matter.
    for (uint32_t bin : bins)
        filledBins += double(bin) > 0.01 * count ? 1 : 0;
    // The order decides: many edges (205 or more at 64x64) or three filled bins mean a gradual
    // alpha, and what is left with at least 11 edges is a cut-out.
    if (double(edges) / count > 0.05 || filledBins > 2)
        mAlphaMode = eTxAlphaBlend;
    else if (edges >= 11)
        mAlphaMode = eTxAlphaTest;
    else if (filledBins == 1 && bins[0] == 0 && bins[kAlphaBins - 1] == 0)
        mAlphaMode = eTxAlphaBlend;
    else
        mAlphaMode = eTxNoAlpha;
    ConsoleLine(2, nullptr) << "\"" << mName << "\" : Computed alpha mode " << mAlphaMode;
    return mAlphaMode;
}

int32_t ZarnTexture::ComputeColorMode()
{
    if (mColorMode != eTxColorUnknown || mpD3DTexture == nullptr)
        return mColorMode;
    // Asked before the texels are locked, because it locks and unlocks level 0 itself.
    const int32_t alphaMode = ComputeAlphaMode();
    gfx::Texture* owned = nullptr;
    uint32_t pitch = 0;
    const uint8_t* texels = LockAsArgb(owned, pitch, kColourFormats, int(std::size(kColourFormats)));
    if (texels == nullptr)
        return eTxColorFull;
    const uint32_t width = mpD3DTexture->GetWidth(), height = mpD3DTexture->GetHeight();
    double spread = 0.0, alphaOff = 0.0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* t = texels + size_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x, t += 4) {
            const double b = t[0] / 255.0, g = t[1] / 255.0, r = t[2] / 255.0, a = t[3] / 255.0;
            const double grey = (r + g + b) / 3.0;
            // Distance of the colour from its own grey: 0 for any grey, about 0.82 for pure red.
            spread += std::sqrt((r - grey) * (r - grey) + (g - grey) * (g - grey) + (b - grey) * (b - grey));
            alphaOff += std::fabs(a - grey);
        }
    }
    UnlockArgb(owned);
    const double count = double(width) * double(height);
    if (spread / count >= 0.1)
        mColorMode = eTxColorFull;
    else if (alphaMode != eTxNoAlpha && alphaOff / count < 0.1)
        mColorMode = eTxColorGreyAlpha;
    else
        mColorMode = eTxColorGrey;
    return mColorMode;
}
