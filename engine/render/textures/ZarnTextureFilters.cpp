// The image filters of a ZarnTexture: alpha-aware halving to fit a size, Gaussian blur, edge
// dilation and alpha to grey. Each works on A8R8G8B8 texels, converting the texture first.

#include "render/textures/ZarnTexture.h"

#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Timer.h"

#include "gfx/TextureCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace gfx;

namespace {

// Texels at or below this alpha take no part in an average.
constexpr uint8_t kTransparent = 7;

// The Gaussian of the blur over -kTaps..kTaps.
constexpr int kTaps = 40;

// Level 0 as packed rows (width * 4 bytes each), and back.
void CopyOut(const uint8_t* texels, uint32_t pitch, uint32_t width, uint32_t height, std::vector<uint8_t>& image)
{
    // The image drops any padding at the row ends, so texel (x, y) lies at (y * width + x) * 4
    // whatever the pitch of the locked level is.
    image.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(image.data() + size_t(y) * width * 4, texels + size_t(y) * pitch, size_t(width) * 4);
}

// The image must hold width * height texels for the level that is locked. Bytes between the end of
// a row and the pitch are left as they are.
void CopyIn(const std::vector<uint8_t>& image, uint32_t width, uint32_t height, uint8_t* texels, uint32_t pitch)
{
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(texels + size_t(y) * pitch, image.data() + size_t(y) * width * 4, size_t(width) * 4);
}

// One halving: each texel the per-channel average of the texels of its 2 x 2 block that are not
// transparent, or all zero. A side of 1 stays 1.
void Halve(const std::vector<uint8_t>& source, uint32_t width, uint32_t height, std::vector<uint8_t>& target,
           uint32_t& newWidth, uint32_t& newHeight)
{
    // An odd side loses its last column or row: a width of 5 gives 2, whose blocks cover columns 0
    // to 3, and column 4 enters no average.
    newWidth = std::max(1u, width / 2);
    newHeight = std::max(1u, height / 2);
    // The zero fill is the result for a block with nothing to average, since such a block is not
    // written below.
    target.assign(size_t(newWidth) * newHeight * 4, 0);
    for (uint32_t y = 0; y < newHeight; ++y) {
        for (uint32_t x = 0; x < newWidth; ++x) {
            uint32_t sum[4] = {}, count = 0;
            // The limits against height and width matter for a side of 1: with height 1 the bound
            // is min(2, 1), so one row is read instead of running past the image.
            for (uint32_t sy = 2 * y; sy < std::min(2 * y + 2, height); ++sy) {
                for (uint32_t sx = 2 * x; sx < std::min(2 * x + 2, width); ++sx) {
                    const uint8_t* t = source.data() + (size_t(sy) * width + sx) * 4;
                    // Skipped texels also leave the divisor. Two texels of alpha 255 beside two of
                    // alpha 0 give alpha 255, not 127, and the colour hidden under the clear ones
                    // does not bleed into the edge.
                    if (t[3] <= kTransparent)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += t[c];
                    ++count;
                }
            }
            uint8_t* out = target.data() + (size_t(y) * newWidth + x) * 4;
            // Testing count here prevents a division by zero. The quotient is cut, not rounded: a
            // sum of 511 over 2 texels gives 255.
            for (int c = 0; count != 0 && c < 4; ++c)
                out[c] = uint8_t(sum[c] / count);
        }
    }
}

// Expects a value of 0 or more. The cap comes before the cast because 255 + 0.5 or a slight float
// overshoot must not leave the range of a byte; 140.6 becomes 141.
uint8_t RoundedByte(float value) { return uint8_t(std::min(value + 0.5f, 255.0f)); }

// One blur pass from source into target: each texel the weighted average of the taps within
// halfWidth along the step (a row for 1, a column for width) that are not transparent; a texel
// with none keeps its bytes. Columns are swept a row at a time, so both passes read in order.
void BlurPass(const uint8_t* source, uint8_t* target, uint32_t width, uint32_t height, const float* weights,
              int halfWidth, bool alongColumns)
{
    // One running sum per channel and one weight total per column, used by the column pass alone.
    // Source and target must be different buffers, because later texels still read the unblurred
    // neighbours.
    std::vector<float> sums(size_t(width) * 4), totals(width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = source + size_t(y) * width * 4;
        uint8_t* out = target + size_t(y) * width * 4;
        if (alongColumns) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            std::fill(totals.begin(), totals.end(), 0.0f);
            for (int i = -halfWidth; i <= halfWidth; ++i) {
                const int64_t sy = int64_t(y) + i;
                if (sy < 0 || sy >= int64_t(height))
                    continue;
                // weights points at the centre of the table, so indices from -halfWidth to
                // halfWidth are valid.
                const float w = weights[i];
                const uint8_t* tap = source + size_t(sy) * width * 4;
                for (uint32_t x = 0; x < width; ++x, tap += 4) {
                    if (tap[3] <= kTransparent)
                        continue;
                    float* s = &sums[size_t(x) * 4];
                    s[0] += w * tap[0], s[1] += w * tap[1], s[2] += w * tap[2], s[3] += w * tap[3];
                    totals[x] += w;
                }
            }
            // Dividing by the weights that took part keeps the brightness level at the image
            // border and beside transparent texels, so the table need not add up to 1.
            for (uint32_t x = 0; x < width; ++x) {
                const float* s = &sums[size_t(x) * 4];
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = totals[x] > 0.0f ? RoundedByte(s[c] / totals[x]) : row[x * 4 + c];
            }
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            float s[4] = {}, total = 0.0f;
            // The tap range is cut at the row's ends up front: at x = 3 with a half-width of 10 it
            // starts at -3, and at the last texel it ends at 0.
            const int from = -std::min<int>(halfWidth, int(x));
            const int to = std::min<int>(halfWidth, int(width - 1 - x));
            for (int i = from; i <= to; ++i) {
                const uint8_t* tap = row + (int64_t(x) + i) * 4;
                if (tap[3] <= kTransparent)
                    continue;
                const float w = weights[i];
                s[0] += w * tap[0], s[1] += w * tap[1], s[2] += w * tap[2], s[3] += w * tap[3];
                total += w;
            }
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = total > 0.0f ? RoundedByte(s[c] / total) : row[x * 4 + c];
        }
    }
}

} // namespace

