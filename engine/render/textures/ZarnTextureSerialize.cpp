// The ".d3dtx" body of a ZarnTexture and its type description.
//
// Body: the described members (member-wise), then the image when mbHasTextureData (an int32 size
// N and N bytes of a DDS file, its first min(N rounded down to 8, 2048) bytes enciphered when
// mbEncrypted), then the TPL, TPL alpha and JPEG sections (each present when its bit is set and
// its size member is above 0) and the nested bodies of the environment-bump, normal and detail
// maps (each when its bit is set). Reading checks every size against the bytes left; a damaged
// body fails the load with a line on "Render" and leaves the texture empty.

#include "render/textures/ZarnTexture.h"

#include "render/textures/PendingImageReads.h"
#include "render/textures/TextureDevice.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/MetaEnum.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/Blowfish.h"
#include "resources/HandleMeta.h"
#include "meta/ScratchBuffer.h"

#include "gfx/TextureCopy.h"
#include "gfx/TextureFile.h"
#include "image/Dds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

using namespace gfx;

namespace {

// A texture's derived maps are bodies inside its body; a damaged file must not nest them without end.
constexpr int kMaxNesting = 3;
// Saved images without their own mip levels are held to this side.
constexpr uint32_t kMaxSavedSide = 4096;
// Pictures of at least this many bytes may be read straight into their texture.
constexpr uint32_t kInPlaceBytes = 1u << 20;
// Only the start of the image is enciphered.
constexpr uint32_t kMaxEncipheredBytes = 2048;

// Blowfish works on blocks of 8 bytes, so a shorter tail stays plain: 1003 bytes give 1000, 5000
// give 2048 and 5 give 0. Loading and saving must both use this count, or the image comes back
// garbled.
uint32_t EncipheredBytes(uint32_t size) { return std::min(size & ~7u, kMaxEncipheredBytes); }

// Starts a message with the stream's file name and returns the line for the caller to finish. The
// line is a named local at the callers because a temporary does not bind to this reference.
ConsoleLine& Damaged(ConsoleLine& line, const MetaStream& stream)
{
    return line << "\"" << stream.GetFileName() << "\": ";
}

bool ReadInt32(MetaStream& stream, int32_t& value)
{
    // The value is put together from bytes in little-endian order, so the file reads the same
    // whatever the byte order of the machine. A short read leaves value untouched.
    uint8_t bytes[4];
    if (stream.ReadData(bytes, 4) != 4)
        return false;
    value = LoadI32LE(bytes);
    return true;
}

bool WriteInt32(MetaStream& stream, int32_t value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, uint32_t(value));
    return stream.WriteData(bytes, 4) == 4;
}

// A data section of size bytes into a new heap block; false, with a line, when it cannot be.
bool ReadSection(MetaStream& stream, int32_t size, uint8_t*& data, const char* what)
{
    // The size is compared with the bytes left before anything is allocated, so a damaged size
    // cannot ask for a huge block.
    if (size < 0 || size > stream.GetRemainingBytes()) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the " << what << " section of " << size << " bytes does not fit the file";
        return false;
    }
    // The block goes into data before it is read, so after a failed read it still belongs to the
    // caller's member and is not lost.
    data = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(size)));
    if (data == nullptr || stream.ReadData(data, size) != size) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the " << what << " section cannot be read";
        return false;
    }
    return true;
}

// The size must be above 0, which SerializeDataSections checks: a negative one would turn into an
// enormous length for the zero fill.
bool WriteSection(MetaStream& stream, int32_t size, const uint8_t* data)
{
    if (data != nullptr)
        return stream.WriteData(data, size) == size;
    // The size is already written with the members; the bytes must follow whatever they are.
    const std::vector<uint8_t> zeros(size_t(size), 0);
    return stream.WriteData(zeros.data(), size) == size;
}

} // namespace

bool ZarnTexture::LoadImage(MetaStream& stream)
{
    // The map loads recurse through LoadImageBody and not through here, so a failure at any depth
    // comes back to this one place, where the outer texture is emptied. A failed save must leave
    // the texture as it is, hence the test of the mode.
    const bool ok = LoadImageBody(stream, 0);
    if (!ok && stream.GetMode() == MetaStream::eMode_Read)
        Release();
    return ok;
}

