// The set-ups that turn a texture into another kind of map in place: normal maps from height maps
// or by swizzling, environment-bump du/dv maps, the bump lookup texture, detail maps and the
// alpha compression of MakeAlphaHDR.

#include "render/textures/ZarnTexture.h"

#include "render/device/RenderDevice.h"
#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/TextureCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gfx;

namespace {

// Level 0 of a texture read in place and of a texture being made, unlocked when left.
class LockedLevels {
public:
    // Both locks are tried even if the first fails, and each outcome is remembered so that the
    // destructor undoes exactly the locks that were taken. The row functions may be used only when
    // IsLocked returns true.
    LockedLevels(gfx::Texture& source, gfx::Texture& target) : mSource(source), mTarget(target)
    {
        mbSourceLocked = source.LockRect(0, mIn, LockFlag::kReadOnly) == Result::kOk;
        mbTargetLocked = target.LockRect(0, mOut) == Result::kOk;
    }
    ~LockedLevels()
    {
        if (mbSourceLocked)
            mSource.UnlockRect(0);
        if (mbTargetLocked)
            mTarget.UnlockRect(0);
    }
    // A copy would unlock the same two levels a second time.
    LockedLevels(const LockedLevels&) = delete;
    LockedLevels& operator=(const LockedLevels&) = delete;

    bool IsLocked() const { return mbSourceLocked && mbTargetLocked; }
    // Rows are found through the pitch, which may be larger than the bytes of the texels in a row.
    const uint8_t* SourceRow(uint32_t y) const { return mIn.mpBits + size_t(y) * mIn.mPitch; }
    uint8_t* TargetRow(uint32_t y) const { return mOut.mpBits + size_t(y) * mOut.mPitch; }

private:
    gfx::Texture& mSource;
    gfx::Texture& mTarget;
    LockedRect mIn;
    LockedRect mOut;
    bool mbSourceLocked = false;
    bool mbTargetLocked = false;
};

// A full chain of the source's size to write level 0 of; null, with a line, when the device
// gives none or (unless any format will do) not the one asked for.
gfx::Texture* MakeResult(const char* operation, const gfx::Texture& source, Format format, bool anyFormat)
{
    gfx::Texture* made = TextureDevice::MakeTexture(operation, source.GetWidth(), source.GetHeight(), 0, 0, format,
                                                    Pool::kManaged);
    // MakeTexture may succeed with a format other than the one asked for. The row writers that
    // assume a fixed texel layout would then write wrong bytes, so such a texture is given back
    // here.
    if (made != nullptr && !anyFormat && made->GetFormat() != format) {
        ConsoleLine(0, "Render") << operation << ": the device offers no " << image::FormatName(format);
        made->Release();
        made = nullptr;
    }
    return made;
}

// Level 0 of source written by writeRows(levels, format, width, height) into a new full chain
// (see MakeResult); null when the chain cannot be had or either level 0 cannot be locked.
template <class WriteRows>
gfx::Texture* Remade(const char* operation, gfx::Texture& source, Format format, bool anyFormat, WriteRows&& writeRows)
{
    gfx::Texture* made = MakeResult(operation, source, format, anyFormat);
    if (made == nullptr)
        return nullptr;
    bool written = false;
    {
        LockedLevels levels(source, *made);
        if (levels.IsLocked()) {
            // The writer gets the format the texture really has, which matters to SetupEnvBumpMap
            // because it accepts a substitute. Level 0 is all that gets written here; the levels
            // below are filled later by TakeProcessed when the texture is mip-mapped.
            writeRows(levels, made->GetFormat(), made->GetWidth(), made->GetHeight());
            written = true;
        }
    }
    // Released only once the levels are unlocked.
    if (!written) {
        made->Release();
        return nullptr;
    }
    return made;
}

void SayMade(const char* what, const String& name) { ConsoleLine(2, "Render") << what << "\"" << name << "\""; }

// Maps -1..1 to a byte, cutting off the fraction: -1 gives 0, 0 gives 127 and 1 gives 254. The
// argument has to stay within that range for the result to fit.
uint8_t Scaled127(float unit) { return uint8_t((1.0f + unit) * 127.0f); }

} // namespace

