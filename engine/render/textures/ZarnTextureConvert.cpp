// ZarnTexture's conversions between formats and sizes, and its transfers to memory, the back
// buffer and DDS files.

#include "render/textures/ZarnTexture.h"

#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"

#include "gfx/TextureCopy.h"
#include "gfx/TextureFile.h"
#include "image/Stop.h"
#include "os/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace gfx;

// Copies every level into a new texture of the wanted format and swaps it in only after the last
// one succeeded, so a failure leaves the current texture in use. Callers must have checked that
// mpD3DTexture is not null. The format actually made can differ from the one asked for, which
// ConvertForProcessing checks afterwards.
bool ZarnTexture::ReplaceWithFormat(Format format, const char* operation)
{
    SettleImage();
    gfx::Texture* texture = TextureDevice::MakeTexture(operation, mpD3DTexture->GetWidth(), mpD3DTexture->GetHeight(),
                                                       mpD3DTexture->GetLevelCount(), 0, format, Pool::kManaged);
    if (texture == nullptr)
        return false;
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        if (LoadLevelFromLevel(*texture, level, *mpD3DTexture, level, TextureFilter::kNone) != Result::kOk) {
            // A conversion told to stop is thrown away, and its thread says nothing.
            if (!image::StopAsked())
                ConsoleLine(0, "Render") << operation << ": the levels of \"" << mName << "\" cannot be read";
            texture->Release();
            return false;
        }
    }
    TakeD3DTexture(texture);
    UpdateFromD3DTexture();
    return true;
}

bool ZarnTexture::ConvertFormat(Format format)
{
    if (mpD3DTexture == nullptr)
        return false;
    // No copy is made when the format already fits, so the same texture object stays in place.
    if (mpD3DTexture->GetFormat() == format)
        return true;
    return ReplaceWithFormat(format, "ZarnTexture::ConvertFormat");
}

// Formats with full colour and alpha go to kDXT5 and those without alpha to kDXT1. For the one-
// and two-byte formats ComputeAlphaMode decides, so a kA8L8 texture whose alpha is 255 throughout
// takes kDXT1. Other formats, the compressed ones among them, are left alone and reported as true.
bool ZarnTexture::Compress()
{
    if (mpD3DTexture == nullptr)
        return false;
    Format target = Format::kUnknown;
    switch (mpD3DTexture->GetFormat()) {
    case Format::kR8G8B8:
    case Format::kX8R8G8B8:
    case Format::kX8B8G8R8:
        target = Format::kDXT1;
        break;
    case Format::kA8R8G8B8:
    case Format::kA8B8G8R8:
        target = Format::kDXT5;
        break;
    case Format::kA8:
    case Format::kL8:
    case Format::kA8L8:
        target = ComputeAlphaMode() != eTxNoAlpha ? Format::kDXT5 : Format::kDXT1;
        break;
    default:
        return true;
    }
    return ReplaceWithFormat(target, "ZarnTexture::Compress");
}

// Returns false when the size already matches as well as on failure, so false does not by itself
// mean an error.
bool ZarnTexture::Resize(uint32_t width, uint32_t height)
{
    SettleImage();
    if (mpD3DTexture == nullptr || (mpD3DTexture->GetWidth() == width && mpD3DTexture->GetHeight() == height))
        return false;
    // A level count of 1 makes a single level and 0 a full chain, so the new texture has lower
    // levels only if the old one had them.
    gfx::Texture* texture = TextureDevice::MakeTexture("ZarnTexture::Resize", width, height, mNumMipLevels < 2 ? 1 : 0,
                                                       0, mpD3DTexture->GetFormat(), Pool::kManaged);
    if (texture == nullptr)
        return false;
    LoadLevelFromLevel(*texture, 0, *mpD3DTexture, 0, TextureFilter::kTriangle);
    TakeD3DTexture(texture);
    UpdateFromD3DTexture();
    // Only level 0 was resampled above; the levels below are built from it here.
    if (mbIsMipMapped)
        GenerateMipMaps();
    return true;
}

