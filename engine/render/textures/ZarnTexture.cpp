// ZarnTexture's lifetime and state, and the operations that make its device texture.

#include "render/textures/ZarnTexture.h"

#include "render/textures/PendingImageReads.h"
#include "render/textures/TextureDevice.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"

#include "gfx/TextureCopy.h"
#include "gfx/TextureFile.h"
#include "image/Stop.h"
#include "os/File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace gfx;

namespace {

// Picture files above this are not read into memory for an import.
constexpr int64_t kMaxImportFileSize = 256 * 1024 * 1024;

// A colour channel as a byte: the component times scale, truncated; out-of-range and NaN
// components are held to the channel's range first.
uint8_t ChannelByte(float component, float scale)
{
    // Written as a negated test so that NaN, for which every comparison is false, lands here with
    // zero and the negatives. Casting a NaN or a value outside 0 to 255 to uint8_t would be
    // undefined.
    if (!(component > 0.0f))
        return 0;
    // The cast drops the fraction: 0.5 at scale 255 is 127.5 and is stored as 127, while 1.0 and
    // anything above it give the scale itself.
    return uint8_t(std::min(component, 1.0f) * scale);
}

// Reads the whole file into bytes. On false, error holds the reason and bytes may already have
// been resized, so its content must not be used.
bool ReadHostFile(const char* path, std::vector<uint8_t>& bytes, std::string& error)
{
    os::File file;
    if (file.Open(path, os::FileMode::ReadExisting) != os::OsError::Ok) {
        error = "the file cannot be opened";
        return false;
    }
    const int64_t size = file.GetSize();
    // A negative size has to be turned away before the cast to size_t below, which would turn it
    // into a huge one.
    if (size < 0 || size > kMaxImportFileSize) {
        error = "the file is too large to be a picture";
        return false;
    }
    bytes.resize(size_t(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size()) {
        error = "the file cannot be read";
        return false;
    }
    return true;
}

} // namespace

ZarnTexture::ZarnTexture() = default;

ZarnTexture::~ZarnTexture() { Release(); }

// Gives up this object's one reference. Copies share the device texture, so the console line
// appears only when Release reports that no reference is left. The description fields are not
// touched here; Release() resets those.
void ZarnTexture::_ReleaseD3DTexture()
{
    // The member is cleared first and the pointer kept in a local, because the pending read must
    // be let go while the reference is still held and the pointer still names a live texture.
    gfx::Texture* texture = mpD3DTexture;
    mpD3DTexture = nullptr;
    mbLocked = false;
    // An image read after its open stops being read with its last holder. The reads are the main
    // thread's; the thread that converts pictures beside the frame has none of them.
    if (!TextureDevice::IsLoose())
        PendingImageReads::LetGo(texture);
    // Textures of no device, made beside the frame, are let go without a word: the console is the
    // main thread's.
    if (texture && texture->Release() == 0 && !TextureDevice::IsLoose())
        ConsoleLine(2, "Render") << "ZarnTexture::_ReleaseD3DTexture: Released \"" << mName << "\"";
}

// On the converting thread the answer is false without asking PendingImageReads, whose reads
// belong to the main thread.
bool ZarnTexture::IsImagePending() const
{
    return !TextureDevice::IsLoose() && PendingImageReads::IsPending(mpD3DTexture);
}

// Can be const because it completes the texels of the device texture and changes no member. Lock
// and CopyFrom call it before they touch texels, which would otherwise be incomplete.
void ZarnTexture::SettleImage() const
{
    if (mpD3DTexture != nullptr && IsImagePending())
        PendingImageReads::Finish(mpD3DTexture);
}

// No reference is added: the caller's own passes to this object. The old texture goes first, so
// passing the texture already held is only valid when the caller has a further reference to it.
void ZarnTexture::TakeD3DTexture(gfx::Texture* texture)
{
    _ReleaseD3DTexture();
    mpD3DTexture = texture;
}

// Most creation methods start here, so a creation that fails afterwards leaves an empty texture,
// not the previous one. The names, the wrap and filter flags and the loaded size survive.
void ZarnTexture::Release()
{
    _ReleaseD3DTexture();
    Heap& heap = GetHeap();
    heap.Free(mpTplTextureData);
    heap.Free(mpTplAlphaData);
    heap.Free(mpJPEGTextureData);
    mpTplTextureData = mpTplAlphaData = mpJPEGTextureData = nullptr;
    mTplTexutreDataSize = mTplAlphaDataSize = mJPEGTextureDataSize = 0;
    // Each derived map is a full ZarnTexture, so deleting it runs this same release on whatever
    // maps and sections it owns itself.
    delete mpNormalMap;
    delete mpEnvBumpMap;
    mpNormalMap = mpEnvBumpMap = nullptr;
    // The map holds plain owning pointers; clearing it frees none of the textures, so they are
    // deleted beforehand.
    for (auto& entry : mDetailMaps)
        delete entry.second;
    mDetailMaps.clear();
    mbHasTextureData = false;
    mTextureDataFormats = Flags(0);
    mNumMipLevels = 0;
    mD3DFormat = 0;
    mWidth = mHeight = 0;
    mType = eTxTypeOrdinary;
    mbAlphaHDR = false;
}

// Takes the description from the texture that was really made, since the device may have fitted
// the requested size or format to what it supports. Without a texture only mbHasTextureData
// changes, and the other fields keep what they held.
void ZarnTexture::UpdateFromD3DTexture()
{
    if (mpD3DTexture == nullptr) {
        mbHasTextureData = false;
        return;
    }
    mbHasTextureData = true;
    mTextureDataFormats.Set(eTxDataImage);
    mD3DFormat = int32_t(mpD3DTexture->GetFormat());
    mWidth = mpD3DTexture->GetWidth();
    mHeight = mpD3DTexture->GetHeight();
    mNumMipLevels = mpD3DTexture->GetLevelCount();
    // Overwrites the requested setting with the fact: a 256x256 texture with its full chain has 9
    // levels and counts as mip-mapped, while a 1x1 texture has one level and does not, even if mip
    // maps were asked for.
    mbIsMipMapped = mNumMipLevels > 1;
}

uint32_t ZarnTexture::GetLevelCount() const { return mpD3DTexture ? mpD3DTexture->GetLevelCount() : 0; }

// width and height are written only on success; a missing texture or a level out of reach leaves
// them as the caller set them.
bool ZarnTexture::GetLevelSize(uint32_t level, uint32_t& width, uint32_t& height) const
{
    LevelDesc desc;
    if (mpD3DTexture == nullptr || mpD3DTexture->GetLevelDesc(level, desc) != Result::kOk)
        return false;
    width = desc.mWidth;
    height = desc.mHeight;
    return true;
}

// Answers from the stored mD3DFormat and not from the device texture, so the description has to be
// brought up to date after the texture is replaced.
bool ZarnTexture::IsCompressed() const
{
    const Format format = Format(uint32_t(mD3DFormat));
    return format == Format::kDXT1 || format == Format::kDXT2 || format == Format::kDXT3 ||
           format == Format::kDXT4 || format == Format::kDXT5;
}

// pitch is written only on success. It is the distance in bytes from one row to the next and may
// exceed the width times the texel size, so callers step rows by it.
uint8_t* ZarnTexture::Lock(uint32_t level, uint32_t& pitch)
{
    SettleImage();
    LockedRect locked;
    if (mpD3DTexture == nullptr || mpD3DTexture->LockRect(level, locked) != Result::kOk) {
        ConsoleLine(0, "Render") << "ZarnTexture::Lock: level " << level << " of \"" << mName << "\" cannot be locked";
        return nullptr;
    }
    mbLocked = true;
    pitch = locked.mPitch;
    return locked.mpBits;
}

void ZarnTexture::Unlock(uint32_t level)
{
    if (mpD3DTexture)
        mpD3DTexture->UnlockRect(level);
    // The flag covers the whole texture: with levels 0 and 1 locked, unlocking level 0 leaves it
    // true until level 1 is unlocked too.
    mbLocked = mpD3DTexture && mpD3DTexture->IsAnyLevelLocked();
}

// ---- Creation ----

bool ZarnTexture::Create(uint32_t width, uint32_t height, bool alpha, bool mipMaps, int)
{
    Release();
    // A level count of 0 asks for the whole mip chain, 1 for the top level alone.
    mpD3DTexture = TextureDevice::MakeTexture("ZarnTexture::Create", width, height, mipMaps ? 0 : 1, 0,
                                              alpha ? Format::kA8R8G8B8 : Format::kR8G8B8, Pool::kManaged);
    mType = eTxTypeOrdinary;
    UpdateFromD3DTexture();
    return mpD3DTexture != nullptr;
}

// Asks the device directly instead of through MakeTexture, so the size and format are not fitted
// to something near. Under a LooseScope there is no device to ask and the result is false.
bool ZarnTexture::CreateWithFormat(uint32_t width, uint32_t height, Format format)
{
    Release();
    Device* device = TextureDevice::Get("ZarnTexture::CreateWithFormat");
    gfx::Texture* texture = nullptr;
    if (device)
        TextureDevice::Check("ZarnTexture::CreateWithFormat",
                             device->CreateTexture(width, height, 1, 0, format, Pool::kManaged, &texture));
    mpD3DTexture = texture;
    mType = eTxTypeOrdinary;
    UpdateFromD3DTexture();
    return mpD3DTexture != nullptr;
}

bool ZarnTexture::CreateRenderTarget(uint32_t width, uint32_t height, bool alpha)
{
    Release();
    mpD3DTexture = TextureDevice::MakeTexture("ZarnTexture::CreateRenderTarget", width, height, 1, Usage::kRenderTarget,
                                              alpha ? Format::kA8R8G8B8 : Format::kX8R8G8B8, Pool::kDefault);
    mType = eTxTypeRenderTarget;
    UpdateFromD3DTexture();
    return true;
}

bool ZarnTexture::CreateBlank(uint32_t width, uint32_t height)
{
    Release();
    mpD3DTexture = TextureDevice::MakeTexture("ZarnTexture::CreateBlank", width, height, 1, 0, Format::kA8R8G8B8,
                                              Pool::kManaged);
    mType = eTxTypeBlank;
    if (mpD3DTexture) {
        uint32_t pitch = 0;
        if (uint8_t* texels = Lock(0, pitch)) {
            // Clears by the height and pitch of the texture as made, which covers any padding at
            // the row ends. The size_t cast keeps the product out of 32-bit arithmetic.
            std::memset(texels, 0, size_t(mpD3DTexture->GetHeight()) * pitch);
            Unlock(0);
        }
    }
    UpdateFromD3DTexture();
    return mpD3DTexture != nullptr;
}

bool ZarnTexture::CreateSolidColor(const Color& colour)
{
    Release();
    mpD3DTexture =
        TextureDevice::MakeTexture("ZarnTexture::CreateSolidColor", 4, 4, 1, 0, Format::kR8G8B8, Pool::kManaged);
    mType = eTxTypeOrdinary;
    uint32_t pitch = 0;
    uint8_t* texels = mpD3DTexture ? Lock(0, pitch) : nullptr;
    if (texels) {
        // The scale is 254 here, not the 255 of CreateRamp, so full white is stored as 254, 254,
        // 254.
        const uint8_t red = ChannelByte(colour.r, 254.0f), green = ChannelByte(colour.g, 254.0f),
                      blue = ChannelByte(colour.b, 254.0f);
        const Format format = mpD3DTexture->GetFormat();
        // The request was for three-byte texels, but the device may have given a four-byte format;
        // stepping by the wrong size would smear the colour across neighbouring texels.
        const uint32_t bytes = format == Format::kR8G8B8 ? 3 : 4;
        // Formats named A8R8G8B8 or R8G8B8 hold blue in the lowest byte, and the two B8G8R8 ones
        // hold red there, so the outer bytes swap.
        const bool redFirst = format == Format::kA8B8G8R8 || format == Format::kX8B8G8R8;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                uint8_t* t = texels + size_t(y) * pitch + size_t(x) * bytes;
                t[0] = redFirst ? red : blue;
                t[1] = green;
                t[2] = redFirst ? blue : red;
            }
        }
        Unlock(0);
    }
    UpdateFromD3DTexture();
    return mpD3DTexture != nullptr;
}