bool ZarnTexture::ShrinkToFit(uint32_t maxWidth, uint32_t maxHeight)
{
    SettleImage();
    static const char* const kOperation = "ZarnTexture::ShrinkToFit";
    // Halving stops at a side of 1, so a limit of 0 could not be met and the loop below would not
    // end.
    if (maxWidth == 0 || maxHeight == 0) {
        ConsoleLine(0, "Render") << kOperation << ": \"" << mName << "\" cannot fit " << maxWidth << "x" << maxHeight;
        return false;
    }
    if (mpD3DTexture == nullptr)
        return false;
    // A texture that fits already counts as success and keeps its format, since this comes before
    // the conversion.
    if (mpD3DTexture->GetWidth() <= maxWidth && mpD3DTexture->GetHeight() <= maxHeight)
        return true;
    // Any format is read as 32-bit texels, never a compressed level as if it were one.
    if (!ConvertForProcessing(Format::kA8R8G8B8, kOperation))
        return false;
    uint32_t width = mpD3DTexture->GetWidth(), height = mpD3DTexture->GetHeight(), pitch = 0;
    std::vector<uint8_t> image, halved;
    {
        const uint8_t* texels = Lock(0, pitch);
        if (texels == nullptr)
            return false;
        CopyOut(texels, pitch, width, height, image);
        Unlock(0);
    }
    // Both sides are halved even when one is too large: 1024 x 256 held to 256 x 256 ends at 256 x
    // 64. The result can also land well under the limit, as 1024 held to 300 gives 256.
    while (width > maxWidth || height > maxHeight) {
        // Passing width and height as both input and output works because the inputs are taken by
        // value before the references are written.
        Halve(image, width, height, halved, width, height);
        image.swap(halved);
    }
    // As in Direct3D, a level count of 0 asks for the full chain, so a texture that had mip levels
    // gets room for them again.
    gfx::Texture* made = TextureDevice::MakeTexture(kOperation, width, height, mNumMipLevels < 2 ? 1 : 0, 0,
                                                    Format(uint32_t(mD3DFormat)), Pool::kManaged);
    LockedRect locked;
    // CopyIn writes four bytes per texel, so a texture made in another format is refused. Until
    // TakeProcessed the current texture stays in place, and a failure here has just the new one to
    // release.
    if (made == nullptr || made->GetFormat() != Format::kA8R8G8B8 || made->LockRect(0, locked) != Result::kOk) {
        if (made != nullptr)
            made->Release();
        return false;
    }
    CopyIn(image, width, height, locked.mpBits, locked.mPitch);
    made->UnlockRect(0);
    TakeProcessed(made);
    return true;
}