bool ZarnTexture::GenerateMipMaps()
{
    SettleImage();
    if (mpD3DTexture == nullptr)
        return false;
    const bool filtered = FilterLevels(*mpD3DTexture, 0, TextureFilter::kBox) == Result::kOk;
    // The level count and the flag are brought up to date even when the filtering failed.
    mNumMipLevels = mpD3DTexture->GetLevelCount();
    mbIsMipMapped = mNumMipLevels > 1;
    return filtered;
}

// The destination must hold width * height * 4 bytes, for example 8192 for 64x32, and the size
// given must be at least that of the level. The level is converted through a scratch copy, so it
// can be in a compressed format.
bool ZarnTexture::ReadPixels(uint32_t level, uint8_t* destination, uint32_t width, uint32_t height) const
{
    SettleImage();
    LevelDesc desc;
    if (destination == nullptr || mpD3DTexture == nullptr || mpD3DTexture->GetLevelDesc(level, desc) != Result::kOk ||
        width < desc.mWidth || height < desc.mHeight)
        return false;
    Device* device = TextureDevice::Get("ZarnTexture::ReadPixels");
    gfx::Texture* copy = nullptr;
    if (!device || !TextureDevice::Check("ZarnTexture::ReadPixels", device->CreateTexture(width, height, 1, 0,
                                                                                        Format::kA8R8G8B8,
                                                                                        Pool::kScratch, &copy)))
        return false;
    const bool read = LoadLevelFromLevel(*copy, 0, *mpD3DTexture, level, TextureFilter::kNone) == Result::kOk;
    // Widening before the multiplication keeps the byte count from wrapping in 32 bits where
    // size_t is larger.
    if (read)
        std::memcpy(destination, copy->GetLevelData(0), size_t(width) * height * 4);
    copy->Release();
    return read;
}

uint8_t ZarnTexture::GetAlphaAt(int x, int y, uint32_t width, uint32_t height, const uint8_t* texels, uint32_t pitch)
{
    // A zero size has to be caught here, as the clamps below would get an upper bound of -1, under
    // the lower one.
    if (texels == nullptr || width == 0 || height == 0)
        return 0;
    x = std::clamp(x, 0, int(width) - 1);
    y = std::clamp(y, 0, int(height) - 1);
    // Alpha is the fourth byte of each texel, so the texels must be in the layout LockAsArgb hands
    // out.
    return texels[size_t(y) * pitch + size_t(x) * 4 + 3];
}

bool ZarnTexture::CopyToBackBuffer() const
{
    SettleImage();
    Device* device = mpD3DTexture ? TextureDevice::Get("ZarnTexture::CopyToBackBuffer") : nullptr;
    return device && TextureDevice::Check("ZarnTexture::CopyToBackBuffer",
                                          device->CopyTextureToBackBuffer(*mpD3DTexture, 0));
}

bool ZarnTexture::SaveToFile(const char* path) const
{
    SettleImage();
    if (path == nullptr || mpD3DTexture == nullptr)
        return false;
    // The whole file is built in memory first, so a texture that cannot be encoded leaves an
    // existing file at path untouched.
    std::vector<uint8_t> bytes;
    std::string error;
    if (SaveTextureToFileInMemory(image::FileKind::kDds, *mpD3DTexture, bytes, error) != Result::kOk) {
        ConsoleLine(0, "Render") << "ZarnTexture::SaveToFile: \"" << mName << "\" cannot be written: " << error;
        return false;
    }
    const os::OsError written = os::WriteFileAtomically(path, bytes.data(), bytes.size());
    if (written != os::OsError::Ok) {
        ConsoleLine(0, "Render") << "ZarnTexture::SaveToFile: \"" << path << "\" cannot be written";
        return false;
    }
    return true;
}