bool ZarnTexture::CreateRamp(uint32_t width, int height, const Color& start, float endRed, float endGreen,
                             float endBlue, uint32_t steps)
{
    // A step count of 0 would divide by zero when the run is computed, and more steps than texels
    // could not each get a column.
    if (steps == 0 || steps > width || height <= 0)
        return false;
    gfx::Texture* texture = TextureDevice::MakeTexture("ZarnTexture::CreateRamp", width, uint32_t(height), 1, 0,
                                                       Format::kA8R8G8B8, Pool::kManaged);
    // The new texture is made before the old one is let go, so a refusal here leaves this object
    // as it was. A failed lock further down empties it.
    if (texture == nullptr)
        return false;
    // The texture made before is let go, so a second ramp does not leak the first.
    TakeD3DTexture(texture);
    uint32_t pitch = 0;
    uint8_t* texels = Lock(0, pitch);
    if (texels == nullptr) {
        Release();
        return false;
    }
    // One step draws the whole row in the start colour (there is no second colour to step to).
    const float divisor = steps > 1 ? float(steps - 1) : 1.0f;
    // The last band is meant to reach the end colour, hence steps - 1 intervals: from 0 to 1 in 3
    // steps each adds 0.5, and the bands are stored as 0, 127 and 255.
    const float step[3] = {steps > 1 ? (endRed - start.r) / divisor : 0.0f,
                           steps > 1 ? (endGreen - start.g) / divisor : 0.0f,
                           steps > 1 ? (endBlue - start.b) / divisor : 0.0f};
    // Rounded up so that the bands cover the row, the last one taking what is left: width 10 in 3
    // steps gives runs of 4, 4 and 2 texels.
    const uint32_t run = (width + steps - 1) / steps;
    const uint32_t rows = mpD3DTexture->GetHeight(), columns = mpD3DTexture->GetWidth();
    for (uint32_t y = 0; y < rows; ++y) {
        // Starts again from the start colour on each row, so the ramp runs along x only and all
        // rows are alike.
        float c[3] = {start.r, start.g, start.b};
        uint8_t* t = texels + size_t(y) * pitch;
        for (uint32_t x = 0; x < columns; ++x, t += 4) {
            t[0] = ChannelByte(c[2], 255.0f);
            t[1] = ChannelByte(c[1], 255.0f);
            t[2] = ChannelByte(c[0], 255.0f);
            t[3] = 255;
            // The colour moves on after the last texel of a run: with a run of 4, after x = 3 and
            // x = 7. Rounding that builds up past 0 or 1 is held by ChannelByte.
            if ((x + 1) % run == 0)
                for (int i = 0; i < 3; ++i)
                    c[i] += step[i];
        }
    }
    Unlock(0);
    return true;
}