bool ZarnTexture::LoadImageBody(MetaStream& stream, int depth)
{
    // One path serves both directions, chosen by the stream's mode, which keeps the order of the
    // parts the same for loading and saving.
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    // Depth 0 is the texture itself, so depths 1 to 3 may hold maps and a body at depth 4 is
    // refused, in saving as in loading.
    if (depth > kMaxNesting) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "texture maps are nested too deeply";
        return false;
    }
    // The members come first because their flags and sizes decide which parts follow. The default
    // operation is called directly: the one installed for this class is MetaOperation_Serialize,
    // which would lead back here.
    if (Meta::MetaOperation_SerializeDefault(this, GetMetaClassDescription<ZarnTexture>(), nullptr, &stream) ==
            eMetaOp_Fail ||
        stream.IsFailed()) {
        if (reading) {
            ConsoleLine line(0, "Render");
            Damaged(line, stream) << "the texture's description cannot be read";
        }
        return false;
    }
    // The derived maps take over this texture's choice before their own bodies are written, so
    // each saved map describes its image section the way it is stored.
    if (mpNormalMap)
        mpNormalMap->mbEmbedMipMaps = mbEmbedMipMaps;
    if (mpEnvBumpMap)
        mpEnvBumpMap->mbEmbedMipMaps = mbEmbedMipMaps;
    for (auto& entry : mDetailMaps)
        entry.second->mbEmbedMipMaps = mbEmbedMipMaps;

    // The flag alone decides whether the section exists. A texture that has the flag but no image
    // still writes a size of 0, which the reader expects.
    if (mbHasTextureData && !(reading ? ReadImageSection(stream) : WriteImageSection(stream)))
        return false;
    // Sections and maps have no markers of their own, so they must be handled in exactly this
    // order. The last test catches a stream failure that none of the calls reported.
    return SerializeDataSections(stream) && SerializeDerivedMaps(stream, depth) && !stream.IsFailed();
}