// Exchanges the red and alpha bytes, which gives the layout SetupBumpMap writes, with x in alpha
// and y in green. A texture already marked as a normal map is refused, since a second exchange
// would undo the first. If Remade fails, the type is unchanged but the texture stays converted to
// kA8R8G8B8.
bool ZarnTexture::SwizzleNormalMap()
{
    static const char* const kOperation = "ZarnTexture::SwizzleNormalMap";
    if (mType == eTxTypeNormalMap || mpD3DTexture == nullptr || !ConvertForProcessing(Format::kA8R8G8B8, kOperation))
        return false;
    gfx::Texture* made = Remade(kOperation, *mpD3DTexture, Format::kA8R8G8B8, false,
                                [](const LockedLevels& levels, Format, uint32_t width, uint32_t height) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* in = levels.SourceRow(y);
            uint8_t* out = levels.TargetRow(y);
            for (uint32_t x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[3];
                out[3] = in[2];
            }
        }
    });
    if (made == nullptr)
        return false;
    mType = eTxTypeNormalMap;
    TakeProcessed(made);
    return true;
}

// Builds normals from the height differences to the right and lower neighbours. The source is
// first brought to kA8L8, two bytes per texel, which is why the columns below are multiplied by 2.
// The result goes into a new texture, so the neighbours read are still the original heights.
bool ZarnTexture::SetupBumpMap()
{
    static const char* const kOperation = "ZarnTexture::SetupBumpMap";
    if (mType == eTxTypeNormalMap || mpD3DTexture == nullptr || !ConvertForProcessing(Format::kA8L8, kOperation))
        return false;
    gfx::Texture* made = Remade(kOperation, *mpD3DTexture, Format::kA8R8G8B8, false,
                                [](const LockedLevels& levels, Format, uint32_t width, uint32_t height) {
        for (uint32_t y = 0; y < height; ++y) {
            // Luminance is the height, the second byte the mask; both neighbours wrap around.
            const uint8_t* row = levels.SourceRow(y);
            // Wrapping the last row to the first keeps the slope continuous where the texture is
            // tiled.
            const uint8_t* next = levels.SourceRow(y + 1 == height ? 0 : y + 1);
            uint8_t* out = levels.TargetRow(y);
            for (uint32_t x = 0; x < width; ++x, out += 4) {
                const int h = row[x * 2];
                const int right = row[(x + 1 == width ? 0 : x + 1) * 2];
                const int down = next[x * 2];
                // A step of 127 in height is a slope of 45 degrees. With h = 100, right = 227 and
                // down = 100 the vector is (-1, 0, 1), normalised to (-0.707, 0, 0.707), and the
                // bytes become 37 for x, 127 for y and 216 for z.
                float nx = -float(right - h) / 127.0f, ny = float(down - h) / 127.0f, nz = 1.0f;
                const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (length >= 1e-20f) {
                    nx /= length;
                    ny /= length;
                    nz /= length;
                }
                out[0] = Scaled127(nz);
                out[1] = Scaled127(ny);
                out[2] = row[x * 2 + 1];
                out[3] = Scaled127(nx);
            }
        }
    });
    if (made == nullptr)
        return false;
    mType = eTxTypeNormalMap;
    TakeProcessed(made);
    SayMade("Setup Bumpmap: ", mName);
    return true;
}