// Copies the image only: names, flags, modes and derived maps of the source are not taken. source
// must not be a map this texture owns, because Release deletes those before the source is read.
bool ZarnTexture::CopyFrom(const ZarnTexture& source, Format format)
{
    source.SettleImage();
    // Has to come before Release, which would drop the very image to be copied. A copy onto itself
    // keeps its format, whatever format asks for.
    if (&source == this)
        return mpD3DTexture != nullptr;
    Release();
    if (const gfx::Texture* from = source.mpD3DTexture) {
        mpD3DTexture = TextureDevice::MakeTexture("ZarnTexture::CopyFrom", from->GetWidth(), from->GetHeight(),
                                                  from->GetLevelCount(), 0,
                                                  format == Format::kUnknown ? from->GetFormat() : format,
                                                  Pool::kManaged);
        for (uint32_t level = 0; mpD3DTexture && level < mpD3DTexture->GetLevelCount(); ++level)
            LoadLevelFromLevel(*mpD3DTexture, level, *from, level, TextureFilter::kNone);
    }
    UpdateFromD3DTexture();
    return mpD3DTexture != nullptr;
}

bool ZarnTexture::ImportFromFile(const char* path, bool mipMaps, bool compress, bool keepSize, std::string* why,
                                 std::string* note)
{
    if (path == nullptr)
        return false;
    Release();
    mImportName = path;
    if (mImportName.Extension().ToLowerCopy() == "tif")
        return true;
    std::vector<uint8_t> bytes;
    std::string error;
    const bool loose = TextureDevice::IsLoose();
    Device* device = loose ? nullptr : TextureDevice::Get("ZarnTexture::ImportFromFile");
    gfx::Texture* texture = nullptr;
    image::Image storage;
    image::ImageView view;
    image::ImageInfo info;
    // The order matters: without a device the file is not read and error stays empty, which is how
    // the message below can tell a missing device from a bad picture.
    if ((loose || device) && ReadHostFile(path, bytes, error) &&
        image::ReadImage(bytes.data(), bytes.size(), storage, view, info, error)) {
        // Given note, the line is handed over even when it is empty, which also clears whatever
        // the caller's string held before.
        if (std::string line = image::PictureNoteLine(path, info); note)
            *note = std::move(line);
        else if (!line.empty())
            ConsoleLine(0, "Render") << line;
        const uint32_t size = keepSize ? kSizeFromFileExact : kSizeFromFile;
        const uint32_t width = ChooseFileSize(size, view.mWidth), height = ChooseFileSize(size, view.mHeight);
        if (TextureDevice::CreateFitted(width, height, mipMaps ? 0 : 1, 0, view.mFormat, Pool::kManaged, &texture) !=
            Result::kOk) {
            error = std::string("no texture of ") + std::to_string(width) + "x" + std::to_string(height) + " in " +
                    image::FormatName(view.mFormat) + " can be made";
        } else if (LoadLevelsFromView(*texture, view, TextureFilter::kLinear, TextureFilter::kBox) != Result::kOk) {
            error = "the picture could not be copied into the texture";
            // The texture is still a local and not yet a member, so nothing else would give its
            // reference back.
            texture->Release();
            texture = nullptr;
        }
    }
    if (texture == nullptr && why != nullptr) {
        *why = error.empty() ? std::string(loose || device ? "it cannot be made into a texture" : "there is no device") : error;
        return false;
    }
    if (texture == nullptr) {
        ConsoleLine(1, "Render") << "Failed to load texture \"" << path << "\"";
        if (!error.empty())
            ConsoleLine(1, "Render") << "\"" << path << "\": " << error;
        return false;
    }
    // Release emptied the member at the start, so plain assignment takes over the reference
    // without losing an older texture.
    mpD3DTexture = texture;
    // A conversion told to stop is thrown away: it is not compressed first.
    if (compress && !image::StopAsked())
        Compress();
    mType = eTxTypeOrdinary;
    // Comes after Compress so that the format and level count describe the texture that is finally
    // kept.
    UpdateFromD3DTexture();
    return true;
}