bool ZarnTexture::ReadImageSection(MetaStream& stream)
{
    // The old device texture goes first, so a load that fails later cannot leave the previous
    // picture under the new description.
    _ReleaseD3DTexture();
    int32_t size = 0;
    if (!ReadInt32(stream, size) || size < 0 || size > stream.GetRemainingBytes()) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the image of " << size << " bytes does not fit the file";
        return false;
    }
    // The size from the description is kept here because mWidth and mHeight are overwritten below
    // when the picture turns out to have another one.
    mLoadedWidth = mWidth;
    mLoadedHeight = mHeight;
    // An empty image is valid and not damage: WriteImageSection stores it when there is nothing to
    // save.
    if (size == 0) {
        UpdateFromD3DTexture();
        return true;
    }
    // The start (all of the enciphered part, the picture's header) first: a big DDS whose levels
    // the texture keeps as they are is read straight into the texture.
    uint8_t head[kMaxEncipheredBytes];
    const int32_t headSize = std::min<int32_t>(size, int32_t(kMaxEncipheredBytes));
    if (stream.ReadData(head, headSize) != headSize) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the image cannot be read";
        return false;
    }
    // The enciphered part fits within head, since it is at most 2048 bytes and at most size. It
    // must be deciphered before the header is looked at, as the header lies inside it.
    if (mbEncrypted) {
        Blowfish cipher;
        cipher.InitDefaultKey();
        cipher.DecryptBuffer(head, EncipheredBytes(uint32_t(size)));
    }
    bool taken = false;
    // There are three outcomes: false is a real failure, taken means the texture is finished or
    // under way, and otherwise no more than head has been read and the general path goes on from
    // there.
    if (!ReadImageInPlace(stream, head, headSize, size, taken))
        return false;
    if (taken)
        return true;
    // The start has already left the stream and been deciphered, so it is copied in and just the
    // remainder is read: an image of 5000 bytes takes 2048 from head and 2952 from the stream.
    ScratchBuffer buffer(static_cast<uint32_t>(size));
    auto* bytes = static_cast<uint8_t*>(buffer.Get());
    if (bytes != nullptr)
        std::memcpy(bytes, head, size_t(headSize));
    if (bytes == nullptr || (size > headSize && stream.ReadData(bytes + headSize, size - headSize) != size - headSize)) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the image cannot be read";
        return false;
    }
    // The whole picture is checked before a texture of its size is made.
    image::Image decoded;
    image::ImageView view;
    image::ImageInfo info;
    std::string error;
    if (!image::ReadImage(bytes, size_t(size), decoded, view, info, error)) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the image is not readable: " << error;
        return false;
    }
    if (!info.mNote.empty()) {
        ConsoleLine line(1, "Render");
        Damaged(line, stream) << info.mNote;
    }
    // The picture's own size wins over the described one, with a warning and not a failure, so
    // that the texture is made without stretching to a wrong size.
    if (info.mWidth != mWidth || info.mHeight != mHeight) {
        ConsoleLine(2, "Render") << "WARNING - Texture image size does not match actual image size in file";
        mWidth = info.mWidth;
        mHeight = info.mHeight;
    }
    // The described format takes precedence, and the picture's format is used when the description
    // leaves it unknown. The result is checked because the number comes straight from the file.
    Format format = Format(uint32_t(mD3DFormat));
    if (format == Format::kUnknown)
        format = info.mFormat;
    if (!image::IsKnownFormat(format)) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the texture's format " << mD3DFormat << " is not known";
        return false;
    }
    Device* device = TextureDevice::Get("ZarnTexture::LoadImage");
    if (device == nullptr)
        return false;
    // As in Direct3D, 0 levels means the full chain down to 1 x 1.
    const uint32_t levels = mbIsMipMapped ? 0 : 1;
    gfx::Texture* texture = nullptr;
    Result result = Result::kOk;
    // With embedded levels the loader gets the whole file and fills the chain. Otherwise level 0
    // alone is loaded, and the smaller levels are made from it after the texture is in place.
    if (mbEmbedMipMaps) {
        result = CreateTextureFromFileInMemory(*device, bytes, size_t(size), mWidth, mHeight, levels, 0, format,
                                               Pool::kManaged, TextureFilter::kTriangle, TextureFilter::kBox, &texture,
                                               error);
    } else {
        result = CreateTextureFitted(*device, mWidth, mHeight, levels, 0, format, Pool::kManaged, &texture);
        if (result != Result::kOk)
            error = "the device cannot make it";
        else if ((result = LoadLevelFromFileInMemory(*texture, 0, bytes, size_t(size), TextureFilter::kTriangle,
                                                     error)) != Result::kOk)
            texture->Release(), texture = nullptr;
    }
    if (result != Result::kOk || texture == nullptr) {
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "no texture can be made of the image: " << error;
        return false;
    }
    // The member takes the texture once its image is loaded, so the failures above leave
    // mpD3DTexture as _ReleaseD3DTexture left it.
    mpD3DTexture = texture;
    mNumMipLevels = texture->GetLevelCount();
    // GenerateMipMaps works on the member, so it has to follow the assignment. Embedded levels are
    // not rebuilt, or the stored ones would be lost.
    if (mbIsMipMapped && !mbEmbedMipMaps)
        GenerateMipMaps();
    UpdateFromD3DTexture();
    return true;
}