// Replaces whatever texture is held by a single-level table of sines and cosines, using nothing of
// the old content. The size is checked before the release, so a zero width or height leaves the
// old texture in place.
bool ZarnTexture::SetupBumpMapLookup(uint32_t width, uint32_t height)
{
    static const char* const kOperation = "ZarnTexture::SetupBumpMapLookup";
    if (mType == eTxTypeNormalMap)
        return false;
    if (width == 0 || height == 0) {
        ConsoleLine(0, "Render") << kOperation << ": " << width << "x" << height << " makes no lookup texture";
        return false;
    }
    _ReleaseD3DTexture();
    mType = eTxTypeNormalMap;
    mWidth = width;
    mHeight = height;
    mpD3DTexture = TextureDevice::MakeTexture(kOperation, width, height, 1, 0, Format::kA8R8G8B8, Pool::kManaged);
    uint32_t pitch = 0;
    uint8_t* texels = nullptr;
    // Lock is reached only when the format is right. A wrong format and a failed lock both leave
    // texels null and the texture released, so the test below covers these and a texture that was
    // not made.
    if (mpD3DTexture != nullptr && (mpD3DTexture->GetFormat() != Format::kA8R8G8B8 ||
                                    (texels = Lock(0, pitch)) == nullptr)) {
        _ReleaseD3DTexture();
    }
    if (texels == nullptr) {
        UpdateFromD3DTexture();
        return false;
    }
    // Every row is the same: made once, then copied.
    const uint32_t columns = mpD3DTexture->GetWidth(), rows = mpD3DTexture->GetHeight();
    // The factor 1.15 ends the row short of a quarter turn. For 256 columns the last angle is
    // about 1.36 instead of 1.57, so the first byte runs from 127 to 251 and the second from 254
    // down to 153.
    const float step = 1.5707964f / (float(columns) * 1.15f);
    float angle = 0.0f;
    for (uint32_t x = 0; x < columns; ++x, angle += step) {
        uint8_t* t = texels + size_t(x) * 4;
        t[0] = uint8_t((std::sin(angle) + 1.0f) * 127.0f);
        t[1] = uint8_t((std::cos(angle) + 1.0f) * 127.0f);
        t[2] = 127;
        t[3] = 255;
    }
    // Copied row by row because the pitch may exceed columns * 4.
    for (uint32_t y = 1; y < rows; ++y)
        std::memcpy(texels + size_t(y) * pitch, texels, size_t(columns) * 4);
    Unlock(0);
    UpdateFromD3DTexture();
    SayMade("Setup Bumpmap Lookup: ", mName);
    return true;
}

// Stores the slope across each texel as signed bytes instead of a normal, taken between the
// neighbours on either side, with the edges wrapped. The signs follow SetupBumpMap: left minus
// right, and lower minus upper.
bool ZarnTexture::SetupEnvBumpMap()
{
    static const char* const kOperation = "ZarnTexture::SetupEnvBumpMap";
    if (mType == eTxTypeEnvBumpMap || mpD3DTexture == nullptr || !ConvertForProcessing(Format::kA8L8, kOperation))
        return false;
    // Whatever the device gave: a format without du/dv channels is written as zeros.
    gfx::Texture* made = Remade(kOperation, *mpD3DTexture, RenderDevice::GetBumpFormat(), true,
                                [](const LockedLevels& levels, Format format, uint32_t width, uint32_t height) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = levels.SourceRow(y);
            const uint8_t* upper = levels.SourceRow(y == 0 ? height - 1 : y - 1);
            const uint8_t* lower = levels.SourceRow(y + 1 == height ? 0 : y + 1);
            uint8_t* out = levels.TargetRow(y);
            if (format != Format::kV8U8 && format != Format::kL6V5U5 && format != Format::kX8L8V8U8) {
                std::memset(out, 0, image::RowPitch(format, width));
                continue;
            }
            for (uint32_t x = 0; x < width; ++x) {
                const int left = row[(x == 0 ? width - 1 : x - 1) * 2];
                const int right = row[(x + 1 == width ? 0 : x + 1) * 2];
                // Halving brings the difference of two bytes from -255..255 to -127..127, which
                // fits a signed byte: left 200 and right 100 give 50.
                const int du = (left - right) / 2, dv = (lower[x * 2] - upper[x * 2]) / 2;
                const uint8_t mask = row[x * 2 + 1];
                if (format == Format::kV8U8) {
                    out[x * 2] = uint8_t(int8_t(du));
                    out[x * 2 + 1] = uint8_t(int8_t(dv));
                } else if (format == Format::kL6V5U5) {
                    // Each signed field kept to its own bits, so a negative U cannot spill into V.
                    const uint16_t word = uint16_t(((du >> 3) & 0x1F) | (((dv >> 3) & 0x1F) << 5) | ((mask / 4) << 10));
                    out[x * 2] = uint8_t(word & 0xFF);
                    out[x * 2 + 1] = uint8_t(word >> 8);
                } else {
                    out[x * 4] = uint8_t(int8_t(du));
                    out[x * 4 + 1] = uint8_t(int8_t(dv));
                    out[x * 4 + 2] = mask;
                    out[x * 4 + 3] = 0;
                }
            }
        }
    });
    if (made == nullptr)
        return false;
    mType = eTxTypeEnvBumpMap;
    TakeProcessed(made);
    SayMade("Setup Bumpmap: ", mName);
    return true;
}