// The screen is read before CreateWithFormat empties this object, so a failed or empty read leaves
// the present texture alone.
bool ZarnTexture::CaptureScreenThumbnail()
{
    Device* device = TextureDevice::Get("ZarnTexture::CaptureScreenThumbnail");
    gfx::Image screen;
    if (!device || device->ReadPicture(Picture::kPresented, screen) != Result::kOk || screen.mWidth == 0 ||
        screen.mHeight == 0)
        return false;
    if (!CreateWithFormat(256, 256, Format::kX8R8G8B8))
        return false;
    // The presented picture is the game window's client area; it is cropped to 4:3 about its centre.
    PictureRect rect{0, 0, screen.mWidth, screen.mHeight};
    // Zero at exactly 4:3, positive for a wider picture and negative for a taller one; signed
    // 64-bit, as the unsigned difference would wrap.
    const int64_t d = 3 * int64_t(screen.mWidth) - 4 * int64_t(screen.mHeight);
    if (d > 0) {
        // For 1920x1080, d is 1440, so 480 columns are too many and 240 go from each side, leaving
        // 1440x1080.
        const uint32_t inset = uint32_t((d / 3) / 2);
        rect.mLeft += inset, rect.mRight -= inset;
    } else if (d < 0) {
        // For 1280x1024, d is -256, so 64 rows are too many and 32 go from top and bottom, leaving
        // 1280x960.
        const uint32_t inset = uint32_t((-d / 4) / 2);
        rect.mTop += inset, rect.mBottom -= inset;
    }
    // The picture's bytes are red, green, blue, alpha.
    image::ImageView view;
    view.SetPackedLevels(Format::kA8B8G8R8, screen.mWidth, screen.mHeight, 1, screen.mPixels.data(),
                         screen.mPixels.size());
    // The 4:3 crop fills a square 256x256 level, so the thumbnail is squeezed sideways and looks
    // right only when drawn at 4:3.
    LoadLevelFromView(*mpD3DTexture, 0, view, 0, &rect, TextureFilter::kLinear);
    UpdateFromD3DTexture();
    Compress();
    return true;
}