bool ZarnTexture::ReadImageInPlace(MetaStream& stream, const uint8_t* head, int32_t headSize, int32_t size,
                                   bool& taken)
{
    // Returning true with taken still false means the picture does not suit this way; nothing has
    // been read from the stream, so the caller can carry on.
    taken = false;
    Format stored = Format::kUnknown;
    uint32_t width = 0, height = 0, storedLevels = 0;
    std::string error;
    // A header that cannot be read is no failure here: the general path reads the image again and
    // reports what is wrong. Past this test size is at least 1 MiB, so head holds its full 2048
    // bytes.
    if (size < int32_t(kInPlaceBytes) ||
        !image::ReadDdsHeader(head, size_t(headSize), stored, width, height, storedLevels, error))
        return true;
    Format format = Format(uint32_t(mD3DFormat));
    if (format == Format::kUnknown)
        format = stored;
    // Only levels kept as they are stored: the same format and size, and with embedded levels
    // every one of them.
    const uint32_t fullLevels = image::FullLevelCount(width, height);
    // A 1024 x 1024 picture has a full chain of 11 levels. With embedded mip levels the file must
    // hold all 11 to be copied; without them level 0 is enough.
    const uint32_t copiedLevels = mbEmbedMipMaps && mbIsMipMapped ? fullLevels : 1;
    // The bytes are copied with no conversion or scaling, so any difference from the description
    // sends the picture to the general path.
    if (format != stored || width != mWidth || height != mHeight || storedLevels < copiedLevels)
        return true;
    // Adds up the bytes of the levels to copy. One 1024 x 1024 level of DXT5 is 256 * 256 blocks
    // of 16 bytes, 1048576 in all, and the section must be that plus the header. Extra stored
    // levels make it longer and rule this way out.
    size_t levelBytes = 0;
    for (uint32_t level = 0; level < copiedLevels; ++level)
        levelBytes += size_t(image::LevelBytes(format, image::LevelDimension(width, level),
                                               image::LevelDimension(height, level)));
    // The rest of the section must be those levels exactly, so that nothing is left to skip.
    if (size_t(size) != image::kDdsHeaderSize + levelBytes)
        return true;
    // From here on the picture suits this way, so a problem is a real failure and returns false
    // instead of falling back.
    Device* device = TextureDevice::Get("ZarnTexture::LoadImage");
    if (device == nullptr)
        return false;
    gfx::Texture* texture = nullptr;
    // A fitted texture may differ from what was asked for, and raw level bytes in another format
    // or size would be garbage, so each property is compared. The memory is needed because the
    // bytes are written through GetLevelData.
    if (CreateTextureFitted(*device, width, height, mbIsMipMapped ? 0 : 1, 0, format, Pool::kManaged, &texture) !=
            Result::kOk ||
        texture == nullptr || texture->GetFormat() != format || texture->GetWidth() != width ||
        texture->GetHeight() != height || texture->GetLevelCount() < copiedLevels || !texture->HasMemory()) {
        if (texture)
            texture->Release();
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "no texture can be made of the image: the device cannot make it";
        return false;
    }
    // The levels lie one after another in the texture's memory as in the file.
    uint8_t* into = texture->GetLevelData(0);
    // The texels that came along with the header. The remainder continues in the texture at this
    // offset.
    const size_t fromHead = size_t(headSize) - image::kDdsHeaderSize;
    std::memcpy(into, head + image::kDdsHeaderSize, fromHead);
    const int32_t rest = size - headSize;
    // Inside an opener that lets big images wait, the rest is read over later frames, from the
    // stream kept open, and the levels the file lacks are made there after it.
    const bool makesLevels = mbIsMipMapped && !mbEmbedMipMaps;
    // When Add declines, nothing has changed and the remainder is read at once below. When it
    // accepts, it knows where the bytes lie in the stream, how many there are and where they go.
    if (rest > 0 && PendingImageReads::Add(texture, stream, stream.GetPosition(), rest, fromHead, copiedLevels,
                                           makesLevels)) {
        // The member owns the texture before Advance can fail, so that failure needs no release
        // here: LoadImage empties the texture.
        mpD3DTexture = texture;
        mNumMipLevels = texture->GetLevelCount();
        UpdateFromD3DTexture();
        taken = true;
        // The bytes left for later are stepped over, so the data sections and maps that follow are
        // read from their proper place.
        if (!stream.Advance(rest)) {
            ConsoleLine line(0, "Render");
            Damaged(line, stream) << "the image cannot be read";
            return false;
        }
        return true;
    }
    // On this path the member does not hold the texture yet, so a failed read has to release it
    // here.
    if (rest > 0 && stream.ReadData(into + fromHead, rest) != rest) {
        texture->Release();
        ConsoleLine line(0, "Render");
        Damaged(line, stream) << "the image cannot be read";
        return false;
    }
    // The texels were written straight into memory and not through a lock, so each copied level is
    // marked as changed by hand.
    for (uint32_t level = 0; level < copiedLevels; ++level)
        texture->MarkLevelChanged(level);
    mpD3DTexture = texture;
    mNumMipLevels = texture->GetLevelCount();
    // The smaller levels are made from level 0, so this must wait until its bytes are complete.
    // The path through PendingImageReads passes makesLevels instead, because there they are not.
    if (mbIsMipMapped && !mbEmbedMipMaps)
        GenerateMipMaps();
    UpdateFromD3DTexture();
    taken = true;
    return true;
}