// Stretches the colours in place, so that the darkest becomes a floor set by brightness and bytes
// from 128 up become 255. Brightness 1 puts the floor at 0, and brightness 0 turns every colour
// byte to 255. Alpha is left alone.
bool ZarnTexture::SetupDetailMap(float brightness)
{
    static const char* const kOperation = "ZarnTexture::SetupDetailMap";
    if (!IsUsableNumber(brightness, kOperation, "brightness"))
        return false;
    if (!ConvertForProcessing(Format::kA8R8G8B8, kOperation))
        return false;
    uint32_t pitch = 0;
    uint8_t* texels = Lock(0, pitch);
    if (texels == nullptr)
        return false;
    const uint32_t width = mpD3DTexture->GetWidth(), height = mpD3DTexture->GetHeight();
    // Starts above 510, the largest doubled byte, so the first texel replaces it.
    int darkest = 512; // the smallest doubled colour byte
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* t = texels + size_t(y) * pitch;
        for (uint32_t i = 0; i < width * 4; i += 4)
            darkest = std::min({darkest, 2 * t[i], 2 * t[i + 1], 2 * t[i + 2]});
    }
    // Every byte value maps the same way; darkest is even, so 255 - darkest is never 0. A
    // brightness outside 0..1 is held to the byte range rather than wrapped.
    const float base = (1.0f - brightness) * 255.0f;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // With darkest 40 and brightness 0.5 the floor is 127.5: byte 20 gives 127, byte 60 gives
        // 174 and byte 128 gives 255. When all colour bytes are 128 or more, darkest exceeds 255,
        // numerator and denominator are the same negative number, and each of those bytes becomes
        // 255.
        const float f = float((v >= 128 ? 255 : 2 * v) - darkest) / float(255 - darkest);
        table[v] = uint8_t(std::clamp(base + (255.0f - base) * f, 0.0f, 255.0f));
    }
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* t = texels + size_t(y) * pitch;
        for (uint32_t i = 0; i < width * 4; i += 4) {
            t[i] = table[t[i]];
            t[i + 1] = table[t[i + 1]];
            t[i + 2] = table[t[i + 2]];
        }
    }
    mDetailMapBrightness = brightness;
    Unlock(0);
    SayMade("Setup Detailmap: ", mName);
    return true;
}

bool ZarnTexture::MakeAlphaHDR()
{
    if (mbAlphaHDR)
        return false;
    // Set before the attempt, so a later call returns false at once whatever became of this one.
    mbAlphaHDR = true;
    if (mpD3DTexture == nullptr || !ConvertForProcessing(Format::kA8R8G8B8, "ZarnTexture::MakeAlphaHDR"))
        return false;
    uint32_t pitch = 0;
    uint8_t* texels = Lock(0, pitch);
    if (texels == nullptr)
        return false;
    const uint32_t width = mpD3DTexture->GetWidth(), height = mpD3DTexture->GetHeight();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* t = texels + size_t(y) * pitch;
        // Starting at 3 and stepping by 4 visits just the alpha bytes. Values 0..7 stay as they
        // are, and 8..255 all become 127.
        for (uint32_t i = 3; i < width * 4; i += 4)
            if (t[i] > 7)
                t[i] = 127;
    }
    Unlock(0);
    return true;
}