bool ZarnTexture::Blur(float radius)
{
    static const char* const kOperation = "ZarnTexture::Blur";
    if (!IsUsableNumber(radius, kOperation, "radius"))
        return false;
    // A radius too small to show, or below zero, reports false like a missing texture: the result
    // tells whether the image was blurred.
    if (radius < 0.01f || mpD3DTexture == nullptr)
        return false;
    const uint64_t start = Timer::ReadCycleCounter();
    const double sigma = 20.0 * double(radius);
    float table[2 * kTaps + 1];
    int first = 2 * kTaps + 1; // from the -kTaps end: the first tap that counts
    for (int i = -kTaps; i <= kTaps; ++i) {
        // The normal density at distance i. A wider sigma lowers the peak, so fewer weights may
        // pass the threshold even though the curve is flatter.
        const double weight = std::exp(-double(i) * i / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * M_PI));
        table[i + kTaps] = float(weight);
        // The weights rise towards the centre, so the first one above 0.001 marks the reach on
        // both sides. Radius 0.1 gives sigma 2: the weight at -7 is about 0.0004 and at -6 about
        // 0.002, so first is 34 and the half-width 6.
        if (weight > 0.001 && first > 2 * kTaps)
            first = i + kTaps;
    }
    const int halfWidth = kTaps - first;
    ConsoleLine(2, "Render") << "Blur: \"" << mName << "\" radius " << double(radius) << ", half-width " << halfWidth;
    // If no weight passes, first stays 81 and the half-width is -41, which is refused here as
    // well. Testing the width before converting leaves the format alone when there is nothing to
    // blur.
    if (halfWidth < 2 || !ConvertForProcessing(Format::kA8R8G8B8, kOperation))
        return false;
    uint32_t pitch = 0;
    uint8_t* texels = Lock(0, pitch);
    if (texels == nullptr)
        return false;
    const uint32_t width = mpD3DTexture->GetWidth(), height = mpD3DTexture->GetHeight();
    std::vector<uint8_t> image, columns(size_t(width) * height * 4);
    CopyOut(texels, pitch, width, height, image);
    // Two passes in line cost far fewer taps than a square: a half-width of 6 needs 26 per texel
    // instead of 169. The second pass writes back into image, which is therefore the buffer to
    // copy in.
    BlurPass(image.data(), columns.data(), width, height, table + kTaps, halfWidth, true);
    BlurPass(columns.data(), image.data(), width, height, table + kTaps, halfWidth, false);
    CopyIn(image, width, height, texels, pitch);
    Unlock(0);
    ConsoleLine(2, "Render") << "Blur: " << Timer::ElapsedSeconds(start) << " seconds.";
    return true;
}

bool ZarnTexture::DilateEdges()
{
    if (!ConvertForProcessing(Format::kA8R8G8B8, "ZarnTexture::DilateEdges"))
        return false;
    uint32_t pitch = 0;
    uint8_t* texels = Lock(0, pitch);
    if (texels == nullptr)
        return false;
    const int width = int(mpD3DTexture->GetWidth()), height = int(mpD3DTexture->GetHeight());
    std::vector<uint8_t> image, next;
    CopyOut(texels, pitch, uint32_t(width), uint32_t(height), image);
    // Each pass can widen the visible area by one texel, so colour reaches at most four texels
    // into the transparent part.
    for (int pass = 0; pass < 4; ++pass) {
        // Neighbours are read from image and results go to next. Working in one buffer would let a
        // texel filled in this pass feed the following ones and smear colour along the scan
        // direction.
        next = image;
        int averaged = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (image[(size_t(y) * width + x) * 4 + 3] > kTransparent)
                    continue;
                float sum[4] = {}, total = 0.0f;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const uint8_t* t = &image[(size_t(ny) * width + nx) * 4];
                        if (t[3] <= kTransparent)
                            continue;
                        // Diagonal neighbours are further away and count less: a straight
                        // neighbour of 200 and a diagonal one of 40 give (200 + 24) / 1.6 = 140.
                        const float w = dx != 0 && dy != 0 ? 0.6f : 1.0f;
                        for (int c = 0; c < 4; ++c)
                            sum[c] += w * t[c];
                        total += w;
                    }
                }
                uint8_t* out = &next[(size_t(y) * width + x) * 4];
                // Without a visible neighbour the texel is cleared, so colour stored under its low
                // alpha is dropped. A later pass can still fill it.
                if (total < 0.001f) {
                    std::memset(out, 0, 4);
                    continue;
                }
                // Alpha is averaged too. Its sources are all above kTransparent, so the filled
                // texel is as well and serves as a source in the next pass.
                for (int c = 0; c < 4; ++c)
                    out[c] = RoundedByte(sum[c] / total);
                ++averaged;
            }
        }
        image.swap(next);
        // With nothing filled, another pass would find the same neighbours. The swap comes first
        // so that the texels cleared in this pass are kept.
        if (averaged == 0)
            break;
    }
    CopyIn(image, uint32_t(width), uint32_t(height), texels, pitch);
    Unlock(0);
    return true;
}

bool ZarnTexture::AlphaToGrey()
{
    if (!ConvertForProcessing(Format::kA8R8G8B8, "ZarnTexture::AlphaToGrey"))
        return false;
    // Each mip level is converted from its own alpha, so the smaller levels need no rebuilding
    // from level 0.
    for (uint32_t level = 0; level < mpD3DTexture->GetLevelCount(); ++level) {
        uint32_t width = 0, height = 0, pitch = 0;
        uint8_t* texels = GetLevelSize(level, width, height) ? Lock(level, pitch) : nullptr;
        if (texels == nullptr)
            return false;
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* t = texels + size_t(y) * pitch;
            // A8R8G8B8 lies in memory as blue, green, red, alpha, so byte 3 is copied over the
            // three colour bytes and alpha itself stays.
            for (uint32_t i = 0; i < width * 4; i += 4)
                t[i] = t[i + 1] = t[i + 2] = t[i + 3];
        }
        Unlock(level);
    }
    return true;
}