bool ZarnTexture::WriteImageSection(MetaStream& stream)
{
    SettleImage();
    std::vector<uint8_t> bytes;
    std::string error;
    // Without the image bit or a device texture, bytes stays empty and a size of 0 is written,
    // which loads as a texture without an image.
    if (mTextureDataFormats.Test(eTxDataImage) && mpD3DTexture != nullptr) {
        Result result = Result::kOk;
        // Each side is limited by itself, so 8192 x 2048 is saved as 4096 x 2048, in other
        // proportions. With embedded mip levels the texture is saved at its own size.
        const uint32_t width = std::min(mWidth, kMaxSavedSide), height = std::min(mHeight, kMaxSavedSide);
        if (mbEmbedMipMaps) {
            // Level 0 can be saved directly when the described size, after the limit, is the size
            // it really has.
            result = SaveTextureToFileInMemory(image::FileKind::kDds, *mpD3DTexture, bytes, error);
        } else if (width == mpD3DTexture->GetWidth() && height == mpD3DTexture->GetHeight()) {
            // Reaching the right size without a copy avoids filtering the texels once more.
            result = SaveLevelToFileInMemory(image::FileKind::kDds, *mpD3DTexture, 0, bytes, error);
        } else {
            // Made loose beside the frame, where the device is not this thread's.
            gfx::Texture* temporary = nullptr;
            // The scaled copy exists just to be saved. It keeps the texture's format and has a
            // single level, and it is released below whether or not the steps after it worked.
            result = TextureDevice::CreateFitted(width, height, 1, 0, mpD3DTexture->GetFormat(), Pool::kScratch,
                                                 &temporary);
            if (result == Result::kOk)
                result = LoadLevelFromLevel(*temporary, 0, *mpD3DTexture, 0, TextureFilter::kTriangle);
            if (result == Result::kOk)
                result = SaveLevelToFileInMemory(image::FileKind::kDds, *temporary, 0, bytes, error);
            if (temporary)
                temporary->Release();
        }
        // A failed image does not fail the save: the partial bytes are dropped and a size of 0 is
        // written, so the parts after it stay in step.
        if (result != Result::kOk) {
            ConsoleLine(0, "Render") << "ZarnTexture::LoadImage: the image of \"" << mName
                                     << "\" cannot be written: " << error;
            bytes.clear();
        }
        // The bytes are enciphered in place and their number stays the same, so the size written
        // below holds for both forms.
        if (mbEncrypted && !bytes.empty()) {
            Blowfish cipher;
            cipher.InitDefaultKey();
            cipher.EncryptBuffer(bytes.data(), EncipheredBytes(uint32_t(bytes.size())));
        }
    }
    return WriteInt32(stream, int32_t(bytes.size())) &&
           (bytes.empty() || stream.WriteData(bytes.data(), int(bytes.size())) == int(bytes.size()));
}

bool ZarnTexture::SerializeDataSections(MetaStream& stream)
{
    // The entries point at the members themselves, so one loop can read and write the three
    // sections. Their order in the table is their order in the file.
    struct Section {
        int32_t mBit;
        int32_t* mpSize;
        uint8_t** mppData;
        const char* mpWhat;
    };
    const Section sections[] = {
        {eTxDataTpl, &mTplTexutreDataSize, &mpTplTextureData, "TPL"},
        {eTxDataTplAlpha, &mTplAlphaDataSize, &mpTplAlphaData, "TPL alpha"},
        {eTxDataJpeg, &mJPEGTextureDataSize, &mpJPEGTextureData, "JPEG"},
    };
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    for (const Section& section : sections) {
        // A section without its bit takes no room in the file, whatever its size member says.
        if (!mTextureDataFormats.Test(section.mBit))
            continue;
        const int32_t size = *section.mpSize;
        if (reading) {
            // The old block is freed and the pointer cleared before the read, so neither a size of
            // 0 nor a refused one leaves a pointer to freed memory.
            GetHeap().Free(*section.mppData);
            *section.mppData = nullptr;
            // A negative size stops here before ReadSection is called, which is why it has its own
            // message. Saving writes nothing for a size of 0 or less.
            if (size < 0 || (size > 0 && !ReadSection(stream, size, *section.mppData, section.mpWhat))) {
                if (size < 0) {
                    ConsoleLine line(0, "Render");
                    Damaged(line, stream) << "the " << section.mpWhat << " section has the size " << size;
                }
                return false;
            }
        } else if (size > 0 && !WriteSection(stream, size, *section.mppData)) {
            return false;
        }
    }
    return true;
}

bool ZarnTexture::SerializeDerivedMaps(MetaStream& stream, int depth)
{
    const bool reading = stream.GetMode() == MetaStream::eMode_Read;
    if (reading) {
        const struct {
            int32_t mBit;
            ZarnTexture** mppMap;
            int32_t mType;
        } maps[] = {{eTxDataEnvBumpMap, &mpEnvBumpMap, eTxTypeEnvBumpMap}, {eTxDataNormalMap, &mpNormalMap, eTxTypeNormalMap}};
        for (const auto& map : maps) {
            if (!mTextureDataFormats.Test(map.mBit))
                continue;
            // The new map is stored in its member before its body is read, so a map that fails
            // halfway still belongs to this texture and goes with it.
            delete *map.mppMap;
            *map.mppMap = new ZarnTexture();
            (*map.mppMap)->mType = map.mType;
            if (!(*map.mppMap)->LoadImageBody(stream, depth + 1))
                return false;
        }
        if (mTextureDataFormats.Test(eTxDataDetailMap)) {
            // The detail map is kept under its brightness: a key that cannot be ordered is refused.
            if (!std::isfinite(mDetailMapBrightness)) {
                ConsoleLine line(0, "Render");
                Damaged(line, stream) << "the detail map's brightness is not a number";
                return false;
            }
            // The map at this brightness is replaced, so the old one is deleted first; a new key
            // must start with a null slot. As with the other maps, the slot owns the texture
            // before the body is read.
            auto* detail = new ZarnTexture();
            ZarnTexture*& slot = mDetailMaps[mDetailMapBrightness];
            delete slot;
            slot = detail;
            if (!detail->LoadImageBody(stream, depth + 1))
                return false;
        }
        return true;
    }
    // A bit set without its map still gets a body, so that the file reads back.
    ZarnTexture empty;
    // With its bits cleared, this texture writes no data sections or maps of its own, so the
    // recursion ends with it.
    empty.mTextureDataFormats = Flags(0);
    // A body has room for one detail map, so the one kept under the current brightness is saved
    // and the other entries are not.
    ZarnTexture* detail = nullptr;
    if (ZarnTexture** found = mDetailMaps.FindValue(mDetailMapBrightness))
        detail = *found;
    // The order must match the one used for reading: environment bump, normal, detail. The bodies
    // carry no tag, so a swap would load one map as another.
    const struct {
        int32_t mBit;
        ZarnTexture* mpMap;
    } maps[] = {{eTxDataEnvBumpMap, mpEnvBumpMap}, {eTxDataNormalMap, mpNormalMap}, {eTxDataDetailMap, detail}};
    for (const auto& map : maps) {
        // The bit decides and not the pointer: a map that is present without its bit is not saved.
        if (mTextureDataFormats.Test(map.mBit) && !(map.mpMap ? map.mpMap : &empty)->LoadImageBody(stream, depth + 1))
            return false;
    }
    return true;
}

// ---- Type description ----

int ZarnTexture::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The operation receives its stream as the untyped user data, in both directions. Null for
    // either argument is a failure, not an empty texture.
    auto* texture = static_cast<ZarnTexture*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (texture == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    // A big image is read over the frames after the open, a share of each; a texture inside
    // another resource's body leaves that to the outer opener, and a thread beside the frame
    // reads it at once (the reads are the main thread's).
    std::optional<PendingImageReads::Scope> laterImage;
    if (stream->GetMode() == MetaStream::eMode_Read && !TextureDevice::IsLoose() &&
        !PendingImageReads::IsDeferring(*stream))
        laterImage.emplace(*stream);
    if (!texture->LoadImage(*stream))
        return eMetaOp_Fail;
    // Keep is reached after the whole body has loaded and the stream is sound. On a failure the
    // scope ends without it, just as the texture has been emptied by LoadImage.
    if (laterImage && !stream->IsFailed())
        laterImage->Keep();
    return eMetaOp_Succeed;
}

// The user data must be a String, as the cast cannot check it. The name is copied into the
// texture, replacing the one read from the file.
int ZarnTexture::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<ZarnTexture*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

// Answers -1 whatever the texture holds. A caller that passes no place for the result still gets
// success.
int ZarnTexture::MetaOperation_GetLength(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData)
        *static_cast<float*>(userData) = -1.0f;
    return eMetaOp_Succeed;
}

const MetaClassOperations* MetaType<ZarnTexture>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<ZarnTexture>();
}

void MetaType<ZarnTexture>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "d3dtx";
    using Meta::OffsetIn;
    // One row of the member table: the name, the place inside the object and the getter for its
    // type.
    struct Entry {
        const char* mpName;
        size_t mOffset;
        MetaClassDescriptionGetter mpGetter;
    };
    // The order matters twice: the members are added to the description in it, and the enum links
    // below pick them by position. Members not listed, such as mColorMode, mLoadedWidth and
    // mLoadedHeight, are not part of the saved description.
    const Entry entries[] = {
        {"mName", OffsetIn(&ZarnTexture::mName), &GetMetaClassDescription<String>},
        {"mImportName", OffsetIn(&ZarnTexture::mImportName), &GetMetaClassDescription<String>},
        {"mbHasTextureData", OffsetIn(&ZarnTexture::mbHasTextureData), &GetMetaClassDescription<bool>},
        {"mbIsMipMapped", OffsetIn(&ZarnTexture::mbIsMipMapped), &GetMetaClassDescription<bool>},
        {"mbIsWrapU", OffsetIn(&ZarnTexture::mbIsWrapU), &GetMetaClassDescription<bool>},
        {"mbIsWrapV", OffsetIn(&ZarnTexture::mbIsWrapV), &GetMetaClassDescription<bool>},
        {"mbIsFiltered", OffsetIn(&ZarnTexture::mbIsFiltered), &GetMetaClassDescription<bool>},
        {"mbEmbedMipMaps", OffsetIn(&ZarnTexture::mbEmbedMipMaps), &GetMetaClassDescription<bool>},
        {"mNumMipLevels", OffsetIn(&ZarnTexture::mNumMipLevels), &GetMetaClassDescription<unsigned int>},
        {"mD3DFormat", OffsetIn(&ZarnTexture::mD3DFormat), &GetMetaClassDescription<int>},
        {"mWidth", OffsetIn(&ZarnTexture::mWidth), &GetMetaClassDescription<unsigned int>},
        {"mHeight", OffsetIn(&ZarnTexture::mHeight), &GetMetaClassDescription<unsigned int>},
        {"mWiiForceWidth", OffsetIn(&ZarnTexture::mWiiForceWidth), &GetMetaClassDescription<unsigned int>},
        {"mWiiForceHeight", OffsetIn(&ZarnTexture::mWiiForceHeight), &GetMetaClassDescription<unsigned int>},
        {"mbWiiForceUncompressed", OffsetIn(&ZarnTexture::mbWiiForceUncompressed), &GetMetaClassDescription<bool>},
        {"mType", OffsetIn(&ZarnTexture::mType), &GetMetaClassDescription<int>},
        {"mTextureDataFormats", OffsetIn(&ZarnTexture::mTextureDataFormats), &GetMetaClassDescription<Flags>},
        {"mTplTexutreDataSize", OffsetIn(&ZarnTexture::mTplTexutreDataSize), &GetMetaClassDescription<int>},
        {"mTplAlphaDataSize", OffsetIn(&ZarnTexture::mTplAlphaDataSize), &GetMetaClassDescription<int>},
        {"mJPEGTextureDataSize", OffsetIn(&ZarnTexture::mJPEGTextureDataSize), &GetMetaClassDescription<int>},
        {"mAlphaMode", OffsetIn(&ZarnTexture::mAlphaMode), &GetMetaClassDescription<int>},
        {"mWiiTextureFormat", OffsetIn(&ZarnTexture::mWiiTextureFormat), &GetMetaClassDescription<int>},
        {"mbAlphaHDR", OffsetIn(&ZarnTexture::mbAlphaHDR), &GetMetaClassDescription<bool>},
        {"mbEncrypted", OffsetIn(&ZarnTexture::mbEncrypted), &GetMetaClassDescription<bool>},
        {"mDetailMapBrightness", OffsetIn(&ZarnTexture::mDetailMapBrightness), &GetMetaClassDescription<float>},
        {"mNormalMapFmt", OffsetIn(&ZarnTexture::mNormalMapFmt), &GetMetaClassDescription<ULong32>},
    };
    // The description is given pointers to these entries, so they must outlive this call; the same
    // holds for the enum and operation arrays below.
    static MetaMemberDescription sMembers[std::size(entries)];
    for (size_t i = 0; i < std::size(entries); ++i)
        Meta::InitMember(sMembers[i], entries[i].mpName, entries[i].mOffset, 0, entries[i].mpGetter);

    static constexpr MetaEnumValue kFormats[] = {
        {"D3DFMT_UNKNOWN", 0},
        {"D3DFMT_R8G8B8", int32_t(Format::kR8G8B8)},
        {"D3DFMT_A8R8G8B8", int32_t(Format::kA8R8G8B8)},
        {"D3DFMT_X8R8G8B8", int32_t(Format::kX8R8G8B8)},
        {"D3DFMT_DXT1", int32_t(Format::kDXT1)},
        {"D3DFMT_DXT2", int32_t(Format::kDXT2)},
        {"D3DFMT_DXT3", int32_t(Format::kDXT3)},
        {"D3DFMT_DXT4", int32_t(Format::kDXT4)},
        {"D3DFMT_DXT5", int32_t(Format::kDXT5)},
    };
    static constexpr MetaEnumValue kAlphaModes[] = {
        {"eTxAlphaUnkown", ZarnTexture::eTxAlphaUnkown}, {"eTxNoAlpha", ZarnTexture::eTxNoAlpha}, {"eTxAlphaTest", ZarnTexture::eTxAlphaTest},
        {"eTxAlphaBlend", ZarnTexture::eTxAlphaBlend}};
    static constexpr MetaEnumValue kWiiFormats[] = {{"eTxWiiFormatDefault", ZarnTexture::eTxWiiFormatDefault},
                                                   {"eTxWiiFormatAlphaOnly", ZarnTexture::eTxWiiFormatAlphaOnly},
                                                   {"eTxWiiFormatRGBA24", ZarnTexture::eTxWiiFormatRGBA24}};
    static MetaEnumDescription sFormatNames[std::size(kFormats)];
    static MetaEnumDescription sAlphaModeNames[std::size(kAlphaModes)];
    static MetaEnumDescription sWiiFormatNames[std::size(kWiiFormats)];
    // The numbers are positions in entries: 9 is mD3DFormat, 20 is mAlphaMode and 21 is
    // mWiiTextureFormat. A row added or moved above them means changing these too.
    Meta::LinkEnumValues(sMembers[9], sFormatNames, kFormats, int(std::size(kFormats)));
    Meta::LinkEnumValues(sMembers[20], sAlphaModeNames, kAlphaModes, int(std::size(kAlphaModes)));
    Meta::LinkEnumValues(sMembers[21], sWiiFormatNames, kWiiFormats, int(std::size(kWiiFormats)));
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);

    // The Serialize entry is what sends a texture through LoadImage, so that the image, sections
    // and maps follow the plain members. Without it the members alone would be handled.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &ZarnTexture::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &ZarnTexture::MetaOperation_SetObjectName, nullptr},
        {eMetaOp_GetLength, &ZarnTexture::MetaOperation_GetLength, nullptr},
        {eMetaOp_SetHandleObjectInfo, &Meta::MetaOperation_Return1, nullptr},
        {2, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_AddToChoreInst, &Meta::MetaOperation_Return1, nullptr},
        {16, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {40, &Meta::MetaOperation_Return1, nullptr},
    };
    for (MetaOperationDescription& operation : sOperations)
        d.InstallSpecializedMetaOperation(&operation);
}

namespace {

// ".d3dtx" names are found by their extension once the start-up pass has run.
void RegisterTextureTypes()
{
    // The results are not needed: asking for a description is what gets it set up, for the texture
    // and for handles to it.
    GetMetaClassDescription<ZarnTexture>();
    GetMetaClassDescription<Handle<ZarnTexture>>();
}

// The constructor of this object is handed the function while statics are initialised, so the
// types join the Resources group without a call from elsewhere.
MetaTypeRegistration sTextureTypes(MetaTypeGroup::Resources, &RegisterTextureTypes);

} // namespace
